/*
 * Turns a picture into a JP2 file on the device. The picture is converted to RGBA8888 and scanned
 * for alpha below 255; that choice sets whether three or four components are handed to
 * EncodeLosslessJpeg2000, and the resolution count comes from the smaller edge. It returns false
 * on a null or unconvertible picture, a failed encoding or a short write.
 */
#include "jp2writer.h"

#include "jpeg2000encoder.h"

#include <QIODevice>

#include <algorithm>

namespace {

constexpr int kMaxResolutions = 6;

bool isOpaque(const QImage& rgba)
{
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar* px = rgba.constScanLine(y);
    for (int x = 0; x < rgba.width(); ++x)
      if (px[4 * x + 3] != 255)
        return false;
  }
  return true;
}

// Every resolution level halves the smaller edge; OpenJPEG refuses levels
// that would leave less than one sample.
int resolutionsFor(int width, int height)
{
  int levels = 1;
  // A smaller edge of 20 goes 20, 10, 5, 2, then stops at 1, giving 5 levels; a 1-pixel edge gives
  // 1.
  for (int edge = std::min(width, height); edge > 1 && levels < kMaxResolutions; edge /= 2)
    ++levels;
  return levels;
}

}  // namespace

bool WriteJpeg2000(const QImage& image, QIODevice& out)
{
  if (image.isNull())
    return false;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull())
    return false;
  const bool opaque = isOpaque(rgba);
  // Byte offsets of R, G, B and A in an RGBA8888 pixel; an opaque picture takes only the first
  // three, dropping alpha.
  static constexpr int kRgbaBytes[4] = {0, 1, 2, 3};
  const Jpeg2000Pixels pixels{rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine(),
                              std::span(kRgbaBytes, opaque ? 3 : 4)};
  const Jpeg2000Coding coding{.jp2File = true,
                              .resolutions = resolutionsFor(rgba.width(), rgba.height()),
                              .colourTransform = true,
                              .lastIsOpacity = !opaque,
                              .threads = 1};
  QByteArray encoded;
  // Succeeds only when every encoded byte reaches the device.
  return EncodeLosslessJpeg2000(pixels, coding, encoded) && out.write(encoded) == encoded.size();
}
