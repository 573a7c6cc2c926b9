#pragma once

class TCompositionSource;
class TpvBitmap;
class TpvStyleItem;

// Composes the source's crop square through item into destination. A
// destination exactly 48 pixels wide is composed at 48 x 48 from the 48-pixel
// crop cache and the 48-pixel layer copies, any other at 256 x 256 from the
// 256-pixel cache and the full-size layers; a background layer gives the
// destination its own size.
//
// Caches: while source.FSourceChanged is set, every 48-pixel composition
// redraws F48Crop and leaves the flag set; a 256-pixel composition redraws
// F256Crop and clears it. So after changing the picture or the crop square,
// set the flag and compose the thumbnails before the 256-pixel icon. A
// missing cache is made and drawn whatever the flag.
//
// Degenerate input (an empty crop square, a displayed width of 0) leaves the
// cache transparent. Full-size texture and mask layers smaller than the
// destination act only on the pixels they cover.
void ComposeIcon(TCompositionSource& source, TpvBitmap& destination, const TpvStyleItem& item);
