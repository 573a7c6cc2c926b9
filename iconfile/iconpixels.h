#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TpvBitmap;

// Element is made Edge x Edge, cleared to fully transparent, and the whole of
// Source is drawn over the whole of it with smooth scaling: a source of
// another size is stretched (its proportions are not kept), a source of
// the element's size is taken one to one. Source is only read.
void DrawElementBitmap(const TpvBitmap& Source, int Edge, TpvBitmap& Element);

// Bitmap's pixels in straight colour (StraightenPixels), bytes R, G, B, A,
// rows from the top.
std::vector<uint8_t> StraightPixels(const TpvBitmap& Bitmap);

// The pixels of one icon element: Source drawn as by DrawElementBitmap, in
// straight colour, bytes R, G, B, A, Edge rows of Edge pixels from the top.
std::vector<uint8_t> ElementPixels(const TpvBitmap& Source, int Edge);
