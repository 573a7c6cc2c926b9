/*
 * Decodes JPEG files at 1/2, 1/4 or 1/8 scale through QImageReader's scaled size. Other files,
 * unreadable headers and pictures too small to reduce go to TpvBitmap::LoadFromFile instead. The
 * reduction is chosen from the stored size before orientation, and the returned size is turned
 * upright afterwards.
 */
#include "reduceddecode.h"

#include "imageformats/allocationlimit.h"
#include "tpvbitmap.h"

#include <QFile>
#include <QImageReader>

#include <new>

namespace {

constexpr int kLargestReduction = 8;  // libjpeg scales by 1/2, 1/4 and 1/8
constexpr int kBestQuality = 100;     // keeps the decoder's accurate transform and upsampling

bool isJpeg(QIODevice& file)
{
  const QByteArray start = file.peek(3);
  // FF D8 is the JPEG start-of-image marker, followed by the FF of the next marker.
  return start.size() == 3 && uchar(start[0]) == 0xFF && uchar(start[1]) == 0xD8 && uchar(start[2]) == 0xFF;
}

QSize fullLoad(TpvBitmap& bitmap, const QString& path)
{
  if (!bitmap.LoadFromFile(path))
    return {};
  return {bitmap.Width(), bitmap.Height()};
}

int divideRoundingUp(int value, int divisor)
{
  return (value + divisor - 1) / divisor;
}

}  // namespace

QSize LoadPictureReduced(TpvBitmap& bitmap, const QString& path, int minimumEdge)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !isJpeg(file))
    return fullLoad(bitmap, path);

  allocationlimit::ApplyToQt();
  QImageReader reader(&file, "jpeg");
  reader.setAutoTransform(true);
  const QSize stored = reader.size();  // as stored, before the orientation tag turns it
  if (!stored.isValid())
    return fullLoad(bitmap, path);
  const int longer = std::max(stored.width(), stored.height());
  int reduction = 1;
  // With longer 4000 and minimumEdge 600: 2000 and 1000 pass, 500 fails, so reduction is 4.
  while (reduction < kLargestReduction && longer / (2 * reduction) >= minimumEdge)
    reduction *= 2;
  if (reduction == 1)
    return fullLoad(bitmap, path);

  reader.setQuality(kBestQuality);
  // Sides are rounded up, e.g. 4001 / 4 gives 1001.
  reader.setScaledSize(
    QSize(divideRoundingUp(stored.width(), reduction), divideRoundingUp(stored.height(), reduction)));
  try {
    const QImage pixels = reader.read().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
      return fullLoad(bitmap, path);
    bitmap.SetImage(pixels);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // A 90-degree turn swaps the sides: stored 4000 x 3000 returns 3000 x 4000.
  return reader.transformation() & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
}
