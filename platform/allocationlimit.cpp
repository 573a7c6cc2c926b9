#include "allocationlimit.h"

#include "pixelbuffer.h"

#include <QImageReader>

#include <atomic>
#include <limits>

namespace allocationlimit {

namespace {

std::atomic<int> gMegabytes{kDefaultMegabytes};

}  // namespace

int Megabytes()
{
  return gMegabytes.load();
}

void SetMegabytes(int megabytes)
{
  gMegabytes.store(megabytes);
  ApplyToQt();
}

void ApplyToQt()
{
  if (QImageReader::allocationLimit() != Megabytes())
    QImageReader::setAllocationLimit(Megabytes());
}

bool Fits(int64_t count, int64_t itemBytes)
{
  if (count < 0 || itemBytes <= 0)
    return false;
  const int64_t limit = int64_t(Megabytes()) << 20;
  return count <= limit / itemBytes;
}

bool PictureFits(int64_t width, int64_t height, int maxEdge)
{
  if (width <= 0 || height <= 0 || (maxEdge > 0 && (width > maxEdge || height > maxEdge)))
    return false;
  return width <= std::numeric_limits<int>::max() && height <= std::numeric_limits<int>::max() &&
         Fits(width * height, 4);
}

QImage NewImage(int64_t width, int64_t height, QImage::Format format)
{
  constexpr int64_t kMaxEdge = std::numeric_limits<int>::max() / 8;  // QImage's own edge bound
  if (width <= 0 || height <= 0 || width > kMaxEdge || height > kMaxEdge)
    return {};
  const int64_t bytesPerPixel = (QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
  if (!Fits(width * height, bytesPerPixel))
    return {};
  // Pictures in the bitmap's own format get buffers that suit large pictures;
  // others stay in Qt's, which it converts in place (only its own).
  if (format == QImage::Format_RGBA8888_Premultiplied)
    return NewPixelImage(int(width), int(height), format);
  return QImage(int(width), int(height), format);  // null when memory runs out
}

}  // namespace allocationlimit
