#include "tpvbitmap.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr QImage::Format kFormat = QImage::Format_RGBA8888_Premultiplied;

QImage blankImage(int width, int height)
{
  QImage image(std::max(width, 1), std::max(height, 1), kFormat);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

TpvCanvas::TpvCanvas(TpvBitmap& target) : FTarget(target) {}

void TpvCanvas::DrawBitmap(const TpvBitmap& Source, const TpvRect& srcRect, const TpvRect& dstRect,
                           float opacity, bool highSpeed)
{
  // Outward to whole pixels, then clipped to the source.
  const double left = std::max(std::floor(double(srcRect.Left)), 0.0);
  const double top = std::max(std::floor(double(srcRect.Top)), 0.0);
  const double right = std::min(std::ceil(double(srcRect.Right)), double(Source.Width()));
  const double bottom = std::min(std::ceil(double(srcRect.Bottom)), double(Source.Height()));
  if (!(right > left && bottom > top))
    return;

  QImage& target = const_cast<QImage&>(FTarget.Image());
  FTarget.Scanline(0);  // the pixels are about to change
  QPainter painter(&target);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
  painter.setOpacity(opacity);
  painter.setTransform(QTransform(FMatrix.m11, FMatrix.m12, FMatrix.m13, FMatrix.m21, FMatrix.m22,
                                  FMatrix.m23, FMatrix.m31, FMatrix.m32, FMatrix.m33));
  painter.drawImage(QRectF(dstRect.Left, dstRect.Top, dstRect.Width(), dstRect.Height()),
                    Source.Image(), QRectF(left, top, right - left, bottom - top));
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
  const uint32_t a = argb >> 24;
  const auto premultiplied = [a](uint32_t c) { return uint8_t((c * a + 127) / 255); };
  const uint8_t pixel[4] = {premultiplied((argb >> 16) & 0xFF), premultiplied((argb >> 8) & 0xFF),
                            premultiplied(argb & 0xFF), uint8_t(a)};
  for (int y = 0; y < Height(); ++y) {
    uint8_t* row = Scanline(y);
    for (int x = 0; x < Width(); ++x)
      std::copy_n(pixel, 4, row + 4 * x);
  }
  PixelsChanged();
}

void TpvBitmap::Assign(const TpvBitmap& Source)
{
  if (&Source == this)
    return;
  FImage = Source.FImage.copy();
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
  FImage = image.convertToFormat(kFormat);
  PixelsChanged();
}

void TpvBitmap::PixelsChanged()
{
}
