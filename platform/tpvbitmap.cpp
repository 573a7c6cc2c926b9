#include "tpvbitmap.h"

#include "colour.h"
#include "scaledraw.h"
#include "scalepyramid.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr QImage::Format kFormat = QImage::Format_RGBA8888_Premultiplied;

// Reductions below this are drawn from the picture itself.
constexpr double kPyramidReduction = 2;

QImage blankImage(int width, int height)
{
  QImage image(std::max(width, 1), std::max(height, 1), kFormat);
  if (image.isNull())
    throw std::bad_alloc();
  image.fill(Qt::transparent);
  return image;
}

// The pyramid level that leaves a reduction between 1 and 2 to do, or 0 when
// the reduction is below 2.
int pyramidLevel(double reduction, const QImage& picture)
{
  if (!(reduction >= kPyramidReduction))
    return 0;
  const int deepest = TpvScalePyramid::DeepestLevel(picture);
  if (reduction >= std::ldexp(1.0, deepest))
    return deepest;
  return int(std::floor(std::log2(reduction)));
}

// The whole pixels covering [p0, p1) scaled by unit, within [0, size).
void wholePixels(double p0, double p1, double unit, int size, int& first, int& last)
{
  first = std::clamp(int(std::floor(p0 * unit)), 0, size - 1);
  last = std::clamp(int(std::ceil(p1 * unit)), first + 1, size);
}

bool allFinite(std::initializer_list<double> values)
{
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

TpvCanvas::TpvCanvas(TpvBitmap& target) : FTarget(target) {}

void TpvCanvas::DrawBitmap(const TpvBitmap& Source, const TpvRect& srcRect, const TpvRect& dstRect,
                           float opacity, bool highSpeed)
{
  if (&Source == &FTarget) {
    TpvBitmap copy;
    copy.Assign(Source);
    DrawBitmap(copy, srcRect, dstRect, opacity, highSpeed);
    return;
  }
  // Outward to whole pixels, then clipped to the source; a NaN edge leaves nothing.
  const double left = std::max(std::floor(double(srcRect.Left)), 0.0);
  const double top = std::max(std::floor(double(srcRect.Top)), 0.0);
  const double right = std::min(std::ceil(double(srcRect.Right)), double(Source.Width()));
  const double bottom = std::min(std::ceil(double(srcRect.Bottom)), double(Source.Height()));
  if (!(right > left && bottom > top))
    return;
  opacity = std::min(opacity, 1.0f);
  if (!(opacity > 0))
    return;
  const TpvMatrix& m = FMatrix;
  if (!allFinite({dstRect.Left, dstRect.Top, dstRect.Right, dstRect.Bottom, m.m11, m.m12, m.m21,
                  m.m22, m.m31, m.m32}))
    return;

  const QRect pixels(int(left), int(top), int(right - left), int(bottom - top));
  if (!highSpeed && m.m12 == 0 && m.m21 == 0)
    DrawAxisAligned(Source, pixels, dstRect, opacity);
  else
    DrawTransformed(Source, pixels, dstRect, opacity, highSpeed);
}

void TpvCanvas::DrawAxisAligned(const TpvBitmap& Source, const QRect& pixels,
                                const TpvRect& dstRect, float opacity)
{
  const TpvMatrix& m = FMatrix;
  const double x0 = double(dstRect.Left) * m.m11 + m.m31;
  const double x1 = double(dstRect.Right) * m.m11 + m.m31;
  const double y0 = double(dstRect.Top) * m.m22 + m.m32;
  const double y1 = double(dstRect.Bottom) * m.m22 + m.m32;
  if (!allFinite({x0, x1, y0, y1}) || x0 == x1 || y0 == y1)
    return;

  const double reduction =
      std::min(pixels.width() / std::abs(x1 - x0), pixels.height() / std::abs(y1 - y0));
  const int level = pyramidLevel(reduction, Source.Image());
  const QImage& image = level == 0 ? Source.Image() : Source.ReducedImage(level);
  const double unit = std::ldexp(1.0, -level);

  TpvAxisMap mx, my;
  mx.Source0 = (pixels.left()) * unit;
  mx.Source1 = (pixels.left() + pixels.width()) * unit;
  wholePixels(pixels.left(), pixels.left() + pixels.width(), unit, image.width(), mx.First, mx.Last);
  mx.Dest0 = x0;
  mx.Dest1 = x1;
  my.Source0 = (pixels.top()) * unit;
  my.Source1 = (pixels.top() + pixels.height()) * unit;
  wholePixels(pixels.top(), pixels.top() + pixels.height(), unit, image.height(), my.First, my.Last);
  my.Dest0 = y0;
  my.Dest1 = y1;
  DrawScaledImage(FTarget.WritableImage(), image, mx, my, opacity);
  FTarget.PixelsChanged();
}

void TpvCanvas::DrawTransformed(const TpvBitmap& Source, const QRect& pixels,
                                const TpvRect& dstRect, float opacity, bool highSpeed)
{
  const TpvMatrix& m = FMatrix;
  // Lengths of the destination's edges on the target.
  const double lengthX = std::abs(double(dstRect.Width())) * std::hypot(m.m11, m.m12);
  const double lengthY = std::abs(double(dstRect.Height())) * std::hypot(m.m21, m.m22);
  if (!(lengthX > 0 && lengthY > 0))
    return;
  const double reduction =
      highSpeed ? 1 : std::min(pixels.width() / lengthX, pixels.height() / lengthY);
  const int level = pyramidLevel(reduction, Source.Image());
  const QImage& image = level == 0 ? Source.Image() : Source.ReducedImage(level);
  const double unit = std::ldexp(1.0, -level);

  // A view of the whole pixels under the source rectangle, so that smooth
  // sampling never reads beyond it.
  int x0, x1, y0, y1;
  wholePixels(pixels.left(), pixels.left() + pixels.width(), unit, image.width(), x0, x1);
  wholePixels(pixels.top(), pixels.top() + pixels.height(), unit, image.height(), y0, y1);
  const QImage view(image.constScanLine(y0) + 4 * x0, x1 - x0, y1 - y0, image.bytesPerLine(),
                    image.format());
  const QRectF region(pixels.left() * unit - x0, pixels.top() * unit - y0, pixels.width() * unit,
                      pixels.height() * unit);

  QPainter painter(&FTarget.WritableImage());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
  painter.setRenderHint(QPainter::Antialiasing, !highSpeed);
  painter.setOpacity(opacity);
  painter.setTransform(QTransform(m.m11, m.m12, m.m21, m.m22, m.m31, m.m32));
  painter.drawImage(QRectF(dstRect.Left, dstRect.Top, dstRect.Width(), dstRect.Height()), view,
                    region);
  painter.end();
  FTarget.PixelsChanged();
}

TpvBitmap::TpvBitmap(int width, int height) : FImage(blankImage(width, height)) {}

TpvBitmap::~TpvBitmap() = default;

void TpvBitmap::SetSize(int width, int height)
{
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == Width() && height == Height())
    return;
  FImage = blankImage(width, height);
  PixelsChanged();
}

void TpvBitmap::Clear(uint32_t argb)
{
  uint8_t bytes[4] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
  PremultiplyPixel(bytes);
  uint32_t pixel;
  std::memcpy(&pixel, bytes, sizeof pixel);  // the four bytes in memory order
  WritableImage().fill(pixel);
  PixelsChanged();
}

void TpvBitmap::Assign(const TpvBitmap& Source)
{
  if (&Source == this)
    return;
  QImage copy = Source.FImage.copy();
  if (copy.isNull())
    throw std::bad_alloc();
  FImage = std::move(copy);
  PixelsChanged();
}

uint8_t* TpvBitmap::Scanline(int y)
{
  PixelsChanged();
  return FImage.scanLine(y);
}

const uint8_t* TpvBitmap::Scanline(int y) const
{
  return FImage.constScanLine(y);
}

void TpvBitmap::FlipHorizontal()
{
  FImage.mirror(true, false);
  PixelsChanged();
}

void TpvBitmap::FlipVertical()
{
  FImage.mirror(false, true);
  PixelsChanged();
}

TpvCanvas& TpvBitmap::Canvas()
{
  if (!FCanvas)
    FCanvas = std::make_unique<TpvCanvas>(*this);
  return *FCanvas;
}

void TpvBitmap::SetImage(const QImage& image)
{
  if (image.isNull())
    return;
  QImage converted = image.convertToFormat(kFormat);
  if (converted.isNull())
    return;
  FImage = std::move(converted);
  PixelsChanged();
}

void TpvBitmap::PixelsChanged()
{
  FPyramid.reset();
}

QImage& TpvBitmap::WritableImage()
{
  FImage.bits();  // detaches from any shared copy
  return FImage;
}

const QImage& TpvBitmap::ReducedImage(int level) const
{
  if (!FPyramid)
    FPyramid = std::make_unique<TpvScalePyramid>();
  return FPyramid->Level(FImage, level);
}
