/*
 * Turns a source bitmap into one square icon element's pixels: DrawElementBitmap scales it onto a
 * transparent Edge x Edge bitmap, StraightPixels copies its rows top first into one buffer and
 * straightens them, and ElementPixels runs both in that order.
 */
#include "iconpixels.h"

#include "colour.h"
#include "tpvbitmap.h"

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

std::vector<uint8_t> StraightPixels(const TpvBitmap& Bitmap)
{
  const size_t rowBytes = size_t(Bitmap.Width()) * 4;
  std::vector<uint8_t> pixels(rowBytes * Bitmap.Height());
  for (int y = 0; y < Bitmap.Height(); ++y)
    std::memcpy(pixels.data() + y * rowBytes, Bitmap.Scanline(y), rowBytes);
  // StraightenPixels takes a pixel count, not bytes: a 32 x 32 bitmap gives 1024.
  StraightenPixels(pixels.data(), size_t(Bitmap.Width()) * Bitmap.Height());
  return pixels;
}

std::vector<uint8_t> ElementPixels(const TpvBitmap& Source, int Edge)
{
  TpvBitmap element;
  DrawElementBitmap(Source, Edge, element);
  return StraightPixels(element);
}
