// The picture codec's readers: every listed format as outside tools write it,
// damaged copies that must leave the bitmap as it was, turns on loading, and
// ICNS, JP2 and PSD files built byte by byte.
#include "codectest.h"
#include "imageformats/jp2/jp2reader.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <functional>

namespace {

const QString kConvert = "/usr/bin/convert-im6.q16";
const QString kOpjCompress = "/usr/bin/opj_compress";
const QString kOpjDecompress = "/usr/bin/opj_decompress";
const QString kPng2Icns = "/usr/bin/png2icns";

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
                                "Image.open(sys.argv[1]).save(sys.argv[2], " +
                                  options + ")",
                                png, out});
}

const ReadCase kReadCases[] = {
  {"jpg", "a.jpg", false, 12,
   [](auto& png, auto& out) {
     return convertTo(png, out, {"-quality", "95"});
   }},
  {"jpeg", "a.jpeg", false, 12,
   [](auto& png, auto& out) {
     return convertTo(png, out, {"-quality", "95"});
   }},
  {"gif", "a.gif", true, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
  {"tif", "a.tif", true, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
  {"tiff_lzw", "a.tiff", true, 0,
   [](auto& png, auto& out) {
     return convertTo(png, out, {"-compress", "lzw"});
   }},
  {"png", "a.png", true, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
  {"bmp", "a.bmp", false, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
  {"tga_raw", "a.tga", true, 0, [](auto& png, auto& out) { return pillowSave(png, out, "compression=None"); }},
  {"tga_rle", "b.tga", true, 0, [](auto& png, auto& out) { return pillowSave(png, out, "compression='tga_rle'"); }},
  {"tga_rle_opaque", "c.tga", false, 0,
   [](auto& png, auto& out) { return pillowSave(png, out, "compression='tga_rle'"); }},
  {"psd_rgba_packbits", "a.psd", true, 0, [](auto& png, auto& out) { return convertTo(png, out); }},
  {"psd_rgb_raw", "b.psd", false, 0,
   [](auto& png, auto& out) {
     return convertTo(png, out, {"-compress", "none"});
   }},
  {"psd_16bit", "c.psd", false, 0,
   [](auto& png, auto& out) {
     return convertTo(png, out, {"-depth", "16"});
   }},
  {"psd_indexed", "d.psd", false, 0,
   [](auto& png, auto& out) {
     return convertTo(png, out, {"-type", "palette"});
   }},
  {"jp2_rgba", "a.jp2", true, 0,
   [](auto& png, auto& out) {
     return ToolSucceeds(kOpjCompress, {"-i", png, "-o", out, "-n", "3"});
   }},
  {"jp2_rgb", "b.jp2", false, 0,
   [](auto& png, auto& out) {
     return ToolSucceeds(kOpjCompress, {"-i", png, "-o", out, "-n", "3"});
   }},
  {"j2k_codestream", "c.j2k", false, 0,
   [](auto& png, auto& out) {
     return ToolSucceeds(kOpjCompress, {"-i", png, "-o", out, "-n", "3"});
   }},
  {"icns_planes", "a.icns", true, 0,
   [](auto& png, auto& out) {
     return ToolSucceeds(kPng2Icns, {out, png});
   }},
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
    {"png", "png_named.jpg"},
    {"jp2", "jp2_named.png"},
    {"gif", "gif_named.icns"},
    {"tif", "tif_named.jp2"},
    // The reader that the extension names cannot read it: the content picks another.
    {"gif", "gif_named.tif"},
    {"tif", "tif_named.gif"},
    {"gif", "gif_named.bmp"}};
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

// A 16-pixel red plane that starts with a one-byte literal packet (header 0):
// pixel 0 is 0x11, the other 255 a run of 0x22 (130 + 125, headers FF and FA).
// Green and blue are one run each; the mask makes the last pixel transparent.
QByteArray oneByteLiteralIcns()
{
  const QByteArray red = QByteArray::fromHex(
    "0011"
    "FF22"
    "FA22");
  const QByteArray green = QByteArray::fromHex(
    "FF33"
    "FB33");
  const QByteArray blue = QByteArray::fromHex(
    "FF44"
    "FB44");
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
  const QByteArray small16 = element("is32", QByteArray::fromHex("FF01FB01"
                                                                 "FF02FB02"
                                                                 "FF03FB03"));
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
  const QByteArray planes = QByteArray::fromHex(
    "FF80FB80"
    "FF10FB10"
    "FF20FB20"
    "FF30FB30");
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
  ASSERT_TRUE(
    ToolSucceeds(kOpjCompress, {"-i", path("bgra.raw"), "-o", path("bgra.j2k"), "-F", "16,16,4,8,u", "-n", "3"}));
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

// ---- JPEG 2000 components, tiles, palettes ---------------------------------

// A 301 x 203 picture of three 8-bit components, written losslessly; where
// sub-sampled, each sample covers 2 x 2 pixels of a 601 x 405 picture.
constexpr int kJ2kWidth = 301, kJ2kHeight = 203;

// Pictures of one tile, however small, are cut into bands of rows as given
// until the result goes.
[[nodiscard]] auto useBanding(Jpeg2000Banding banding)
{
  SetJpeg2000Banding(banding);
  return qScopeGuard([] { SetJpeg2000Banding(Jpeg2000Banding::BySize); });
}

int j2kSample(int component, int x, int y)
{
  switch (component) {
  case 0: return (x * 7 + y * 3) % 256;
  case 1: return (x ^ y) & 255;
  default: return (x * y) % 253;
  }
}

// Writes the three planes of a width x height picture of j2kSample values to
// rawPath and encodes them into out, each sample covering sub x sub pixels,
// with the encoder's further arguments.
bool encodeJ2kPlanes(const QString& rawPath, const QString& out, int width, int height, int sub,
                     const QStringList& more)
{
  QByteArray raw;
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        raw += char(j2kSample(k, x, y));
  if (!WriteWholeFile(rawPath, raw))
    return false;
  QStringList arguments{"-i", rawPath, "-o", out, "-F", QString("%1,%2,3,8,u").arg(width).arg(height)};
  if (sub > 1)
    arguments << "-s" << QString("%1,%1").arg(sub);
  return ToolSucceeds(kOpjCompress, arguments + more);
}

struct TiledCase {
  const char* name;
  QStringList arguments;  // for the encoder, besides input and output
  bool subsampled;
  bool inJp2;
};

class Jpeg2000Tiles : public CodecFiles, public ::testing::WithParamInterface<TiledCase> {};

// Whether decoded a row of tiles at a time or whole, every pixel holds its
// samples exactly.
TEST_P(Jpeg2000Tiles, EveryPixelHoldsItsSamples)
{
  const TiledCase& c = GetParam();
  ASSERT_TRUE(
    encodeJ2kPlanes(path("planes.raw"), path("tiled.j2k"), kJ2kWidth, kJ2kHeight, c.subsampled ? 2 : 1, c.arguments));
  const int sub = c.subsampled ? 2 : 1;
  const int width = (kJ2kWidth - 1) * sub + 1, height = (kJ2kHeight - 1) * sub + 1;
  QByteArray bytes = ReadWholeFile(path("tiled.j2k"));
  if (c.inJp2)
    bytes = jp2File(bytes, width, height, 3);
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromStream(bytes));
  ASSERT_EQ(b.Width(), width);
  ASSERT_EQ(b.Height(), height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = x / sub, sy = y / sub;
      const Pixel want{j2kSample(0, sx, sy), j2kSample(1, sx, sy), j2kSample(2, sx, sy), 255};
      ASSERT_EQ(pixelAt(b, x, y), want) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
  Layouts, Jpeg2000Tiles,
  ::testing::Values(TiledCase{"OneTile", {}, false, false}, TiledCase{"Tiles64", {"-t", "64,64"}, false, false},
                    TiledCase{"Tiles64InJp2", {"-t", "64,64"}, false, true},
                    TiledCase{"TilesOffsetPicture", {"-t", "64,64", "-d", "5,7", "-T", "3,4"}, false, false},
                    TiledCase{"TilesByResolutionFirst", {"-t", "48,80", "-p", "RPCL"}, false, false},
                    TiledCase{"SubsampledOneTile", {}, true, false},
                    TiledCase{"SubsampledTiles", {"-t", "64,64"}, true, true},
                    TiledCase{"SubsampledOddTileHeight", {"-t", "64,63"}, true, false}),
  [](const auto& info) { return std::string(info.param.name); });

// Pictures of one tile are decoded in bands of rows by one decoder when large
// (here, however small); the bands must meet exactly. Lossless pictures hold
// their samples; a lossy one matches OpenJPEG's own decode of the whole
// picture.
struct BandCase {
  const char* name;
  int width, height;      // of the component planes
  QStringList arguments;  // for the encoder, besides input, output and format
  int sub;                // sub-sampling of every component
  bool lossy;
};

class Jpeg2000Bands : public CodecFiles, public ::testing::WithParamInterface<BandCase> {};

TEST_P(Jpeg2000Bands, BandsMeetExactly)
{
  const BandCase& c = GetParam();
  ASSERT_TRUE(encodeJ2kPlanes(path("planes.raw"), path("band.j2k"), c.width, c.height, c.sub, c.arguments));
  const auto banding = useBanding(Jpeg2000Banding::Thinnest);
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromFile(path("band.j2k")));
  const int width = (c.width - 1) * c.sub + 1, height = (c.height - 1) * c.sub + 1;
  ASSERT_EQ(b.Width(), width);
  ASSERT_EQ(b.Height(), height);
  QImage reference;
  if (c.lossy) {
    ASSERT_TRUE(ToolSucceeds(kOpjDecompress, {"-i", path("band.j2k"), "-o", path("whole.ppm")}));
    ASSERT_TRUE(reference.load(path("whole.ppm"), "ppm"));
    ASSERT_EQ(reference.size(), QSize(width, height));
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = x / c.sub, sy = y / c.sub;
      const QRgb r = c.lossy ? reference.pixel(x, y) : 0;
      const Pixel want = c.lossy ? Pixel{qRed(r), qGreen(r), qBlue(r), 255}
                                 : Pixel{j2kSample(0, sx, sy), j2kSample(1, sx, sy), j2kSample(2, sx, sy), 255};
      ASSERT_EQ(pixelAt(b, x, y), want) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Jpeg2000Bands,
                         ::testing::Values(BandCase{"Lossless", 640, 1700, {}, 1, false},
                                           BandCase{"OddSizeOffsetPicture", 641, 1703, {"-d", "5,37"}, 1, false},
                                           BandCase{"Subsampled", 700, 900, {}, 2, false},
                                           BandCase{"Lossy", 640, 1700, {"-I", "-r", "20"}, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A palette of 7 colours over an index component; indices past the last
// entry take the last. One tile decoded whole or in bands, or rows of tiles.
TEST_F(CodecFiles, Jp2PaletteGivesEachIndexItsColour)
{
  const std::array<Pixel, 7> palette{{{255, 0, 0, 255},
                                      {0, 255, 0, 255},
                                      {0, 0, 255, 255},
                                      {255, 255, 0, 255},
                                      {0, 255, 255, 255},
                                      {255, 0, 255, 255},
                                      {40, 40, 40, 255}}};
  const auto index = [](int x, int y) { return (x / 10 + y / 10) % 9; };  // 7 and 8 are past the end
  QByteArray pclr = be16(7) + char(3) + QByteArray::fromHex("070707");
  for (const Pixel& p : palette)
    for (int k = 0; k < 3; ++k)
      pclr += char(p[size_t(k)]);
  QByteArray cmap;
  for (int column = 0; column < 3; ++column)
    cmap += be16(0) + char(1) + char(column);
  const struct {
    QStringList tiles;
    Jpeg2000Banding banding;
  } layouts[] = {
    {{}, Jpeg2000Banding::Never}, {{}, Jpeg2000Banding::Thinnest}, {{"-t", "64,64"}, Jpeg2000Banding::BySize}};
  const int width = kJ2kWidth, height = kJ2kHeight;
  for (const auto& [tiles, banding] : layouts) {
    SCOPED_TRACE(QString("banding %1, %2").arg(int(banding)).arg(tiles.join(' ')).toStdString());
    const auto cut = useBanding(banding);
    QByteArray raw;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        raw += char(index(x, y));
    ASSERT_TRUE(WriteWholeFile(path("index.raw"), raw));
    ASSERT_TRUE(ToolSucceeds(kOpjCompress, QStringList{"-i", path("index.raw"), "-o", path("index.j2k"), "-F",
                                                       QString("%1,%2,1,8,u").arg(width).arg(height)} +
                                             tiles));
    TpvBitmap b;
    ASSERT_TRUE(b.LoadFromStream(jp2File(ReadWholeFile(path("index.j2k")), quint32(width), quint32(height), 1,
                                         jp2Box("pclr", pclr) + jp2Box("cmap", cmap))));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(pixelAt(b, x, y), palette[size_t(std::min(index(x, y), 6))]) << x << "," << y;
  }
}

// The channel definition makes the first component the opacity of the grey
// second. Decoded whole, each pixel is read whole before it is written over
// the samples; decoded in bands too.
TEST_F(CodecFiles, Jp2OpacityInTheFirstComponent)
{
  const QByteArray cdef = be16(2) + be16(0) + be16(1) + be16(0) + be16(1) + be16(0) + be16(0);
  const int width = kJ2kWidth, height = kJ2kHeight;
  QByteArray raw;
  for (int k = 0; k < 2; ++k)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        raw += char(k == 0 ? (x + y) % 256 : (x * 3) % 256);
  ASSERT_TRUE(WriteWholeFile(path("ga.raw"), raw));
  ASSERT_TRUE(ToolSucceeds(
    kOpjCompress, {"-i", path("ga.raw"), "-o", path("ga.j2k"), "-F", QString("%1,%2,2,8,u").arg(width).arg(height)}));
  const QByteArray bytes =
    jp2File(ReadWholeFile(path("ga.j2k")), quint32(width), quint32(height), 2, jp2Box("cdef", cdef));
  for (const Jpeg2000Banding banding : {Jpeg2000Banding::Never, Jpeg2000Banding::Thinnest}) {
    SCOPED_TRACE(banding == Jpeg2000Banding::Never ? "whole" : "in bands");
    const auto cut = useBanding(banding);
    TpvBitmap b;
    ASSERT_TRUE(b.LoadFromStream(bytes));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const QRgb c = qPremultiply(qRgba((x * 3) % 256, (x * 3) % 256, (x * 3) % 256, (x + y) % 256));
        ASSERT_EQ(pixelAt(b, x, y), (Pixel{qRed(c), qGreen(c), qBlue(c), qAlpha(c)})) << x << "," << y;
      }
  }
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

// ---- PSD transparency and inks -------------------------------------------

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

// 2 x 1 CMYK documents, inks stored inverted (255 is none): black ink darkens
// the other three; a fifth channel is the transparency of a layered document.
TEST(Codec, PsdCmykAppliesBlackAndKeepsTransparency)
{
  const QByteArray planes = QByteArray::fromHex(
    "C8C8"
    "6464"
    "3232"
    "FF80");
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
