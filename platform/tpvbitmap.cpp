#include "tpvbitmap.h"

#include "allocationlimit.h"
#include "colour.h"
#include "pixelbuffer.h"
#include "scaledraw.h"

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
  QImage image = NewPixelImage(std::max(width, 1), std::max(height, 1), kFormat);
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

// The whole-pixel region [x.First, x.Last) x [y.First, y.Last) of image with
// rows and columns swapped.
QImage transposedRegion(const QImage& image, const TpvAxisMap& x, const TpvAxisMap& y)
{
  QImage out = NewPixelImage(y.Last - y.First, x.Last - x.First, image.format());
  if (out.isNull())
    throw std::bad_alloc();
  for (int row = 0; row < out.height(); ++row) {
    uint32_t* o = reinterpret_cast<uint32_t*>(out.scanLine(row));
    for (int col = 0; col < out.width(); ++col)
      std::memcpy(o + col, image.constScanLine(y.First + col) + 4 * (x.First + row), 4);
  }
  return out;
}

// map with its source moved back by origin pixels.
TpvAxisMap shifted(TpvAxisMap map, int origin)
{
  map.Source0 -= origin;
  map.Source1 -= origin;
  map.First -= origin;
  map.Last -= origin;
  return map;
}

// Whether a matrix entry is negligible beside the largest: a turn of 90 degrees
// in 32-bit floats leaves cosines of about 4e-8.
bool negligible(float entry, double largest)
{
  return std::abs(entry) <= 1e-6 * largest;
}

// Source pixels [p0, p1) of the picture, on an image reduced to unit of its
// size, landing on [d0, d1) of the target.
TpvAxisMap axisMap(int p0, int p1, double unit, int size, double d0, double d1)
{
  TpvAxisMap map;
  map.Source0 = p0 * unit;
  map.Source1 = p1 * unit;
  wholePixels(p0, p1, unit, size, map.First, map.Last);
  map.Dest0 = d0;
  map.Dest1 = d1;
  return map;
}

bool allFinite(std::initializer_list<double> values)
{
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

TpvCanvas::TpvCanvas(TpvBitmap& target) : FTarget(target) {}

void TpvCanvas::DrawBitmap(const TpvBitmap& Source, const TpvRect& srcRect, const TpvRect& dstRect, float opacity,
                           bool highSpeed)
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
  if (!allFinite({dstRect.Left, dstRect.Top, dstRect.Right, dstRect.Bottom, m.m11, m.m12, m.m21, m.m22, m.m31, m.m32}))
    return;

  const QRect pixels(int(left), int(top), int(right - left), int(bottom - top));
  const double largest = std::max({std::abs(m.m11), std::abs(m.m12), std::abs(m.m21), std::abs(m.m22)});
  if (!highSpeed && negligible(m.m12, largest) && negligible(m.m21, largest))
    DrawAxisAligned(Source, pixels, dstRect, opacity, false);
  else if (!highSpeed && negligible(m.m11, largest) && negligible(m.m22, largest))
    DrawAxisAligned(Source, pixels, dstRect, opacity, true);
  else
    DrawTransformed(Source, pixels, dstRect, opacity, highSpeed);
}

void TpvCanvas::DrawAxisAligned(const TpvBitmap& Source, const QRect& pixels, const TpvRect& dstRect, float opacity,
                                bool quarterTurn)
{
  const TpvMatrix& m = FMatrix;
  // Where the source's columns (a) and rows (b) land: on the target's x and y
  // axes, or, for a quarter turn, on its y and x axes.
  double a0, a1, b0, b1;
  if (quarterTurn) {
    a0 = double(dstRect.Left) * m.m12 + m.m32;
    a1 = double(dstRect.Right) * m.m12 + m.m32;
    b0 = double(dstRect.Top) * m.m21 + m.m31;
    b1 = double(dstRect.Bottom) * m.m21 + m.m31;
  } else {
    a0 = double(dstRect.Left) * m.m11 + m.m31;
    a1 = double(dstRect.Right) * m.m11 + m.m31;
    b0 = double(dstRect.Top) * m.m22 + m.m32;
    b1 = double(dstRect.Bottom) * m.m22 + m.m32;
  }
  if (!allFinite({a0, a1, b0, b1}) || a0 == a1 || b0 == b1)
    return;

  const double reduction = std::min(pixels.width() / std::abs(a1 - a0), pixels.height() / std::abs(b1 - b0));
  const int level = pyramidLevel(reduction, Source.Image());
  const QImage& image = level == 0 ? Source.Image() : Source.ReducedImage(level);
  const double unit = std::ldexp(1.0, -level);

  const TpvAxisMap columns = axisMap(pixels.left(), pixels.left() + pixels.width(), unit, image.width(), a0, a1);
  const TpvAxisMap rows = axisMap(pixels.top(), pixels.top() + pixels.height(), unit, image.height(), b0, b1);

  if (quarterTurn) {
    // Turned pixels: the source's rows become columns, drawn without rotation.
    const QImage turned = transposedRegion(image, columns, rows);
    DrawScaledImage(FTarget.WritableImage(), turned, shifted(rows, rows.First), shifted(columns, columns.First),
                    opacity);
  } else {
    DrawScaledImage(FTarget.WritableImage(), image, columns, rows, opacity);
  }
  FTarget.PixelsChanged();
}

void TpvCanvas::DrawTransformed(const TpvBitmap& Source, const QRect& pixels, const TpvRect& dstRect, float opacity,
                                bool highSpeed)
{
  const TpvMatrix& m = FMatrix;
  // Lengths of the destination's edges on the target.
  const double lengthX = std::abs(double(dstRect.Width())) * std::hypot(m.m11, m.m12);
  const double lengthY = std::abs(double(dstRect.Height())) * std::hypot(m.m21, m.m22);
  if (!(lengthX > 0 && lengthY > 0))
    return;
  const double reduction = highSpeed ? 1 : std::min(pixels.width() / lengthX, pixels.height() / lengthY);
  const int level = pyramidLevel(reduction, Source.Image());
  const QImage& image = level == 0 ? Source.Image() : Source.ReducedImage(level);
  const double unit = std::ldexp(1.0, -level);

  // A view of the whole pixels under the source rectangle, so that smooth
  // sampling never reads beyond it.
  int x0, x1, y0, y1;
  wholePixels(pixels.left(), pixels.left() + pixels.width(), unit, image.width(), x0, x1);
  wholePixels(pixels.top(), pixels.top() + pixels.height(), unit, image.height(), y0, y1);
  const QImage view(image.constScanLine(y0) + 4 * x0, x1 - x0, y1 - y0, image.bytesPerLine(), image.format());
  const QRectF region(pixels.left() * unit - x0, pixels.top() * unit - y0, pixels.width() * unit,
                      pixels.height() * unit);

  QPainter painter(&FTarget.WritableImage());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
  painter.setRenderHint(QPainter::Antialiasing, !highSpeed);
  painter.setOpacity(opacity);
  painter.setTransform(QTransform(m.m11, m.m12, m.m21, m.m22, m.m31, m.m32));
  painter.drawImage(QRectF(dstRect.Left, dstRect.Top, dstRect.Width(), dstRect.Height()), view, region);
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
  if (!allocationlimit::Fits(int64_t(width) * height, sizeof(uint32_t)))  // 32 bits a pixel
    throw std::bad_alloc();
  ReplaceImage(blankImage(width, height));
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
  QImage copy = CopyPixelImage(Source.FImage);
  if (copy.isNull())
    throw std::bad_alloc();
  ReplaceImage(std::move(copy));
}

uint8_t* TpvBitmap::Scanline(int y)
{
  PixelsChanged();
  return WritableImage().scanLine(y);
}

const uint8_t* TpvBitmap::Scanline(int y) const
{
  return FImage.constScanLine(y);
}

// In place: Qt mirrors a buffer it does not own into a new one of its own.
void TpvBitmap::FlipHorizontal()
{
  QImage& image = WritableImage();
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));  // rows start on 32-bit boundaries
    std::reverse(row, row + image.width());
  }
  PixelsChanged();
}

void TpvBitmap::FlipVertical()
{
  QImage& image = WritableImage();
  for (int top = 0, bottom = image.height() - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(image.scanLine(top), image.scanLine(top) + image.bytesPerLine(), image.scanLine(bottom));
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
  ReplaceImage(std::move(converted));
}

void TpvBitmap::Swap(TpvBitmap& other)
{
  FImage.swap(other.FImage);
  FPyramid.Swap(other.FPyramid);
}

void TpvBitmap::PrepareReduced(double reduction) const
{
  if (const int level = pyramidLevel(reduction, FImage))
    ReducedImage(level);
}

void TpvBitmap::PixelsChanged()
{
  FPyramid.Clear();
}

void TpvBitmap::ReplaceImage(QImage&& image)
{
  const bool sameSize = image.size() == FImage.size();
  FImage = std::move(image);
  if (sameSize)
    FPyramid.Clear();
  else
    FPyramid.Release();
}

QImage& TpvBitmap::WritableImage()
{
  // Pixels shared with another QImage are copied into a buffer of our own:
  // Qt's detaching would copy them into one of its own.
  if (!FImage.isDetached())
    if (QImage own = CopyPixelImage(FImage); !own.isNull())
      FImage = std::move(own);
  FImage.bits();  // detaches, should the copy above have failed
  return FImage;
}

const QImage& TpvBitmap::ReducedImage(int level) const
{
  return FPyramid.Level(FImage, level);
}
