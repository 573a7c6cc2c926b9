#include <gtest/gtest.h>

#include "icofile.h"
#include "testsupport.h"
#include "tpvbitmap.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

constexpr int kStoredEdges[] = {32, 48, 64, 128, 256, 16};  // directory order
constexpr int kDirectorySize = 6 + 6 * 16;

struct Entry {
  int Edge;
  uint32_t Size;
  uint32_t Offset;
};

struct IcoBitmaps {
  std::unique_ptr<TpvBitmap> b16, b32, b48, b64, b128, b256;
  const TpvBitmap& OfEdge(int edge) const
  {
    switch (edge) {
      case 16: return *b16;
      case 32: return *b32;
      case 48: return *b48;
      case 64: return *b64;
      case 128: return *b128;
      default: return *b256;
    }
  }
};

IcoBitmaps RandomIcon(uint32_t variant)
{
  return {RandomBitmap(16, 16, variant), RandomBitmap(32, 32, variant + 1), RandomBitmap(48, 48, variant + 2),
          RandomBitmap(64, 64, variant + 3), RandomBitmap(128, 128, variant + 4),
          RandomBitmap(256, 256, variant + 5)};
}

QByteArray WriteAndRead(const IcoBitmaps& icon, const QString& path)
{
  WriteIcoFile(*icon.b16, *icon.b32, *icon.b48, *icon.b64, *icon.b128, *icon.b256, path);
  return ReadWholeFile(path);
}

std::vector<Entry> Directory(const QByteArray& file)
{
  std::vector<Entry> entries;
  EXPECT_EQ(LittleEndian16(file, 0), 0);
  EXPECT_EQ(LittleEndian16(file, 2), 1) << "icon";
  EXPECT_EQ(LittleEndian16(file, 4), 6) << "images";
  for (int k = 0; k < 6; ++k) {
    const qsizetype at = 6 + 16 * k;
    const int width = uint8_t(file.at(at));
    EXPECT_EQ(uint8_t(file.at(at + 1)), width) << "square";
    EXPECT_EQ(file.mid(at + 2, 2), QByteArray(2, 0)) << "no palette, reserved";
    EXPECT_EQ(LittleEndian16(file, at + 4), 1) << "planes";
    EXPECT_EQ(LittleEndian16(file, at + 6), 32) << "bits per pixel";
    entries.push_back({width == 0 ? 256 : width, LittleEndian32(file, at + 8), LittleEndian32(file, at + 12)});
  }
  return entries;
}

// The colour rows and the mask a 32-bit image of this bitmap holds.
struct BitmapImage {
  Bytes Colour;
  Bytes Mask;
};

BitmapImage ExpectedImage(const TpvBitmap& bitmap)
{
  const int edge = bitmap.Width();
  const Bytes straight = ExpectedStraight(bitmap);
  const int maskRow = (edge + 31) / 32 * 4;
  BitmapImage image;
  for (int y = edge - 1; y >= 0; --y) {  // bottom row first
    Bytes mask(maskRow, 0);
    for (int x = 0; x < edge; ++x) {
      const uint8_t* p = straight.data() + (size_t(y) * edge + x) * 4;
      image.Colour.insert(image.Colour.end(), {p[2], p[1], p[0], p[3]});
      if (p[3] == 0)
        mask[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    image.Mask.insert(image.Mask.end(), mask.begin(), mask.end());
  }
  return image;
}

BitmapImage StoredImage(const QByteArray& file, const Entry& entry)
{
  const int n = entry.Edge;
  const QByteArray data = file.mid(entry.Offset, entry.Size);
  EXPECT_EQ(LittleEndian32(data, 0), 40u);
  EXPECT_EQ(LittleEndian32(data, 4), uint32_t(n));
  EXPECT_EQ(LittleEndian32(data, 8), uint32_t(2 * n));
  EXPECT_EQ(LittleEndian16(data, 12), 1);
  EXPECT_EQ(LittleEndian16(data, 14), 32);
  EXPECT_EQ(LittleEndian32(data, 16), 0u) << "no compression";
  EXPECT_EQ(LittleEndian32(data, 20), uint32_t(4 * n * n));
  EXPECT_EQ(data.mid(24, 16), QByteArray(16, 0));
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  return {Bytes(bytes + 40, bytes + 40 + 4 * n * n), Bytes(bytes + 40 + 4 * n * n, bytes + data.size())};
}

// The picture codec's straight form of a bitmap: what its PNG holds.
Bytes CodecStraight(const TpvBitmap& bitmap)
{
  const QImage image = bitmap.Image().convertToFormat(QImage::Format_RGBA8888);
  Bytes pixels;
  for (int y = 0; y < image.height(); ++y)
    pixels.insert(pixels.end(), image.constScanLine(y), image.constScanLine(y) + 4 * image.width());
  return pixels;
}

}  // namespace

TEST(WriteIcoFile, DirectoryOfSixNominalBitmaps)
{
  QTemporaryDir dir;
  const QByteArray file = WriteAndRead(RandomIcon(3), dir.filePath("icon.ico"));
  const std::vector<Entry> entries = Directory(file);
  ASSERT_EQ(entries.size(), 6u);
  const uint32_t png = entries[4].Size;
  ASSERT_GT(png, 0u);
  const Entry expected[] = {{32, 4264, 102},   {48, 9640, 4366},  {64, 16936, 14006},
                            {128, 67624, 30942}, {256, png, 98566}, {16, 1128, 98566 + png}};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(entries[k].Edge, expected[k].Edge);
    EXPECT_EQ(entries[k].Size, expected[k].Size);
    EXPECT_EQ(entries[k].Offset, expected[k].Offset);
  }
  EXPECT_EQ(file.size(), 99694 + qsizetype(png));
  EXPECT_EQ(file.mid(98566, 8), QByteArray("\x89PNG\r\n\x1A\n", 8));
}

TEST(WriteIcoFile, BitmapImagesRunBottomUpWithTheirMasks)
{
  QTemporaryDir dir;
  const IcoBitmaps icon = RandomIcon(17);
  const QByteArray file = WriteAndRead(icon, dir.filePath("icon.ico"));
  for (const Entry& entry : Directory(file)) {
    if (entry.Edge == 256)
      continue;
    SCOPED_TRACE(entry.Edge);
    const BitmapImage stored = StoredImage(file, entry);
    const BitmapImage expected = ExpectedImage(icon.OfEdge(entry.Edge));
    EXPECT_EQ(stored.Colour, expected.Colour);
    EXPECT_EQ(stored.Mask, expected.Mask);
    if (entry.Edge == 48) {  // 6 bytes of bits, then 2 zero bytes, in every row
      ASSERT_EQ(stored.Mask.size(), 48u * 8);
      for (int row = 0; row < 48; ++row)
        EXPECT_EQ(stored.Mask[8 * row + 6] | stored.Mask[8 * row + 7], 0) << "row " << row;
    }
  }
}

TEST(WriteIcoFile, PixelBytesAndMaskBits)
{
  const struct {
    uint8_t held[4];
    Bytes colour;  // B, G, R, A as stored
    uint8_t maskByte;
  } cases[] = {
      {{0, 0, 0, 0}, Hex("00 00 00 00"), 0xFF},      // transparent: mask bit 1
      {{1, 0, 0, 1}, Hex("00 00 FF 01"), 0x00},      // alpha 1: mask bit 0, colour straight
      {{100, 50, 25, 128}, Hex("32 64 C7 80"), 0x00},
      {{10, 20, 30, 255}, Hex("1E 14 0A FF"), 0x00},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.held[0]) << "," << int(c.held[3]));
    const auto solid = SolidBitmap(16, 16, c.held);
    const QString path = dir.filePath("pixel.ico");
    WriteIcoFile(*solid, *solid, *solid, *solid, *solid, *solid, path);
    const QByteArray file = ReadWholeFile(path);
    const std::vector<Entry> entries = Directory(file);
    const BitmapImage image = StoredImage(file, entries[5]);  // 16 pixels
    ASSERT_EQ(image.Colour.size(), 1024u);
    for (size_t i = 0; i < image.Colour.size(); i += 4)
      ASSERT_EQ(Bytes(image.Colour.begin() + i, image.Colour.begin() + i + 4), c.colour);
    Bytes mask;  // 16 bits a row, padded to 32
    for (int row = 0; row < 16; ++row)
      mask.insert(mask.end(), {c.maskByte, c.maskByte, 0, 0});
    EXPECT_EQ(image.Mask, mask);
  }
}

TEST(WriteIcoFile, OutsideReadersListAndDecodeEveryImage)
{
  QTemporaryDir dir;
  const IcoBitmaps icon = RandomIcon(29);
  const QString path = dir.filePath("icon.ico");
  const QByteArray file = WriteAndRead(icon, path);

  const ToolResult listing = RunTool("/usr/bin/icotool", {"-l", path});
  ASSERT_EQ(listing.ExitCode, 0) << listing.Err.constData();
  const QList<QByteArray> lines = listing.Out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 6);
  for (int k = 0; k < 6; ++k) {
    const QByteArray edge = QByteArray::number(kStoredEdges[k]);
    EXPECT_TRUE(lines[k].contains("--width=" + edge + " --height=" + edge + " --bit-depth=32"))
        << lines[k].constData();
  }

  EXPECT_EQ(PillowSizes(path), (std::vector<int>{16, 32, 48, 64, 128, 256}));
  for (int edge : {16, 32, 48, 64, 128})
    EXPECT_EQ(PillowPixels(path, edge), ExpectedStraight(icon.OfEdge(edge))) << edge;
  EXPECT_EQ(PillowPixels(path, 256), CodecStraight(*icon.b256));

  const Entry png = Directory(file)[4];
  const QString pngPath = dir.filePath("icon256.png");
  WriteWholeFile(pngPath, file.mid(png.Offset, png.Size));
  const ToolResult check = RunTool("/usr/bin/pngcheck", {pngPath});
  EXPECT_EQ(check.ExitCode, 0) << check.Out.constData();
  EXPECT_TRUE(check.Out.contains("(256x256, 32-bit RGB+alpha")) << check.Out.constData();
}

TEST(WriteIcoFile, StretchesAnySourceOverEachSquare)
{
  QTemporaryDir dir;
  const uint8_t red[4] = {255, 0, 0, 255};
  const uint8_t blue[4] = {0, 0, 255, 255};
  const auto source = TwoColourBitmap(20, 10, red, blue);
  const QString path = dir.filePath("wide.ico");
  WriteIcoFile(*source, *source, *source, *source, *source, *source, path);
  const QByteArray file = ReadWholeFile(path);
  for (const Entry& entry : Directory(file)) {
    SCOPED_TRACE(entry.Edge);
    const int n = entry.Edge;
    Bytes pixels;  // straight R, G, B, A, rows from the top
    if (n == 256) {
      QImage png;
      ASSERT_TRUE(png.loadFromData(file.mid(entry.Offset, entry.Size), "PNG"));
      ASSERT_EQ(png.size(), QSize(256, 256));
      png = png.convertToFormat(QImage::Format_RGBA8888);
      for (int y = 0; y < n; ++y)
        pixels.insert(pixels.end(), png.constScanLine(y), png.constScanLine(y) + 4 * n);
    } else {
      const BitmapImage image = StoredImage(file, entry);
      EXPECT_EQ(image.Mask, Bytes(image.Mask.size(), 0)) << "every pixel is covered";
      for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
          const uint8_t* p = image.Colour.data() + (size_t(y) * n + x) * 4;
          pixels.insert(pixels.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    ExpectStretchedTwoColours(pixels, n, red, blue);
  }
}

TEST(WriteIcoFile, LeavesTheCallersBitmapsAlone)
{
  QTemporaryDir dir;
  for (bool nominal : {true, false}) {
    SCOPED_TRACE(nominal ? "nominal sizes" : "other sizes");
    const IcoBitmaps icon = nominal ? RandomIcon(43)
                                    : IcoBitmaps{RandomBitmap(20, 10, 1), RandomBitmap(7, 70, 2),
                                                 RandomBitmap(48, 47, 3), RandomBitmap(1, 1, 4),
                                                 RandomBitmap(300, 300, 5), RandomBitmap(33, 255, 6)};
    ExpectBitmapsUnchanged({icon.b16.get(), icon.b32.get(), icon.b48.get(), icon.b64.get(), icon.b128.get(),
                            icon.b256.get()},
                           [&] { WriteAndRead(icon, dir.filePath("icon.ico")); });
  }
}
