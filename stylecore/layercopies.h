#pragma once

class TpvStyleItem;

// Redraws each 48-pixel layer copy of item (a child named L + "_style") from
// its full-size layer L, as the style file reader makes it: the whole layer
// stretched onto 48 x 48 with interpolation over transparency. A copy without
// its full-size layer is left alone.
void RebuildLayerCopies(TpvStyleItem& item);
