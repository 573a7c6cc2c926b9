// The picture codec's writers: round trips through every save format, judged
// also by Pillow, and names that choose no format.
#include "codectest.h"

#include <QFileInfo>

namespace {

// Saving: how each format keeps the source picture (JPEG within what its
// colour subsampling loses at the blocks' sharp edges), and an outside reader
// (Pillow) that must see the same size and the top-left transparent pixel.
struct SaveCase {
  // The extension picks the writer; the upper-case test reuses it to check that letter case does
  // not matter.
  const char* extension;
  bool keepsAlpha;  // otherwise flattened over white (or GIF's transparent index)
  int tolerance;
};

// Both spellings of TIFF and JPEG are listed so that each one is checked as choosing its format;
// BMP and JPEG keep no alpha, and JPEG alone gets a nonzero tolerance.
const SaveCase kSaveCases[] = {
  {"png", true, 0}, {"tif", true, 0},  {"tiff", true, 0},  {"jp2", true, 0},
  {"gif", true, 0}, {"bmp", false, 0}, {"jpg", false, 40}, {"jpeg", false, 40},
};

class SaveFormat : public CodecFiles, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveFormat, RoundTrip)
{
  const SaveCase& c = GetParam();
  TpvBitmap source;
  fillSource(source, true);
  // The picture goes into the fixture's folder, and the extension alone tells SaveToFile which
  // format to write.
  const QString file = path(QString("saved.") + c.extension);
  ASSERT_TRUE(source.SaveToFile(file));

  TpvBitmap back;
  ASSERT_TRUE(back.LoadFromFile(file));
  ASSERT_EQ(back.Width(), kEdge);
  ASSERT_EQ(back.Height(), kEdge);
  for (int y = 0; y < kEdge; ++y)
    for (int x = 0; x < kEdge; ++x) {
      Pixel want = sourcePixel(x, y, true);
      // A format that drops alpha is expected to turn fully transparent source pixels into opaque
      // white, while every other pixel should keep its own bytes.
      if (!c.keepsAlpha && want[3] == 0)
        want = {255, 255, 255, 255};
      const Pixel got = pixelAt(back, x, y);
      for (int k = 0; k < 4; ++k)
        ASSERT_LE(std::abs(got[k] - want[k]), c.tolerance) << x << "," << y << " byte " << k;
    }

  // Pillow prints ten numbers: the width and height, the four RGBA bytes at (0, 0), and the four
  // bytes at (31, 31).
  const ToolResult pillow =
    RunTool(kPython, {"-c",
                      "import sys; from PIL import Image\n"
                      "im = Image.open(sys.argv[1]); im.load(); im = im.convert('RGBA')\n"
                      "print(im.size[0], im.size[1], *im.getpixel((0, 0)), *im.getpixel((31, 31)))",
                      file});
  ASSERT_EQ(pillow.ExitCode, 0);
  const QByteArray& seen = pillow.Out;
  const QList<QByteArray> v = seen.trimmed().split(' ');
  // The raw output is attached to the failure so that an error from Pillow or an unexpected format
  // can be seen.
  ASSERT_EQ(v.size(), 10) << seen.constData();
  EXPECT_EQ(v[0].toInt(), kEdge);
  EXPECT_EQ(v[1].toInt(), kEdge);
  EXPECT_EQ(v[5].toInt(), c.keepsAlpha ? 0 : 255);  // alpha of the transparent corner
  // The pixel at (31, 31) is compared within the format's tolerance, just as in the loop above.
  const Pixel last = sourcePixel(31, 31, true);
  for (int k = 0; k < 4; ++k)
    EXPECT_LE(std::abs(v[6 + k].toInt() - last[k]), c.tolerance) << "Pillow byte " << k;
}

TEST_P(SaveFormat, UpperCaseExtensionChoosesTheSameFormat)
{
  TpvBitmap source;
  fillSource(source, true);
  // For example, png becomes SAVED.PNG, and the upper-case extension must still map to a writer.
  const QString file = path(QString("SAVED.") + QString(GetParam().extension).toUpper());
  ASSERT_TRUE(source.SaveToFile(file));
  TpvBitmap back;
  EXPECT_TRUE(back.LoadFromFile(file));
  EXPECT_EQ(back.Width(), kEdge);
}

// The name generator uses the extension, so each instance is named after its format, such as png
// or jpeg.
INSTANTIATE_TEST_SUITE_P(Formats, SaveFormat, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST_F(CodecFiles, SemiTransparentPixelsKeepStraightAlphaInPngTiffAndJp2)
{
  TpvBitmap source;
  source.SetSize(2, 1);
  source.Clear(0x80C86432);  // straight 200, 100, 50 at alpha 128
  for (const char* ext : {"png", "tif", "jp2"}) {
    SCOPED_TRACE(ext);
    const QString file = path(QString("semi.") + ext);
    ASSERT_TRUE(source.SaveToFile(file));
    const ToolResult pillow = RunTool(kPython, {"-c",
                                                "import sys; from PIL import Image\n"
                                                "print(*Image.open(sys.argv[1]).convert('RGBA').getpixel((0, 0)))",
                                                file});
    ASSERT_EQ(pillow.ExitCode, 0);
    const QByteArray& seen = pillow.Out;
    const QList<QByteArray> v = seen.trimmed().split(' ');
    ASSERT_EQ(v.size(), 4);
    const int want[4] = {200, 100, 50, 128};
    for (int k = 0; k < 4; ++k)
      EXPECT_LE(std::abs(v[k].toInt() - want[k]), 1) << "byte " << k;
  }
  EXPECT_TRUE(ReadWholeFile(path("semi.jp2")).contains("cdef"));  // alpha marked as opacity
}

TEST_F(CodecFiles, GifReducesManyColoursToAPaletteAndKeepsTransparency)
{
  TpvBitmap source;
  source.SetSize(64, 64);  // 4,096 colours, the first row transparent
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = source.Scanline(y) + 4 * x;
      // Red rises by 4 across each row, green by 4 down each column, and blue falls by 2, so all
      // 4,096 colours differ.
      p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t(255 - x * 2), p[3] = 255;
      // All four bytes of the first row are zero, which gives fully transparent black.
      if (y == 0)
        std::fill_n(p, 4, 0);
    }
  const QString file = path("many.gif");
  ASSERT_TRUE(source.SaveToFile(file));
  TpvBitmap back;
  ASSERT_TRUE(back.LoadFromFile(file));
  int worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const Pixel got = pixelAt(back, x, y), want = pixelAt(source, x, y);
      // Alpha must match exactly: the transparent row stays transparent and every other pixel
      // stays opaque.
      ASSERT_EQ(got[3], want[3]) << x << "," << y;
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(got[k] - want[k]));
    }
  EXPECT_LE(worst, 12);  // 255 colours over a 64 x 64 grid of them
}

TEST_F(CodecFiles, UnknownSaveExtensionWritesNothing)
{
  TpvBitmap source;
  fillSource(source, false);
  // The cases are a format with no writer, a known extension that is not the last one, no
  // extension at all, and an empty extension after the dot.
  for (const char* name : {"picture.webp", "picture.icns", "picture.png.txt", "picture", "picture."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(source.SaveToFile(path(name)));
    EXPECT_FALSE(QFileInfo::exists(path(name)));
  }
  // A save that is refused must also leave an existing file with the same name byte for byte
  // unchanged.
  EXPECT_TRUE(WriteWholeFile(path("kept.xyz"), "earlier content"));
  EXPECT_FALSE(source.SaveToFile(path("kept.xyz")));
  EXPECT_EQ(ReadWholeFile(path("kept.xyz")), QByteArray("earlier content"));
}

TEST_F(CodecFiles, SaveIntoMissingFolderFailsQuietly)
{
  TpvBitmap source;
  EXPECT_FALSE(source.SaveToFile(path("no/such/folder/picture.png")));
}

TEST(Codec, SaveToStreamWritesPng)
{
  TpvBitmap source;
  fillSource(source, true);
  const QByteArray png = encodedAs(source, "png");
  // These are the eight bytes of the PNG signature.
  ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1A\n"));
  TpvBitmap back;
  ASSERT_TRUE(back.LoadFromStream(png));
  // PNG is lossless, so the image decoded from the stream must equal the source exactly.
  EXPECT_EQ(back.Image(), source.Image());
}

TEST(Codec, GetFileTypes)
{
  // The filter also names read-only types such as psd, tga and icns; icns is refused by SaveToFile
  // above.
  EXPECT_EQ(TpvBitmap::GetFileTypes(), QString("*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.psd;*.jp2;*.png;*.bmp;*.tga;*.icns"));
}

}  // namespace
