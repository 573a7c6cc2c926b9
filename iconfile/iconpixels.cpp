#include "iconpixels.h"

#include "tpvbitmap.h"

#include <algorithm>
#include <cstring>

void DrawElementBitmap(const TpvBitmap& Source, int Edge, TpvBitmap& Element)
{
  if (Source.Width() == Edge && Source.Height() == Edge) {
    // One to one over a transparent square is the source itself.
    Element.Assign(Source);
    return;
  }
  Element.SetSize(Edge, Edge);
  Element.Clear(0);
  const TpvRect whole{0, 0, float(Source.Width()), float(Source.Height())};
  Element.Canvas().DrawBitmap(Source, whole, TpvRect{0, 0, float(Edge), float(Edge)}, 1.0f, false);
}

void StraightenPixels(uint8_t* Pixels, size_t Count)
{
  for (uint8_t* p = Pixels; p != Pixels + 4 * Count; p += 4) {
    const unsigned a = p[3];
    if (a == 0 || a == 255)
      continue;
    for (int i = 0; i < 3; ++i)
      p[i] = uint8_t(std::min((p[i] * 255u + a / 2) / a, 255u));
  }
}

std::vector<uint8_t> StraightPixels(const TpvBitmap& Bitmap)
{
  const size_t rowBytes = size_t(Bitmap.Width()) * 4;
  std::vector<uint8_t> pixels(rowBytes * Bitmap.Height());
  for (int y = 0; y < Bitmap.Height(); ++y)
    std::memcpy(pixels.data() + y * rowBytes, Bitmap.Scanline(y), rowBytes);
  StraightenPixels(pixels.data(), size_t(Bitmap.Width()) * Bitmap.Height());
  return pixels;
}

std::vector<uint8_t> ElementPixels(const TpvBitmap& Source, int Edge)
{
  TpvBitmap element;
  DrawElementBitmap(Source, Edge, element);
  return StraightPixels(element);
}
