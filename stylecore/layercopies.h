#pragma once

class TpvBitmap;
class TpvStyleItem;

// Makes copy the 48-pixel copy of the layer picture full: the whole picture
// stretched onto 48 x 48 with interpolation over transparency.
void DrawLayerCopy(TpvBitmap& copy, const TpvBitmap& full);

// Redraws each 48-pixel layer copy of item (a child named L + "_style") from
// its full-size layer L with DrawLayerCopy, as the style file reader makes it.
// A copy without its full-size layer is left alone.
void RebuildLayerCopies(TpvStyleItem& item);
