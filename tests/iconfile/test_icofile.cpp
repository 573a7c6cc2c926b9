/*
 * Tests the .ico writer on random and solid bitmaps: the directory's sizes and offsets, the
 * bottom-up colour rows and 1-bit masks of the bitmap images, and outside checks by icotool and
 * pngcheck. Directory and StoredImage read the written file back, and ExpectedImage builds from
 * the source bitmap what they should find. The 256 image is a PNG and is left out of the bitmap
 * comparisons.
 */
#include <gtest/gtest.h>

#include "icofile.h"
#include "icolayout.h"
#include "testsupport.h"
#include "tpvbitmap.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

// The 16 image comes last, after the 256 PNG.
constexpr int kStoredEdges[] = {32, 48, 64, 128, 256, 16};  // directory order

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
    // Any edge not listed falls to b256, and in these tests that edge is only ever 256.
    default: return *b256;
    }
  }
};

IcoBitmaps RandomIcon(uint32_t variant)
{
  return {RandomBitmap(16, 16, variant),     RandomBitmap(32, 32, variant + 1),   RandomBitmap(48, 48, variant + 2),
          RandomBitmap(64, 64, variant + 3), RandomBitmap(128, 128, variant + 4), RandomBitmap(256, 256, variant + 5)};
}

QByteArray WriteAndRead(const IcoBitmaps& icon, const QString& path)
{
  WriteIcoFile(*icon.b16, *icon.b32, *icon.b48, *icon.b64, *icon.b128, *icon.b256, path);
  return ReadWholeFile(path);
}

BitmapImage ExpectedImage(const TpvBitmap& bitmap)
{
  const int edge = bitmap.Width();
  const Bytes straight = ExpectedStraight(bitmap);
  // Mask rows are padded to whole 32-bit words, so 48 pixels need 6 bytes of bits and take (48 +
  // 31) / 32 × 4 = 8 bytes.
  const int maskRow = (edge + 31) / 32 * 4;
  BitmapImage image;
  for (int y = edge - 1; y >= 0; --y) {  // bottom row first
    Bytes mask(maskRow, 0);
    for (int x = 0; x < edge; ++x) {
      const uint8_t* p = straight.data() + (size_t(y) * edge + x) * 4;
      // Straight R, G, B, A is stored as B, G, R, A.
      image.Colour.insert(image.Colour.end(), {p[2], p[1], p[0], p[3]});
      // A set bit, most significant first, marks a pixel whose alpha is 0, and any nonzero alpha
      // leaves the bit clear.
      if (p[3] == 0)
        mask[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    image.Mask.insert(image.Mask.end(), mask.begin(), mask.end());
  }
  return image;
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
  // The header is 6 bytes and the six entries take 16 each, so images start at 102. The 32 image
  // takes 40 + 32·32·4 + 32·4 = 4264 bytes, so the 48 image starts at 4366. Only the PNG size
  // varies, so it is read from the file and the 16 image is placed after it.
  const Entry expected[] = {{32, 4264, 102},     {48, 9640, 4366},  {64, 16936, 14006},
                            {128, 67624, 30942}, {256, png, 98566}, {16, 1128, 98566 + png}};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(entries[k].Edge, expected[k].Edge);
    EXPECT_EQ(entries[k].Size, expected[k].Size);
    EXPECT_EQ(entries[k].Offset, expected[k].Offset);
  }
  // This is 98566 + png + 1128.
  EXPECT_EQ(file.size(), 99694 + qsizetype(png));
  // The PNG signature sits at the offset of the 256 entry.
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
    {{0, 0, 0, 0}, Hex("00 00 00 00"), 0xFF},  // transparent: mask bit 1
    {{1, 0, 0, 1}, Hex("00 00 FF 01"), 0x00},  // alpha 1: mask bit 0, colour straight
    {{100, 50, 25, 128}, Hex("32 64 C7 80"), 0x00},
    {{10, 20, 30, 255}, Hex("1E 14 0A FF"), 0x00},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.held[0]) << "," << int(c.held[3]));
    const auto solid = SolidBitmap(16, 16, c.held);
    const QString path = dir.filePath("pixel.ico");
    // The same 16-pixel bitmap is passed for every size, and only the 16 image is examined.
    WriteIcoFile(*solid, *solid, *solid, *solid, *solid, *solid, path);
    const QByteArray file = ReadWholeFile(path);
    const std::vector<Entry> entries = Directory(file);
    const BitmapImage image = StoredImage(file, entries[5]);  // 16 pixels
    // 16 × 16 pixels of 4 bytes each.
    ASSERT_EQ(image.Colour.size(), 1024u);
    for (size_t i = 0; i < image.Colour.size(); i += 4)
      ASSERT_EQ(Bytes(image.Colour.begin() + i, image.Colour.begin() + i + 4), c.colour);
    Bytes mask;  // 16 bits a row, padded to 32
    for (int row = 0; row < 16; ++row)
      mask.insert(mask.end(), {c.maskByte, c.maskByte, 0, 0});
    EXPECT_EQ(image.Mask, mask);
  }
}

TEST(WriteIcoFile, IcotoolListsEveryImageAndPngcheckPassesThePng)
{
  QTemporaryDir dir;
  const IcoBitmaps icon = RandomIcon(29);
  const QString path = dir.filePath("icon.ico");
  const QByteArray file = WriteAndRead(icon, path);

  const ToolResult listing = RunTool("/usr/bin/icotool", {"-l", path});
  ASSERT_EQ(listing.ExitCode, 0) << listing.Err.constData();
  // There is one line for each image, in directory order, checked against kStoredEdges.
  const QList<QByteArray> lines = listing.Out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 6);
  for (int k = 0; k < 6; ++k) {
    const QByteArray edge = QByteArray::number(kStoredEdges[k]);
    EXPECT_TRUE(lines[k].contains("--width=" + edge + " --height=" + edge + " --bit-depth=32")) << lines[k].constData();
  }

  // Entry 4 holds the 256 image as PNG, which is written out alone for pngcheck.
  const Entry png = Directory(file)[4];
  const QString pngPath = dir.filePath("icon256.png");
  WriteWholeFile(pngPath, file.mid(png.Offset, png.Size));
  const ToolResult check = RunTool("/usr/bin/pngcheck", {pngPath});
  EXPECT_EQ(check.ExitCode, 0) << check.Out.constData();
  EXPECT_TRUE(check.Out.contains("(256x256, 32-bit RGB+alpha")) << check.Out.constData();
}
