// The picture codec: reads of every listed format (fixtures made by outside
// tools at test time), round trips through every save format, turns, and
// hostile or damaged files that must leave the bitmap as it was.
#include "imageformats/allocationlimit.h"
#include "tpvbitmap.h"
#include "outsidetool.h"
#include "wholefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>

#include <sys/stat.h>

namespace {

using Pixel = std::array<int, 4>;  // R, G, B, A as the bitmap holds them (premultiplied)

const QString kConvert = "/usr/bin/convert-im6.q16";
const QString kOpjCompress = "/usr/bin/opj_compress";
const QString kPng2Icns = "/usr/bin/png2icns";
const QString kPython = "/usr/bin/python3";

Pixel pixelAt(const TpvBitmap& b, int x, int y)
{
  const uint8_t* p = b.Scanline(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// 64 opaque colours in 4 x 4 blocks and a transparent 4 x 4 corner: few
// enough colours for GIF, only whole alpha so every format agrees on it.
constexpr int kEdge = 32;
Pixel sourcePixel(int x, int y, bool withTransparency)
{
  if (withTransparency && x < 4 && y < 4)
    return {0, 0, 0, 0};
  return {(x / 4) * 36, (y / 4) * 36, 128, 255};
}

void fillSource(TpvBitmap& b, bool withTransparency)
{
  b.SetSize(kEdge, kEdge);
  for (int y = 0; y < kEdge; ++y) {
    uint8_t* row = b.Scanline(y);
    for (int x = 0; x < kEdge; ++x) {
      const Pixel p = sourcePixel(x, y, withTransparency);
      for (int k = 0; k < 4; ++k)
        row[4 * x + k] = uint8_t(p[k]);
    }
  }
}

// The largest difference of any byte from the source picture.
int largestDifference(const TpvBitmap& b, bool withTransparency)
{
  int worst = 0;
  for (int y = 0; y < kEdge; ++y)
    for (int x = 0; x < kEdge; ++x) {
      const Pixel got = pixelAt(b, x, y), want = sourcePixel(x, y, withTransparency);
      for (int k = 0; k < 4; ++k)
        worst = std::max(worst, std::abs(got[k] - want[k]));
    }
  return worst;
}

QByteArray encodedAs(const TpvBitmap& b, const char* format)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(b.SaveToStream(buffer, format));
  return buffer.data();
}

// A bitmap that any failed load must leave exactly as it is.
void makeSentinel(TpvBitmap& b)
{
  b.SetSize(3, 2);
  b.Clear(0xFF204060);
}

void expectSentinel(const TpvBitmap& b)
{
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(pixelAt(b, x, y), (Pixel{0x20, 0x40, 0x60, 0xFF}));
}

class CodecFiles : public ::testing::Test {
protected:
  QString path(const QString& name) const { return dir.filePath(name); }
  // Writes the source picture as PNG through Qt's own writer.
  QString sourcePng(bool withTransparency)
  {
    TpvBitmap b;
    fillSource(b, withTransparency);
    const QString p = path(withTransparency ? "source_alpha.png" : "source.png");
    EXPECT_TRUE(b.Image().convertToFormat(QImage::Format_RGBA8888).save(p, "png"));
    return p;
  }
  QTemporaryDir dir;
};

// A fixture file of one readable format, made by an outside tool from the
// source picture.
struct ReadCase {
  const char* name;
  const char* file;
  bool withTransparency;
  int tolerance;
  std::function<bool(const QString& png, const QString& out)> make;
};

bool convertTo(const QString& png, const QString& out, QStringList options = {})
{
  return ToolSucceeds(kConvert, QStringList{png} + options + QStringList{out});
}

// Pillow writes TGA with its origin declared right (ImageMagick 6 stores the
// rows top-down while declaring them bottom-up).
bool pillowSave(const QString& png, const QString& out, const QString& options)
{
  return ToolSucceeds(kPython, {"-c",
                                "import sys; from PIL import Image\n"
                                "Image.open(sys.argv[1]).save(sys.argv[2], " + options + ")",
                                png, out});
}

const ReadCase kReadCases[] = {
    {"jpg", "a.jpg", false, 12, [](auto& png, auto& out) { return convertTo(png, out, {"-quality", "95"}); }},
    {"jpeg", "a.jpeg", false, 12, [](auto& png, auto& out) { return convertTo(png, out, {"-quality", "95"}); }},
    {"gif", "a.gif", true, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
    {"tif", "a.tif", true, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
    {"tiff_lzw", "a.tiff", true, 0, [](auto& png, auto& out) { return convertTo(png, out, {"-compress", "lzw"}); }},
    {"png", "a.png", true, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
    {"bmp", "a.bmp", false, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
    {"tga_raw", "a.tga", true, 0, [](auto& png, auto& out) { return pillowSave(png, out, "compression=None"); }},
    {"tga_rle", "b.tga", true, 0, [](auto& png, auto& out) { return pillowSave(png, out, "compression='tga_rle'"); }},
    {"tga_rle_opaque", "c.tga", false, 0, [](auto& png, auto& out) { return pillowSave(png, out, "compression='tga_rle'"); }},
    {"psd_rgba_packbits", "a.psd", true, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
    {"psd_rgb_raw", "b.psd", false, 0, [](auto& png, auto& out) { return convertTo(png, out, {"-compress", "none"}); }},
    {"psd_16bit", "c.psd", false, 0, [](auto& png, auto& out) { return convertTo(png, out, {"-depth", "16"}); }},
    {"psd_indexed", "d.psd", false, 0, [](auto& png, auto& out) { return convertTo(png, out, {"-type", "palette"}); }},
    {"jp2_rgba", "a.jp2", true, 0, [](auto& png, auto& out) { return ToolSucceeds(kOpjCompress, {"-i", png, "-o", out, "-n", "3"}); }},
    {"jp2_rgb", "b.jp2", false, 0, [](auto& png, auto& out) { return ToolSucceeds(kOpjCompress, {"-i", png, "-o", out, "-n", "3"}); }},
    {"j2k_codestream", "c.j2k", false, 0, [](auto& png, auto& out) { return ToolSucceeds(kOpjCompress, {"-i", png, "-o", out, "-n", "3"}); }},
    {"icns_planes", "a.icns", true, 0, [](auto& png, auto& out) { return ToolSucceeds(kPng2Icns, {out, png}); }},
};

class ReadFormat : public CodecFiles, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFormat, ReadsWhatAnOutsideToolWrote)
{
  const ReadCase& c = GetParam();
  const QString out = path(c.file);
  ASSERT_TRUE(c.make(sourcePng(c.withTransparency), out)) << "fixture tool failed";

  TpvBitmap fromFile;
  ASSERT_TRUE(fromFile.LoadFromFile(out));
  ASSERT_EQ(fromFile.Width(), kEdge);
  ASSERT_EQ(fromFile.Height(), kEdge);
  EXPECT_LE(largestDifference(fromFile, c.withTransparency), c.tolerance);

  TpvBitmap fromStream;
  ASSERT_TRUE(fromStream.LoadFromStream(ReadWholeFile(out)));
  EXPECT_EQ(fromStream.Image(), fromFile.Image());
}

// Damage that no reader can get past: the file cut after 40 bytes, or every
// byte after the first four (the signature, where there is one) inverted.
TEST_P(ReadFormat, DamagedFileLeavesTheBitmapAsItWas)
{
  const ReadCase& c = GetParam();
  const QString out = path(c.file);
  ASSERT_TRUE(c.make(sourcePng(c.withTransparency), out));
  const QByteArray whole = ReadWholeFile(out);

  QByteArray corrupt = whole;
  for (qsizetype i = 4; i < corrupt.size(); ++i)
    corrupt[i] = char(~corrupt[i]);
  const std::pair<const char*, QByteArray> damaged[] = {{"cut", whole.left(40)}, {"corrupt", corrupt}};
  for (const auto& [how, bytes] : damaged) {
    SCOPED_TRACE(how);
    const QString damagedPath = path(QString("damaged_%1.%2").arg(how, QFileInfo(out).suffix()));
    EXPECT_TRUE(WriteWholeFile(damagedPath, bytes));
    TpvBitmap b;
    makeSentinel(b);
    EXPECT_FALSE(b.LoadFromFile(damagedPath));
    expectSentinel(b);
    EXPECT_FALSE(b.LoadFromStream(bytes));
    expectSentinel(b);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadFormat, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Saving: how each format keeps the source picture (JPEG within what its
// colour subsampling loses at the blocks' sharp edges), and an outside reader
// (Pillow) that must see the same size and the top-left transparent pixel.
struct SaveCase {
  const char* extension;
  bool keepsAlpha;   // otherwise flattened over white (or GIF's transparent index)
  int tolerance;
};

const SaveCase kSaveCases[] = {
    {"png", true, 0},  {"tif", true, 0}, {"tiff", true, 0}, {"jp2", true, 0},
    {"gif", true, 0},  {"bmp", false, 0}, {"jpg", false, 40}, {"jpeg", false, 40},
};

class SaveFormat : public CodecFiles, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveFormat, RoundTrip)
{
  const SaveCase& c = GetParam();
  TpvBitmap source;
  fillSource(source, true);
  const QString file = path(QString("saved.") + c.extension);
  ASSERT_TRUE(source.SaveToFile(file));

  TpvBitmap back;
  ASSERT_TRUE(back.LoadFromFile(file));
  ASSERT_EQ(back.Width(), kEdge);
  ASSERT_EQ(back.Height(), kEdge);
  for (int y = 0; y < kEdge; ++y)
    for (int x = 0; x < kEdge; ++x) {
      Pixel want = sourcePixel(x, y, true);
      if (!c.keepsAlpha && want[3] == 0)
        want = {255, 255, 255, 255};
      const Pixel got = pixelAt(back, x, y);
      for (int k = 0; k < 4; ++k)
        ASSERT_LE(std::abs(got[k] - want[k]), c.tolerance) << x << "," << y << " byte " << k;
    }

  const ToolResult pillow = RunTool(kPython, {"-c",
                                              "import sys; from PIL import Image\n"
                                              "im = Image.open(sys.argv[1]); im.load(); im = im.convert('RGBA')\n"
                                              "print(im.size[0], im.size[1], *im.getpixel((0, 0)), *im.getpixel((31, 31)))",
                                              file});
  ASSERT_EQ(pillow.ExitCode, 0);
  const QByteArray& seen = pillow.Out;
  const QList<QByteArray> v = seen.trimmed().split(' ');
  ASSERT_EQ(v.size(), 10) << seen.constData();
  EXPECT_EQ(v[0].toInt(), kEdge);
  EXPECT_EQ(v[1].toInt(), kEdge);
  EXPECT_EQ(v[5].toInt(), c.keepsAlpha ? 0 : 255);  // alpha of the transparent corner
  const Pixel last = sourcePixel(31, 31, true);
  for (int k = 0; k < 4; ++k)
    EXPECT_LE(std::abs(v[6 + k].toInt() - last[k]), c.tolerance) << "Pillow byte " << k;
}

TEST_P(SaveFormat, UpperCaseExtensionChoosesTheSameFormat)
{
  TpvBitmap source;
  fillSource(source, true);
  const QString file = path(QString("SAVED.") + QString(GetParam().extension).toUpper());
  ASSERT_TRUE(source.SaveToFile(file));
  TpvBitmap back;
  EXPECT_TRUE(back.LoadFromFile(file));
  EXPECT_EQ(back.Width(), kEdge);
}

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
      p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t(255 - x * 2), p[3] = 255;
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
  for (const char* name : {"picture.webp", "picture.icns", "picture.png.txt", "picture", "picture."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(source.SaveToFile(path(name)));
    EXPECT_FALSE(QFileInfo::exists(path(name)));
  }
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
  ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1A\n"));
  TpvBitmap back;
  ASSERT_TRUE(back.LoadFromStream(png));
  EXPECT_EQ(back.Image(), source.Image());
}

TEST(Codec, GetFileTypes)
{
  EXPECT_EQ(TpvBitmap::GetFileTypes(), QString("*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.psd;*.jp2;*.png;*.bmp;*.tga;*.icns"));
}

// Turns: a 3 x 2 picture of distinct pixels; new(x, y) = old(...) for a
// clockwise turn.
struct TurnCase {
  int angle;
  int width, height;
  std::function<std::pair<int, int>(int x, int y)> from;  // old pixel of new (x, y)
};

TEST_F(CodecFiles, LoadFromFileTurnsClockwise)
{
  TpvBitmap picture;
  picture.SetSize(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = picture.Scanline(y) + 4 * x;
      p[0] = uint8_t(10 + x), p[1] = uint8_t(20 + y), p[2] = 0, p[3] = 255;
    }
  const QString file = path("turn.png");
  ASSERT_TRUE(picture.SaveToFile(file));

  const TurnCase cases[] = {
      {0, 3, 2, [](int x, int y) { return std::pair(x, y); }},
      {90, 2, 3, [](int x, int y) { return std::pair(y, 1 - x); }},
      {180, 3, 2, [](int x, int y) { return std::pair(2 - x, 1 - y); }},
      {270, 2, 3, [](int x, int y) { return std::pair(2 - y, x); }},
      {-90, 2, 3, [](int x, int y) { return std::pair(2 - y, x); }},
      {450, 2, 3, [](int x, int y) { return std::pair(y, 1 - x); }},
      {360, 3, 2, [](int x, int y) { return std::pair(x, y); }},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.angle);
    TpvBitmap b;
    ASSERT_TRUE(b.LoadFromFile(file, c.angle));
    ASSERT_EQ(b.Width(), c.width);
    ASSERT_EQ(b.Height(), c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const auto [ox, oy] = c.from(x, y);
        EXPECT_EQ(pixelAt(b, x, y), pixelAt(picture, ox, oy)) << x << "," << y;
      }
  }
}

TEST_F(CodecFiles, OtherAnglesTurnIntoTheBoundingSize)
{
  TpvBitmap picture;
  picture.SetSize(40, 20);
  picture.Clear(0xFFFF0000);
  const QString file = path("turn45.png");
  ASSERT_TRUE(picture.SaveToFile(file));
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromFile(file, 45));
  EXPECT_NEAR(b.Width(), 43, 2);  // (40 + 20) / sqrt(2)
  EXPECT_NEAR(b.Height(), 43, 2);
  EXPECT_EQ(pixelAt(b, 0, 0)[3], 0);  // corners outside the picture are transparent
  EXPECT_EQ(pixelAt(b, b.Width() / 2, b.Height() / 2), (Pixel{255, 0, 0, 255}));
}

TEST_F(CodecFiles, ContentDecidesOverTheExtension)
{
  TpvBitmap source;
  fillSource(source, true);
  const std::pair<const char*, const char*> misnamed[] = {
      {"png", "png_named.jpg"}, {"jp2", "jp2_named.png"}, {"gif", "gif_named.icns"}, {"tif", "tif_named.jp2"}};
  for (const auto& [format, name] : misnamed) {
    SCOPED_TRACE(name);
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(source.SaveToStream(file, format));
    file.close();
    TpvBitmap b;
    ASSERT_TRUE(b.LoadFromFile(path(name)));
    EXPECT_EQ(largestDifference(b, true), 0);
  }
}

TEST(Codec, MissingFileLeavesTheBitmapAsItWas)
{
  TpvBitmap b;
  makeSentinel(b);
  EXPECT_FALSE(b.LoadFromFile("/nonexistent/picture.png"));
  expectSentinel(b);
  EXPECT_FALSE(b.LoadFromStream(QByteArray()));
  expectSentinel(b);
}

// ---- ICNS built byte by byte ---------------------------------------------

QByteArray be32(quint32 v)
{
  QByteArray b(4, 0);
  qToBigEndian(v, b.data());
  return b;
}

QByteArray element(const char* type, const QByteArray& data)
{
  return QByteArray(type, 4) + be32(quint32(8 + data.size())) + data;
}

QByteArray icnsFile(const QByteArray& elements)
{
  return "icns" + be32(quint32(8 + elements.size())) + elements;
}

QByteArray be16(quint16 v)
{
  QByteArray b(2, 0);
  qToBigEndian(v, b.data());
  return b;
}

// JP2 boxes: length first, then type (icon elements have them the other way round).
QByteArray jp2Box(const char* type, const QByteArray& data)
{
  return be32(quint32(8 + data.size())) + QByteArray(type, 4) + data;
}

// A JP2 file around a codestream: signature, file type, a header of the
// given size and component count (8 bits, sRGB), the codestream.
QByteArray jp2File(const QByteArray& codestream, quint32 width, quint32 height, quint16 components,
                   const QByteArray& moreHeaderBoxes = {})
{
  const QByteArray ihdr = be32(height) + be32(width) + be16(components) + QByteArray::fromHex("07070000");
  const QByteArray colr = QByteArray::fromHex("010000") + be32(16);
  return jp2Box("jP  ", QByteArray::fromHex("0D0A870A")) + jp2Box("ftyp", "jp2 " + be32(0) + "jp2 ") +
         jp2Box("jp2h", jp2Box("ihdr", ihdr) + jp2Box("colr", colr) + moreHeaderBoxes) + jp2Box("jp2c", codestream);
}

// A 16-pixel red plane that starts with a one-byte literal packet (header 0):
// pixel 0 is 0x11, the other 255 a run of 0x22 (130 + 125, headers FF and FA).
// Green and blue are one run each; the mask makes the last pixel transparent.
QByteArray oneByteLiteralIcns()
{
  const QByteArray red = QByteArray::fromHex("0011" "FF22" "FA22");
  const QByteArray green = QByteArray::fromHex("FF33" "FB33");
  const QByteArray blue = QByteArray::fromHex("FF44" "FB44");
  QByteArray mask(256, char(0xFF));
  mask[255] = 0;
  return icnsFile(element("is32", red + green + blue) + element("s8mk", mask));
}

TEST_F(CodecFiles, IcnsPlaneStartingWithOneByteLiteralReadsRight)
{
  // Named .icns so that Qt's own icns plugin would be chosen if ours were not.
  const QString file = path("literal.icns");
  EXPECT_TRUE(WriteWholeFile(file, oneByteLiteralIcns()));
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromFile(file));
  ASSERT_EQ(b.Width(), 16);
  ASSERT_EQ(b.Height(), 16);
  EXPECT_EQ(pixelAt(b, 0, 0), (Pixel{0x11, 0x33, 0x44, 0xFF}));
  EXPECT_EQ(pixelAt(b, 1, 0), (Pixel{0x22, 0x33, 0x44, 0xFF}));
  EXPECT_EQ(pixelAt(b, 14, 15), (Pixel{0x22, 0x33, 0x44, 0xFF}));
  EXPECT_EQ(pixelAt(b, 15, 15), (Pixel{0, 0, 0, 0}));
}

TEST(Codec, IcnsTakesTheLargestReadableElement)
{
  const QByteArray small16 = element("is32", QByteArray::fromHex("FF01FB01" "FF02FB02" "FF03FB03"));
  QByteArray planes32;  // each plane one value: 1,024 = 7 runs of 130 and one of 114
  for (int plane = 0; plane < 3; ++plane) {
    for (int run = 0; run < 7; ++run)
      planes32 += QByteArray("\xFF") + char(0x40 + plane);
    planes32 += char(114 + 125) + QByteArray(1, char(0x40 + plane));
  }
  const QByteArray file = icnsFile(small16 + element("il32", planes32));
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromStream(file));
  EXPECT_EQ(b.Width(), 32);
  EXPECT_EQ(pixelAt(b, 31, 31), (Pixel{0x40, 0x41, 0x42, 0xFF}));  // no mask: opaque

  // The larger element cut short: the smaller one is read instead.
  const QByteArray damaged = icnsFile(small16 + element("il32", planes32.left(10)));
  ASSERT_TRUE(b.LoadFromStream(damaged));
  EXPECT_EQ(b.Width(), 16);
  EXPECT_EQ(pixelAt(b, 0, 0), (Pixel{1, 2, 3, 0xFF}));
}

TEST(Codec, IcnsPngElement)
{
  TpvBitmap source;
  fillSource(source, true);
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromStream(icnsFile(element("icp5", encodedAs(source, "png")))));
  EXPECT_EQ(largestDifference(b, true), 0);
}

TEST(Codec, IcnsArgbElement)
{
  // 16 x 16 "ic04": "ARGB", then alpha, red, green, blue planes.
  const QByteArray planes = QByteArray::fromHex("FF80FB80" "FF10FB10" "FF20FB20" "FF30FB30");
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromStream(icnsFile(element("ic04", "ARGB" + planes))));
  ASSERT_EQ(b.Width(), 16);
  // Straight 0x10, 0x20, 0x30 at alpha 0x80, held premultiplied.
  EXPECT_EQ(pixelAt(b, 5, 5), (Pixel{8, 16, 24, 0x80}));
}

// A JP2 file in the icon element layout: components blue, green, red, alpha
// in the codestream, a channel definition putting them right.
TEST_F(CodecFiles, Jp2ChannelDefinitionIsHonoured)
{
  constexpr int edge = 16;
  QByteArray raw;  // planar: blue, green, red, alpha
  const int value[4] = {30, 60, 90, 255};
  for (int c = 0; c < 4; ++c)
    raw += QByteArray(edge * edge, char(value[c]));
  EXPECT_TRUE(WriteWholeFile(path("bgra.raw"), raw));
  ASSERT_TRUE(ToolSucceeds(kOpjCompress, {"-i", path("bgra.raw"), "-o", path("bgra.j2k"), "-F",
                                          "16,16,4,8,u", "-n", "3"}));
  const QByteArray codestream = ReadWholeFile(path("bgra.j2k"));
  ASSERT_FALSE(codestream.isEmpty());

  QByteArray cdef = be16(4);
  const quint16 channels[4][3] = {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {3, 1, 0}};
  for (const auto& ch : channels)
    cdef += be16(ch[0]) + be16(ch[1]) + be16(ch[2]);
  const QByteArray jp2 = jp2File(codestream, edge, edge, 4, jp2Box("cdef", cdef));
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromStream(jp2));
  EXPECT_EQ(pixelAt(b, 3, 3), (Pixel{90, 60, 30, 255}));

  TpvBitmap fromIcon;
  ASSERT_TRUE(fromIcon.LoadFromStream(icnsFile(element("ic08", jp2))));
  EXPECT_EQ(fromIcon.Width(), edge);
  EXPECT_EQ(pixelAt(fromIcon, 3, 3), (Pixel{90, 60, 30, 255}));
}

TEST_F(CodecFiles, IcnsJpeg2000ElementFromOutsideTool)
{
  TpvBitmap big;
  big.SetSize(256, 256);
  big.Clear(0xFF3366CC);
  ASSERT_TRUE(big.SaveToFile(path("big.png")));
  ASSERT_TRUE(ToolSucceeds(kPng2Icns, {path("big.icns"), path("big.png")}));
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromFile(path("big.icns")));
  EXPECT_EQ(b.Width(), 256);
  EXPECT_EQ(pixelAt(b, 100, 100), (Pixel{0x33, 0x66, 0xCC, 0xFF}));
}

// ---- Hostile headers -------------------------------------------------------

quint32 crc32Of(const QByteArray& bytes)
{
  quint32 crc = 0xFFFFFFFF;
  for (char ch : bytes) {
    crc ^= uchar(ch);
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
  const QByteArray body = QByteArray(type, 4) + data;
  return be32(quint32(data.size())) + body + be32(crc32Of(body));
}

QByteArray psdHeader(quint32 width, quint32 height, quint16 channels, quint16 depth, quint16 mode)
{
  QByteArray h = "8BPS";
  h += QByteArray::fromHex("0001") + QByteArray(6, 0);
  h += char(channels >> 8), h += char(channels);
  h += be32(height) + be32(width);
  h += char(depth >> 8), h += char(depth), h += char(mode >> 8), h += char(mode);
  return h;
}

// A 1 x 1 RGB document with a fourth channel; a negative layer count makes
// that channel the merged image's transparency, whose colour is then matted
// with white (Photoshop's way): 200, 100, 50 at alpha 128 are stored as
// 227, 177, 152.
QByteArray onePixelPsd(qint16 layerCount)
{
  QByteArray layerInfo = be32(2);
  layerInfo += char(quint16(layerCount) >> 8), layerInfo += char(quint16(layerCount) & 0xFF);
  return psdHeader(1, 1, 4, 8, 3) + be32(0) + be32(0) + be32(quint32(layerInfo.size())) + layerInfo +
         QByteArray::fromHex("0000") + QByteArray::fromHex("E3B19880");
}

TEST(Codec, PsdTransparencyIsTheChannelAfterTheColoursOfALayeredDocument)
{
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromStream(onePixelPsd(-1)));
  const Pixel got = pixelAt(b, 0, 0), want = {100, 50, 25, 128};
  for (int k = 0; k < 4; ++k)
    EXPECT_LE(std::abs(got[k] - want[k]), 1) << "byte " << k;

  // A positive count: the fourth channel is a saved selection, not opacity.
  ASSERT_TRUE(b.LoadFromStream(onePixelPsd(1)));
  EXPECT_EQ(pixelAt(b, 0, 0), (Pixel{0xE3, 0xB1, 0x98, 0xFF}));
}

// A codestream's main header and its end, nothing between: SIZ with every
// component 8-bit at full size, COD (one layer, five levels, 64 x 64 blocks),
// QCD.
QByteArray codestreamHeader(quint32 width, quint32 height, quint32 tileEdge, quint16 components,
                            const QByteArray& tileParts = {})
{
  QByteArray siz = QByteArray::fromHex("FF4FFF51") + be16(quint16(38 + 3 * components)) + be16(0) + be32(width) +
                   be32(height) + be32(0) + be32(0) + be32(tileEdge) + be32(tileEdge) + be32(0) + be32(0) +
                   be16(components) + QByteArray::fromHex("070101").repeated(components);
  const QByteArray cod = QByteArray::fromHex("FF52000C000000010005040400" "01");
  const QByteArray qcd = QByteArray::fromHex("FF5C001340") + QByteArray(16, char(0x48));
  return siz + cod + qcd + tileParts + QByteArray::fromHex("FFD9");
}

// A tile-part of tile 0 whose header sets 4 x 4 code-blocks, then 64 bytes.
QByteArray tinyCodeBlocksTilePart()
{
  const QByteArray cod = QByteArray::fromHex("FF52000C000000010005000000" "01");
  const QByteArray header = QByteArray::fromHex("FF90000A0000") + be32(quint32(12 + cod.size() + 2 + 64)) +
                            QByteArray::fromHex("0001") + cod + QByteArray::fromHex("FF93");
  return header + QByteArray(64, 0);
}

struct HostileCase {
  const char* name;
  std::function<QByteArray()> bytes;
};

const HostileCase kHostileCases[] = {
    {"png_huge_dimensions",
     [] {
       return QByteArray("\x89PNG\r\n\x1A\n", 8) +
              pngChunk("IHDR", be32(100000) + be32(100000) + QByteArray::fromHex("0806000000")) +
              pngChunk("IDAT", QByteArray::fromHex("789C030000000001")) + pngChunk("IEND", {});
     }},
    {"psd_huge_dimensions_no_data",
     [] { return psdHeader(30000, 30000, 4, 8, 3) + QByteArray(12, 0) + QByteArray::fromHex("0001"); }},
    {"psd_row_counts_past_end",
     [] {
       return psdHeader(4, 4, 3, 8, 3) + QByteArray(12, 0) + QByteArray::fromHex("0001") +
              QByteArray::fromHex("FFFF").repeated(12);
     }},
    {"psd_lab_mode", [] { return psdHeader(4, 4, 3, 8, 9) + QByteArray(12, 0) + QByteArray(2 + 48, 0); }},
    {"psd_section_length_past_end", [] { return psdHeader(4, 4, 3, 8, 3) + be32(0xFFFFFFF0); }},
    {"icns_element_length_past_end", [] { return icnsFile(QByteArray("is32") + be32(0x7FFFFFFF) + "\xFF\x01"); }},
    {"icns_element_length_below_header", [] { return icnsFile(QByteArray("is32") + be32(3) + "\x00\x01"); }},
    {"icns_planes_cut_short", [] { return icnsFile(element("it32", QByteArray(4, 0) + QByteArray::fromHex("FF10"))); }},
    {"icns_contained_garbage", [] { return icnsFile(element("ic08", QByteArray(64, 'x'))); }},
    {"icns_empty", [] { return QByteArray("icns"); }},
    {"tga_huge_rle_without_data",
     [] { return QByteArray::fromHex("00000A000000000000000000FFFFFFFF2008") + QByteArray::fromHex("FF00000000FF"); }},
    {"tga_colour_map_past_end", [] { return QByteArray::fromHex("000101000000FF180000000004000400080000"); }},
    {"jp2_signature_only", [] { return QByteArray::fromHex("0000000C6A5020200D0A870A"); }},
    {"j2k_huge_dimensions",
     [] {
       // SOC, SIZ of 60000 x 60000, 3 components, one tile, then nothing.
       QByteArray siz = QByteArray::fromHex("FF4FFF51002F0000") + be32(60000) + be32(60000) + be32(0) + be32(0) +
                        be32(60000) + be32(60000) + be32(0) + be32(0) + QByteArray::fromHex("0003070101070101070101");
       return siz + QByteArray::fromHex("FFD9");
     }},
    // 49 KB that made OpenJPEG's header read allocate for every tile and
    // component (unbounded: gigabytes within a minute).
    {"j2k_16384_components_65535_tiles", [] { return codestreamHeader(65535, 1, 1, 16384); }},
    {"jp2_16384_components_65535_tiles", [] { return jp2File(codestreamHeader(65535, 1, 1, 16384), 65535, 1, 16384); }},
    {"jp2_image_header_16384_components", [] { return jp2File(codestreamHeader(16, 16, 16, 3), 16, 16, 16384); }},
    {"j2k_more_tiles_than_the_bytes_hold", [] { return codestreamHeader(65535, 1, 1, 4); }},
    // OpenJPEG sets up every code-block of a tile: 4 x 4 blocks over a
    // 16,000-pixel square took gigabytes from 200 bytes.
    {"j2k_4x4_code_blocks_in_a_16000_square",
     [] { return codestreamHeader(16000, 16000, 16000, 1, tinyCodeBlocksTilePart()); }},
    {"icns_jp2_element_more_tiles_than_the_bytes_hold",
     [] { return icnsFile(element("ic10", jp2File(codestreamHeader(65535, 1, 1, 4), 65535, 1, 4))); }},
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, RefusedWithoutChangingTheBitmap)
{
  TpvBitmap b;
  makeSentinel(b);
  EXPECT_FALSE(b.LoadFromStream(GetParam().bytes()));
  expectSentinel(b);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Hostile, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, AllocationCapIsGenerousForLargePhotosAndHoldsForEveryReader)
{
  EXPECT_TRUE(allocationlimit::Fits(int64_t(100'000'000), 4));
  EXPECT_TRUE(allocationlimit::Fits(int64_t(100'000'000), 8));

  TpvBitmap big;
  big.SetSize(1024, 1024);
  big.Clear(0xFF808080);
  const QByteArray png = encodedAs(big, "png"), jp2 = encodedAs(big, "jp2");
  const QByteArray psd = psdHeader(1024, 1024, 3, 8, 3) + QByteArray(12, 0) + QByteArray(2, 0) +
                         QByteArray(3 * 1024 * 1024, char(0x80));

  allocationlimit::SetMegabytes(2);  // below the 4 MB each picture needs
  for (const QByteArray& bytes : {png, jp2, psd}) {
    TpvBitmap b;
    makeSentinel(b);
    EXPECT_FALSE(b.LoadFromStream(bytes));
    expectSentinel(b);
  }
  allocationlimit::SetMegabytes(allocationlimit::kDefaultMegabytes);
  for (const QByteArray& bytes : {png, jp2, psd}) {
    TpvBitmap b;
    EXPECT_TRUE(b.LoadFromStream(bytes));
    EXPECT_EQ(b.Width(), 1024);
  }
}

// ---- Edge limit ------------------------------------------------------------

// A width x height picture of one colour in each format, every reader ours
// and Qt's; the sizes are known from the header alone.
struct EdgeCase {
  const char* name;
  std::function<QByteArray(int width, int height)> encode;
};

QByteArray plainPicture(int width, int height, const char* format)
{
  TpvBitmap b(width, height);
  b.Clear(0xFF336699);
  return encodedAs(b, format);
}

QByteArray tgaHeader(int type, int width, int height)
{
  QByteArray h = QByteArray::fromHex("0000") + char(type) + QByteArray(9, 0);
  h += char(width & 0xFF), h += char(width >> 8), h += char(height & 0xFF), h += char(height >> 8);
  return h + QByteArray::fromHex("1820");  // 24 bits, top-down
}

const EdgeCase kEdgeCases[] = {
    {"png", [](int w, int h) { return plainPicture(w, h, "png"); }},
    {"jpg", [](int w, int h) { return plainPicture(w, h, "jpg"); }},
    {"gif", [](int w, int h) { return plainPicture(w, h, "gif"); }},
    {"tiff", [](int w, int h) { return plainPicture(w, h, "tif"); }},
    {"bmp", [](int w, int h) { return plainPicture(w, h, "bmp"); }},
    {"jp2", [](int w, int h) { return plainPicture(w, h, "jp2"); }},
    {"psd", [](int w, int h) {
       return psdHeader(w, h, 3, 8, 3) + QByteArray(12, 0) + QByteArray(2, 0) + QByteArray(3 * w * h, char(0x80));
     }},
    {"tga_raw", [](int w, int h) { return tgaHeader(2, w, h) + QByteArray(3 * w * h, char(0x80)); }},
    {"tga_rle", [](int w, int h) {  // one run packet of 128 pixels after another
       return tgaHeader(10, w, h) + QByteArray::fromHex("FF808080").repeated((w * h + 127) / 128);
     }},
    {"icns_png", [](int w, int h) { return icnsFile(element("icp6", plainPicture(w, h, "png"))); }},
    {"icns_jp2", [](int w, int h) { return icnsFile(element("ic10", plainPicture(w, h, "jp2"))); }},
};

class EdgeLimit : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeLimit, PictureWiderOrTallerThanTheLimitIsRefused)
{
  constexpr int kLimit = 64;
  const EdgeCase& c = GetParam();
  for (const auto& [w, h] : {std::pair(kLimit + 1, 8), std::pair(8, kLimit + 1)}) {
    SCOPED_TRACE(QString("%1 x %2").arg(w).arg(h).toStdString());
    const QByteArray bytes = c.encode(w, h);
    TpvBitmap b;
    makeSentinel(b);
    EXPECT_FALSE(b.LoadFromStream(bytes, kLimit));
    expectSentinel(b);
    QBuffer stream;
    stream.setData(bytes);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_FALSE(b.LoadFromStream(stream, kLimit));
    expectSentinel(b);
    ASSERT_TRUE(b.LoadFromStream(bytes));  // no limit: only the cap
    EXPECT_EQ(b.Width(), w);
  }
  TpvBitmap atLimit;
  ASSERT_TRUE(atLimit.LoadFromStream(c.encode(kLimit, kLimit), kLimit));
  EXPECT_EQ(atLimit.Width(), kLimit);
  EXPECT_EQ(atLimit.Height(), kLimit);
}

INSTANTIATE_TEST_SUITE_P(Formats, EdgeLimit, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Special files ---------------------------------------------------------

// Loads read regular files only: a FIFO (which would wait for a writer), a
// device (endless bytes) or a folder behind a picture's name is refused at
// once. A link to a regular picture still loads.
TEST_F(CodecFiles, OnlyRegularFilesAreRead)
{
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.png")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", path("zero.png")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
  ASSERT_TRUE(QFile::link(sourcePng(false), path("link.png")));
  for (const char* name : {"fifo.png", "zero.png", "folder.png"}) {
    SCOPED_TRACE(name);
    TpvBitmap b;
    makeSentinel(b);
    EXPECT_FALSE(b.LoadFromFile(path(name)));
    expectSentinel(b);
  }
  TpvBitmap linked;
  ASSERT_TRUE(linked.LoadFromFile(path("link.png")));
  EXPECT_EQ(linked.Width(), kEdge);
}

// ---- Readers that decode into the picture itself -----------------------------

// 2 x 1 CMYK documents, inks stored inverted (255 is none): black ink darkens
// the other three; a fifth channel is the transparency of a layered document.
TEST(Codec, PsdCmykAppliesBlackAndKeepsTransparency)
{
  const QByteArray planes = QByteArray::fromHex("C8C8" "6464" "3232" "FF80");
  const QByteArray opaque = psdHeader(2, 1, 4, 8, 4) + be32(0) + be32(0) + be32(0) + be16(0) + planes;
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromStream(opaque));
  EXPECT_EQ(pixelAt(b, 0, 0), (Pixel{200, 100, 50, 255}));
  EXPECT_EQ(pixelAt(b, 1, 0), (Pixel{100, 50, 25, 255}));

  const QByteArray layerInfo = be32(2) + be16(quint16(-1));
  const QByteArray transparent = psdHeader(2, 1, 5, 8, 4) + be32(0) + be32(0) + be32(quint32(layerInfo.size())) +
                                 layerInfo + be16(0) + planes + QByteArray::fromHex("FF00");
  ASSERT_TRUE(b.LoadFromStream(transparent));
  EXPECT_EQ(pixelAt(b, 0, 0), (Pixel{200, 100, 50, 255}));
  EXPECT_EQ(pixelAt(b, 1, 0), (Pixel{0, 0, 0, 0}));
}

}  // namespace
