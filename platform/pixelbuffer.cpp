/*
 * Allocates QImage pixel memory. Images under 2 MB come from Qt; larger ones get a
 * huge-page-aligned buffer from std::aligned_alloc, handed to QImage with freeBuffer as its
 * cleanup. CopyPixelImage builds on NewPixelImage, then copies rows and metadata.
 */
#include "pixelbuffer.h"

#include <QColorSpace>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/mman.h>

namespace {

// Rows start on 32-bit boundaries, as in every QImage Qt allocates.
qsizetype rowBytes(int width, QImage::Format format)
{
  const qsizetype bits = qsizetype(width) * QImage::toPixelFormat(format).bitsPerPixel();
  // A width of 3 at 24 bits is 72 bits, and (72 + 31) / 32 * 4 = 12 bytes.
  return (bits + 31) / 32 * 4;
}

void freeBuffer(void* buffer)
{
  std::free(buffer);
}

}  // namespace

QImage NewPixelImage(int width, int height, QImage::Format format)
{
  if (width <= 0 || height <= 0 || format == QImage::Format_Invalid)
    return {};
  const qsizetype stride = rowBytes(width, format);
  // Keeps stride * height, plus up to one huge page of rounding, within qsizetype.
  if (stride > std::numeric_limits<qsizetype>::max() / height - kHugePageBytes)
    return {};
  const qsizetype bytes = stride * height;
  if (bytes < kHugePageBytes)
    return QImage(width, height, format);  // null when memory runs out
  // Rounds up to whole 2 MB pages, as aligned_alloc needs a size that is a multiple of the
  // alignment: 5 MB becomes 6 MB.
  const size_t spanned = size_t((bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes);
  void* buffer = std::aligned_alloc(size_t(kHugePageBytes), spanned);
  if (!buffer)
    return {};
  // Only advice: it fails harmlessly where the kernel has no huge pages.
  ::madvise(buffer, spanned, MADV_HUGEPAGE);
  QImage image(static_cast<uchar*>(buffer), width, height, stride, format, freeBuffer, buffer);
  if (image.isNull())
    std::free(buffer);  // a QImage that was not made never calls freeBuffer
  return image;
}

QImage CopyPixelImage(const QImage& image)
{
  if (image.isNull())
    return {};
  QImage copy = NewPixelImage(image.width(), image.height(), image.format());
  if (copy.isNull())
    return {};
  // Only the shorter stride is copied, so a row never reads or writes past either buffer.
  const qsizetype bytes = std::min(copy.bytesPerLine(), image.bytesPerLine());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(copy.scanLine(y), image.constScanLine(y), size_t(bytes));
  // The colour table is needed for indexed formats; for others it is empty.
  copy.setColorTable(image.colorTable());
  copy.setDotsPerMeterX(image.dotsPerMeterX());
  copy.setDotsPerMeterY(image.dotsPerMeterY());
  copy.setDevicePixelRatio(image.devicePixelRatio());
  copy.setOffset(image.offset());
  for (const QString& key : image.textKeys())
    copy.setText(key, image.text(key));
  copy.setColorSpace(image.colorSpace());
  return copy;
}
