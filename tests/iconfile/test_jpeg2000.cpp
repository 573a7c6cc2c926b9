#include <gtest/gtest.h>

#include "jpeg2000.h"
#include "testsupport.h"
#include "tpvbitmap.h"

#include <QTemporaryDir>

#include <map>

namespace {

// The JP2 boxes before the codestream of a 256 x 256 image; bytes 111 to 114
// (the codestream box's length) are filled in per file.
const Bytes kFixedBoxes = Hex(
  "00 00 00 0C 6A 50 20 20 0D 0A 87 0A"                                 // signature
  " 00 00 00 14 66 74 79 70 6A 70 32 20 00 00 00 00 6A 70 32 20"        // file type
  " 00 00 00 4F 6A 70 32 68"                                            // header box
  " 00 00 00 16 69 68 64 72 00 00 01 00 00 00 01 00 00 04 07 07 00 00"  // image header
  " 00 00 00 0F 63 6F 6C 72 01 00 00 00 00 00 10"                       // colour: sRGB
  " 00 00 00 22 63 64 65 66 00 04"                                      // channel definition
  " 00 00 00 00 00 03 00 01 00 00 00 02 00 02 00 00 00 01 00 03 00 01 00 00"
  " 00 00 00 00 6A 70 32 63");  // codestream box
constexpr int kBoxesSize = 119;
constexpr int kCodestreamLengthAt = 111;

QByteArray JP2Of(const QByteArray& element)
{
  return element.mid(8);
}

QByteArray CodestreamOf(const QByteArray& element)
{
  return element.mid(8 + kBoxesSize);
}

// The marker segments of a codestream's main header, by marker code.
std::map<uint16_t, QByteArray> MainHeader(const QByteArray& codestream)
{
  std::map<uint16_t, QByteArray> segments;
  EXPECT_EQ(BigEndian16(codestream, 0), 0xFF4F) << "SOC";
  qsizetype at = 2;
  while (at + 4 <= codestream.size()) {
    const uint16_t marker = BigEndian16(codestream, at);
    if (marker == 0xFF90)  // first tile-part: the main header ends
      break;
    const uint16_t length = BigEndian16(codestream, at + 2);
    segments[marker] = codestream.mid(at + 4, length - 2);
    at += 2 + length;
  }
  return segments;
}

// Decodes a file with OpenJPEG's own tool into straight R, G, B, A bytes.
Bytes OpenJpegDecode(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
  WriteWholeFile(dir.filePath(name), data);
  const QString png = dir.filePath(name + ".png");
  const ToolResult result = RunTool("/usr/bin/opj_decompress", {"-i", dir.filePath(name), "-o", png});
  EXPECT_EQ(result.ExitCode, 0) << result.Out.constData() << result.Err.constData();
  return StraightPixelsOfFile(png);
}

Bytes SwapRedAndBlue(Bytes pixels)
{
  for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

}  // namespace

TEST(EncodeIcns256, BoxesBeforeTheCodestreamAreFixed)
{
  const uint8_t transparent[4] = {0, 0, 0, 0};
  for (const auto& bitmap : {SolidBitmap(256, 256, transparent), RandomBitmap(256, 256, 5)}) {
    const QByteArray element = EncodeIcns256(*bitmap);
    ASSERT_GT(element.size(), 8 + kBoxesSize);
    EXPECT_EQ(element.left(4), "ic08");
    EXPECT_EQ(BigEndian32(element, 4), uint32_t(element.size()));
    const QByteArray jp2 = JP2Of(element);
    const qsizetype codestream = jp2.size() - kBoxesSize;
    EXPECT_EQ(BigEndian32(jp2, kCodestreamLengthAt), uint32_t(8 + codestream));
    QByteArray fixed = jp2.left(kBoxesSize);
    fixed.replace(kCodestreamLengthAt, 4, QByteArray(4, 0));
    EXPECT_EQ(Bytes(fixed.begin(), fixed.end()), kFixedBoxes);
    EXPECT_EQ(BigEndian16(jp2, kBoxesSize), 0xFF4F) << "the codestream starts after the boxes";
    EXPECT_EQ(BigEndian16(jp2, jp2.size() - 2), 0xFFD9) << "and ends the element";
  }
}

TEST(EncodeIcns256, CodestreamIsLosslessWithFixedParameters)
{
  const QByteArray codestream = CodestreamOf(EncodeIcns256(*RandomBitmap(256, 256, 9)));
  std::map<uint16_t, QByteArray> header = MainHeader(codestream);

  ASSERT_EQ(header.count(0xFF51), 1u) << "SIZ";
  const QByteArray& siz = header[0xFF51];
  EXPECT_EQ(BigEndian32(siz, 2), 256u);  // image width
  EXPECT_EQ(BigEndian32(siz, 6), 256u);  // image height
  EXPECT_EQ(BigEndian32(siz, 10), 0u);   // image origin
  EXPECT_EQ(BigEndian32(siz, 14), 0u);
  EXPECT_GE(BigEndian32(siz, 18), 256u);  // one tile covers the image
  EXPECT_GE(BigEndian32(siz, 22), 256u);
  ASSERT_EQ(BigEndian16(siz, 34), 4);  // components
  for (int c = 0; c < 4; ++c)          // 8 bits unsigned, no subsampling
    EXPECT_EQ(siz.mid(36 + 3 * c, 3), QByteArray("\x07\x01\x01", 3)) << c;

  ASSERT_EQ(header.count(0xFF52), 1u) << "COD";
  const QByteArray& cod = header[0xFF52];
  EXPECT_EQ(cod.at(0), 0) << "no precincts, SOP or EPH markers";
  EXPECT_EQ(cod.at(1), 0) << "LRCP";
  EXPECT_EQ(BigEndian16(cod, 2), 1) << "one quality layer";
  EXPECT_EQ(cod.at(4), 0) << "no multi-component transform";
  EXPECT_EQ(cod.at(5), 5) << "five decomposition levels";
  EXPECT_EQ(cod.at(6), 4) << "code-blocks 64 wide";
  EXPECT_EQ(cod.at(7), 4) << "code-blocks 64 high";
  EXPECT_EQ(cod.at(8), 0) << "no code-block style options";
  EXPECT_EQ(cod.at(9), 1) << "reversible 5/3 wavelet";

  ASSERT_EQ(header.count(0xFF5C), 1u) << "QCD";
  EXPECT_EQ(header[0xFF5C].at(0) & 0x1F, 0) << "no quantisation";
  EXPECT_EQ(header.count(0xFF5E), 0u) << "no region of interest";
  EXPECT_EQ(header.count(0xFF53), 0u) << "no per-component coding style";
}

TEST(EncodeIcns256, OpenJpegDecodesTheSameFourComponents)
{
  QTemporaryDir dir;
  const auto bitmap = RandomBitmap(256, 256, 13);
  const QByteArray element = EncodeIcns256(*bitmap);
  const Bytes expected = ExpectedStraight(*bitmap);

  // The JP2 file: the channel definition maps the components to R, G, B, A.
  EXPECT_EQ(OpenJpegDecode(dir, "icon.jp2", JP2Of(element)), expected);
  // The bare codestream holds the components as blue, green, red, alpha.
  EXPECT_EQ(OpenJpegDecode(dir, "icon.j2k", CodestreamOf(element)), SwapRedAndBlue(expected));
}

TEST(EncodeIcns256, WritesStraightColourSamples)
{
  QTemporaryDir dir;
  const uint8_t held[4] = {100, 50, 25, 128};
  const Bytes samples = OpenJpegDecode(dir, "pixel.j2k", CodestreamOf(EncodeIcns256(*SolidBitmap(256, 256, held))));
  ASSERT_EQ(samples.size(), 256u * 256 * 4);
  // Components 0 to 3 as decoded without the channel definition: 50, 100, 199, 128.
  EXPECT_EQ(Bytes(samples.begin(), samples.begin() + 4), Hex("32 64 C7 80"));
  EXPECT_EQ(Bytes(samples.end() - 4, samples.end()), Hex("32 64 C7 80"));
}

TEST(EncodeIcns256, StretchesASmallSourceOverTheWholeImage)
{
  QTemporaryDir dir;
  const uint8_t green[4] = {0, 200, 0, 255};
  const Bytes pixels = OpenJpegDecode(dir, "small.jp2", JP2Of(EncodeIcns256(*SolidBitmap(16, 16, green))));
  ASSERT_EQ(pixels.size(), 256u * 256 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4)
    ASSERT_EQ(Bytes(pixels.begin() + i, pixels.begin() + i + 4), Hex("00 C8 00 FF")) << "pixel " << i / 4;
}

TEST(EncodeJpeg2000, FailedEncodingLeavesTheElementItsHeader)
{
  // Six resolution levels need an image of at least 32 x 32 pixels.
  const TpvBitmap tooSmall(16, 16);
  QByteArray stream("before");
  EXPECT_FALSE(EncodeJpeg2000(tooSmall, stream));
  EXPECT_EQ(stream, "before");
  EXPECT_EQ(Jpeg2000Element(tooSmall), QByteArray("\x69\x63\x30\x38\x00\x00\x00\x08", 8));
}
