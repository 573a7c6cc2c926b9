/*
 * Builds and inspects the data of the icon writer tests. Hex and the endian readers take apart
 * header bytes, and the bitmap makers fill TpvBitmaps with premultiplied pixels. ExpectedStraight
 * turns those held pixels into the straight colour an icon file carries, and StraightPixelsOfFile
 * and the Pillow helpers turn a written file back into straight R, G, B, A bytes with rows packed,
 * so a test can compare the two byte for byte. The outside decoders run python3 on a script in the
 * test data folder and give an empty result when it fails.
 */
#include "testsupport.h"

#include <gtest/gtest.h>

#include "tpvbitmap.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

Bytes Hex(const char* text)
{
  Bytes bytes;
  char* end = nullptr;
  // strtol skips leading spaces, reads one hex number and leaves end just after it; when it reads
  // nothing, end stays at p and the loop stops, so trailing spaces end it cleanly. "0A 14" gives
  // 10, then 20.
  for (const char* p = text; *p; p = end) {
    const long value = std::strtol(p, &end, 16);
    if (end == p)
      break;
    bytes.push_back(uint8_t(value));
  }
  return bytes;
}

uint32_t BigEndian32(const QByteArray& data, qsizetype offset)
{
  // The high half comes first: bytes 00 00 01 00 give 0x0000 << 16 | 0x0100 = 256.
  return uint32_t(BigEndian16(data, offset)) << 16 | BigEndian16(data, offset + 2);
}

uint16_t BigEndian16(const QByteArray& data, qsizetype offset)
{
  return uint16_t(uint8_t(data.at(offset)) << 8 | uint8_t(data.at(offset + 1)));
}

uint32_t LittleEndian32(const QByteArray& data, qsizetype offset)
{
  // The low half comes first, the reverse of BigEndian32.
  return LittleEndian16(data, offset) | uint32_t(LittleEndian16(data, offset + 2)) << 16;
}

uint16_t LittleEndian16(const QByteArray& data, qsizetype offset)
{
  return uint16_t(uint8_t(data.at(offset)) | uint8_t(data.at(offset + 1)) << 8);
}

std::unique_ptr<TpvBitmap> RandomBitmap(int width, int height, uint32_t variant)
{
  auto bitmap = std::make_unique<TpvBitmap>(width, height);
  std::mt19937 random(variant);
  uint8_t pixel[4] = {};
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap->Scanline(y);
    for (int x = 0; x < width; ++x) {
      // Rows from noise (y % 4 == 0) to mostly runs of the pixel before.
      if (random() % 4 >= uint32_t(y % 4)) {
        const uint32_t kind = random() % 4;
        // Kind 0 is fully transparent, kind 1 opaque, and kinds 2 and 3 take an alpha from 1 to
        // 254.
        const uint8_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(1 + random() % 254);
        for (int c = 0; c < 3; ++c)
          pixel[c] = alpha == 0 ? 0 : uint8_t(random() % (alpha + 1u));
        pixel[3] = alpha;
      }
      // The pixel array outlives each step, so a skipped draw repeats the last pixel, even across
      // the end of a row.
      std::memcpy(row + 4 * x, pixel, 4);
    }
  }
  return bitmap;
}

std::unique_ptr<TpvBitmap> SolidBitmap(int width, int height, const uint8_t rgba[4])
{
  auto bitmap = std::make_unique<TpvBitmap>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(bitmap->Scanline(y) + 4 * x, rgba, 4);
  return bitmap;
}

std::unique_ptr<TpvBitmap> TwoColourBitmap(int width, int height, const uint8_t left[4], const uint8_t right[4])
{
  auto bitmap = std::make_unique<TpvBitmap>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(bitmap->Scanline(y) + 4 * x, x < width / 2 ? left : right, 4);
  return bitmap;
}

QByteArray HeldPixels(const TpvBitmap& bitmap)
{
  QByteArray pixels;
  for (int y = 0; y < bitmap.Height(); ++y)
    pixels.append(reinterpret_cast<const char*>(bitmap.Scanline(y)), 4 * bitmap.Width());
  return pixels;
}

Bytes ExpectedStraight(const TpvBitmap& bitmap)
{
  Bytes pixels;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.Scanline(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint8_t* p = row + 4 * x;
      const int alpha = p[3];
      for (int c = 0; c < 3; ++c) {
        // Alpha 0 and 255 pass the colour through unchanged. For alpha 128, a held 100 becomes
        // lround(100 * 255 / 128 = 199.2) = 199 and a held 25 becomes lround(49.8) = 50.
        if (alpha == 0 || alpha == 255)
          pixels.push_back(p[c]);
        else
          pixels.push_back(uint8_t(std::min(std::lround(p[c] * 255.0 / alpha), 255L)));
      }
      pixels.push_back(p[3]);
    }
  }
  return pixels;
}

Bytes StraightPixelsOfFile(const QString& path, int* width, int* height)
{
  QImage image(path);
  if (image.isNull())
    return {};
  // Format_RGBA8888 is not premultiplied, so the bytes read below are straight colour whatever
  // format the file had.
  image = image.convertToFormat(QImage::Format_RGBA8888);
  if (width)
    *width = image.width();
  if (height)
    *height = image.height();
  Bytes pixels;
  for (int y = 0; y < image.height(); ++y)
    pixels.insert(pixels.end(), image.constScanLine(y), image.constScanLine(y) + 4 * image.width());
  return pixels;
}

Bytes PillowPixels(const QString& iconFile, int edge)
{
  const ToolResult result =
    RunTool("/usr/bin/python3", {FOLDWRIGHT_TEST_DATA "/pillow_dump.py", iconFile, QString::number(edge)});
  if (result.ExitCode != 0)
    return {};
  return Bytes(result.Out.begin(), result.Out.end());
}

std::vector<int> PillowSizes(const QString& iconFile)
{
  const ToolResult result = RunTool("/usr/bin/python3", {FOLDWRIGHT_TEST_DATA "/pillow_dump.py", iconFile, "sizes"});
  std::vector<int> sizes;
  if (result.ExitCode != 0)
    return sizes;
  // The script prints one size per line; blank lines, such as the one after the last newline, are
  // skipped.
  for (const QByteArray& line : result.Out.split('\n'))
    if (!line.trimmed().isEmpty())
      sizes.push_back(line.trimmed().toInt());
  return sizes;
}

void ExpectStretchedTwoColours(const Bytes& pixels, int edge, const uint8_t left[4], const uint8_t right[4])
{
  // ASSERT here ends only this helper, not the calling test.
  ASSERT_EQ(pixels.size(), size_t(edge) * edge * 4);
  for (size_t i = 3; i < pixels.size(); i += 4)
    ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4 << " is not covered";
  // Only the first and last rows are compared, and only at their two ends, where the stretched
  // colours must be the plain left and right ones.
  for (int y : {0, edge - 1}) {
    const uint8_t* row = pixels.data() + size_t(y) * edge * 4;
    EXPECT_EQ(Bytes(row, row + 4), Bytes(left, left + 4)) << "row " << y;
    EXPECT_EQ(Bytes(row + (edge - 1) * 4, row + edge * 4), Bytes(right, right + 4)) << "row " << y;
  }
}

void ExpectBitmapsUnchanged(const std::vector<const TpvBitmap*>& bitmaps, const std::function<void()>& action)
{
  // The pixels are copied before the action runs, so a change made in place still shows up.
  std::vector<QByteArray> before;
  for (const TpvBitmap* bitmap : bitmaps)
    before.push_back(HeldPixels(*bitmap));
  action();
  for (size_t i = 0; i < bitmaps.size(); ++i)
    EXPECT_EQ(HeldPixels(*bitmaps[i]), before[i]) << "bitmap " << i;
}
