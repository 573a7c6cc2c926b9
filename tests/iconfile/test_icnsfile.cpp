/*
 * Tests the .icns writer: the plane run-length coder against a table of packet cases and against
 * random planes, the per-size encoders on transparent and solid bitmaps, and whole written files
 * split into elements or extracted with icns2png. DecodePlane undoes the coder by its packet
 * rules. DecodeSize and SplitIcns build on it so that decoded pixels can be compared with
 * ExpectedStraight of each source bitmap.
 */
#include <gtest/gtest.h>

#include "icnsfile.h"
#include "testsupport.h"
#include "tpvbitmap.h"

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cstring>
#include <functional>
#include <random>

namespace {

// The edges of the four sizes stored as coded planes with masks, in element order.
constexpr int kEdges[] = {16, 32, 48, 128};

// A coded plane turned back into plane bytes by the packet rules. Stops after
// Count bytes; Used is how many coded bytes that took, or -1 when the data is
// cut short or a packet overshoots Count.
Bytes DecodePlane(const uint8_t* data, size_t size, size_t count, long& used)
{
  Bytes plane;
  size_t at = 0;
  // A header below 128 is a literal of header + 1 bytes. From 128 up it repeats the next byte
  // header − 125 times, so 0x80 gives a run of 3 and 0xFF a run of 130.
  while (plane.size() < count) {
    if (at >= size)
      return used = -1, plane;
    const int header = data[at++];
    if (header < 128) {
      if (at + header + 1 > size)
        return used = -1, plane;
      plane.insert(plane.end(), data + at, data + at + header + 1);
      at += header + 1;
    } else {
      if (at >= size)
        return used = -1, plane;
      plane.insert(plane.end(), header - 125, data[at++]);
    }
  }
  // A last run can overshoot count, which leaves the plane longer than count, and then used is −1.
  used = plane.size() == count ? long(at) : -1;
  return plane;
}

Bytes Code(const Bytes& plane)
{
  // The buffer is sized by the coder's own bound, and packed receives the coded length.
  Bytes coded(IcnsRLEBound(int(plane.size())));
  int packed = -1;
  EncodeIcnsRLE(plane.data(), coded.data(), int(plane.size()), packed);
  coded.resize(packed);
  return coded;
}

Bytes Repeat(uint8_t value, int count)
{
  return Bytes(count, value);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Sequence(int first, int last)
{
  Bytes bytes;
  for (int v = first; v <= last; ++v)
    bytes.push_back(uint8_t(v));
  return bytes;
}

struct Element {
  QByteArray Type;
  QByteArray Data;
};

// Splits an .icns file into its elements, checking every length field.
std::vector<Element> SplitIcns(const QByteArray& file)
{
  std::vector<Element> elements;
  EXPECT_EQ(file.left(4), "icns");
  EXPECT_EQ(BigEndian32(file, 4), uint32_t(file.size()));
  qsizetype at = 8;
  // An element is a 4-byte type and a 4-byte big-endian length that includes those 8 bytes. A
  // length below 8 would stop the walk from advancing, and one past the end would read outside the
  // file, so either case fails and stops.
  while (at + 8 <= file.size()) {
    const uint32_t length = BigEndian32(file, at + 4);
    if (length < 8 || at + length > file.size()) {
      ADD_FAILURE() << "element length " << length << " at " << at;
      break;
    }
    elements.push_back({file.mid(at, 4), file.mid(at + 8, length - 8)});
    at += length;
  }
  // Every byte after the 8-byte file header must belong to some element.
  EXPECT_EQ(at, file.size());
  return elements;
}

// The straight R, G, B, A pixels of a colour element and its mask.
Bytes DecodeSize(const QByteArray& colour, const QByteArray& mask, int edge, bool zeroPrefix)
{
  const size_t count = size_t(edge) * edge;
  const auto* data = reinterpret_cast<const uint8_t*>(colour.constData());
  // The it32 data starts with four zero bytes before its planes.
  size_t at = zeroPrefix ? 4 : 0;
  Bytes planes[3];
  for (Bytes& plane : planes) {
    long used = 0;
    plane = DecodePlane(data + at, colour.size() - at, count, used);
    // A cut or overshooting plane makes the result empty, so the pixel comparison fails.
    if (used < 0)
      return {};
    at += used;
  }
  EXPECT_EQ(at, size_t(colour.size())) << "bytes after the blue plane";
  EXPECT_EQ(size_t(mask.size()), count);
  Bytes pixels;
  for (size_t i = 0; i < count; ++i)
    pixels.insert(pixels.end(), {planes[0][i], planes[1][i], planes[2][i], uint8_t(mask.at(i))});
  return pixels;
}

struct IconBitmaps {
  std::unique_ptr<TpvBitmap> b16, b32, b48, b128, b256;
  // Index 0 to 4 follows 16, 32, 48, 128, 256, so the first four match kEdges.
  const TpvBitmap& At(int index) const
  {
    const std::unique_ptr<TpvBitmap>* all[] = {&b16, &b32, &b48, &b128, &b256};
    return **all[index];
  }
};

IconBitmaps RandomIcon(uint32_t variant)
{
  // Each size takes the next variant after the one given.
  return {RandomBitmap(16, 16, variant), RandomBitmap(32, 32, variant + 1), RandomBitmap(48, 48, variant + 2),
          RandomBitmap(128, 128, variant + 3), RandomBitmap(256, 256, variant + 4)};
}

QByteArray WriteAndRead(const IconBitmaps& icon, const QString& path)
{
  WriteIcnsFile(*icon.b16, *icon.b32, *icon.b48, *icon.b128, *icon.b256, path);
  return ReadWholeFile(path);
}

}  // namespace

TEST(EncodeIcnsRLE, CodesEveryCaseOfTheCoderTable)
{
  const struct {
    const char* name;
    Bytes plane;
    Bytes coded;
  } cases[] = {
    {"literal cut one short before a run", Hex("0A 14 1E 1E 1E 1E"), Hex("00 0A 00 14 81 1E")},
    {"one byte then a run", Hex("0A 1E 1E 1E 1E"), Hex("00 0A 81 1E")},
    {"three equal inside a literal stay literal", Hex("0A 14 1E 1E 1E"), Hex("03 0A 14 1E 1E 00 1E")},
    {"pairs stay literal", Hex("0A 0A 14 14 14"), Hex("03 0A 0A 14 14 00 14")},
    {"plane ends in a one-byte literal", Hex("0A 14 1E"), Hex("01 0A 14 00 1E")},
    {"run between literals", Hex("0A 14 0A 0A 0A 0A 14"), Hex("00 0A 00 14 81 0A 00 14")},
    {"three equal at a packet start", Hex("0A 0A 0A"), Hex("80 0A")},
    {"two equal", Hex("0A 0A"), Hex("00 0A 00 0A")},
    {"one byte", Hex("0A"), Hex("00 0A")},
    {"131 equal", Repeat(0x0A, 131), Hex("FF 0A 00 0A")},
    {"133 equal", Repeat(0x0A, 133), Hex("FF 0A 80 0A")},
    {"200 different", Sequence(1, 200),
     Concat({Hex("7F"), Sequence(1, 128), Hex("46"), Sequence(129, 199), Hex("00 C8")})},
    {"256 zero bytes", Repeat(0, 256), Hex("FF 00 FB 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Traced with the decoder, "131 equal" is a run of 130 from 0xFF plus a one-byte literal from
    // 00, and "256 zero bytes" is 130 plus 0xFB − 125 = 126.
    EXPECT_EQ(Code(c.plane), c.coded);
  }
}

TEST(EncodeIcnsRLE, RandomPlanesDecodeBackWithinTheBound)
{
  std::mt19937 random(7);
  const int sizes[] = {1, 2, 3, 4, 5, 127, 128, 129, 130, 131, 132, 133, 134, 256, 1024, 2304, 16384};
  for (int size : sizes) {
    for (int runChance = 0; runChance <= 8; runChance += 2) {  // in eighths
      SCOPED_TRACE(testing::Message() << size << " bytes, run chance " << runChance << "/8");
      Bytes plane(size);
      for (int i = 0; i < size; ++i)
        plane[i] = i > 0 && int(random() % 8) < runChance ? plane[i - 1] : uint8_t(random() % 4);
      const Bytes coded = Code(plane);
      long used = 0;
      EXPECT_EQ(DecodePlane(coded.data(), coded.size(), plane.size(), used), plane);
      // The decoder must use up every coded byte, no fewer and no more.
      EXPECT_EQ(used, long(coded.size()));
      // For 256 bytes the bound is 256 + (255 + 127) / 128 + 1 = 259.
      EXPECT_LE(coded.size(), size_t(size + (size - 1 + 127) / 128 + 1));
    }
  }
}

TEST(EncodeIcnsRLE, PlaneWithoutEqualNeighboursReachesTheBound)
{
  for (int size : {16 * 16, 32 * 32, 48 * 48, 128 * 128}) {
    Bytes plane(size);
    // Alternating 0 and 1 leaves no equal neighbours, so no run can form and the coded size must
    // reach the bound exactly.
    for (int i = 0; i < size; ++i)
      plane[i] = uint8_t(i % 2);
    EXPECT_EQ(Code(plane).size(), size_t(size + (size - 1 + 127) / 128 + 1)) << size;
  }
}

TEST(EncodeIcnsSizes, FullyTransparentIconCodesEachPlaneToRuns)
{
  const struct {
    std::function<QByteArray(const TpvBitmap&)> encode;
    int edge;
    const char* colourType;
    const char* maskType;
    int prefix;
    int colourLength;
    int planeLength;
    uint8_t lastRun;
  } cases[] = {
    {EncodeIcns16, 16, "is32", "s8mk", 0, 20, 4, 0xFB},
    {EncodeIcns32, 32, "il32", "l8mk", 0, 56, 16, 0xEF},
    {EncodeIcns48, 48, "ih32", "h8mk", 0, 116, 36, 0xDB},
    {EncodeIcns128, 128, "it32", "t8mk", 4, 774, 254, 0x81},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edge);
    // The expected all-zero planes and mask rely on a bitmap built without set pixels being all
    // zero.
    const TpvBitmap transparent(c.edge, c.edge);
    const QByteArray stream = c.encode(transparent);
    // The mask element is an 8-byte header plus one byte for each pixel.
    const int maskLength = 8 + c.edge * c.edge;
    ASSERT_EQ(stream.size(), c.colourLength + maskLength);
    EXPECT_EQ(stream.left(4), c.colourType);
    EXPECT_EQ(BigEndian32(stream, 4), uint32_t(c.colourLength));
    EXPECT_EQ(stream.mid(8, c.prefix), QByteArray(c.prefix, 0));
    // Runs of 130 zero bytes, then the rest in one run.
    QByteArray plane;
    // For edge 32 a plane has 1024 bytes: seven runs of 130 make 910, and 0xEF − 125 = 114
    // completes it in 16 coded bytes. For 128, 126 runs and then 0x81 for the last 4 make 16384.
    for (int i = 0; i < c.planeLength / 2 - 1; ++i)
      plane.append("\xFF\x00", 2);
    plane.append(char(c.lastRun)).append('\0');
    // The red, green and blue planes code the same.
    EXPECT_EQ(stream.mid(8 + c.prefix, c.colourLength - 8 - c.prefix), plane + plane + plane);
    EXPECT_EQ(stream.mid(c.colourLength, 4), c.maskType);
    EXPECT_EQ(BigEndian32(stream, c.colourLength + 4), uint32_t(maskLength));
    EXPECT_EQ(stream.mid(c.colourLength + 8), QByteArray(c.edge * c.edge, 0));
  }
}

TEST(EncodeIcnsSizes, WritesStraightColour)
{
  const struct {
    uint8_t held[4];
    uint8_t written[4];
  } cases[] = {
    {{100, 50, 25, 128}, {199, 100, 50, 128}},  // 199.2, 99.6, 49.8
    {{200, 9, 0, 100}, {255, 23, 0, 100}},      // capped; 22.95
    {{1, 0, 0, 1}, {255, 0, 0, 1}},
    {{10, 20, 30, 255}, {10, 20, 30, 255}},  // opaque: as held
    {{0, 0, 0, 0}, {0, 0, 0, 0}},            // transparent: as held
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.held[0]) << "," << int(c.held[1]) << "," << int(c.held[2]) << ","
                                    << int(c.held[3]));
    const QByteArray stream = EncodeIcns16(*SolidBitmap(16, 16, c.held));
    // One colour: every plane is a run of 130 and a run of 126.
    QByteArray planes;
    for (int channel = 0; channel < 3; ++channel)
      planes.append(char(0xFF)).append(char(c.written[channel])).append(char(0xFB)).append(char(c.written[channel]));
    // The three 4-byte planes follow the 8-byte element header, and the mask starts at 28, after
    // its own 8-byte header.
    EXPECT_EQ(stream.mid(8, 12), planes);
    EXPECT_EQ(stream.mid(28), QByteArray(256, char(c.written[3])));
  }
}

TEST(WriteIcnsFile, ElementsLengthsAndPixelsAsWritten)
{
  QTemporaryDir dir;
  const IconBitmaps icon = RandomIcon(11);
  const QByteArray file = WriteAndRead(icon, dir.filePath("icon.icns"));
  const std::vector<Element> elements = SplitIcns(file);
  const char* types[] = {"is32", "s8mk", "il32", "l8mk", "ih32", "h8mk", "it32", "t8mk", "ic08"};
  // There are colour and mask elements for the four coded sizes, then one element for the 256
  // image.
  ASSERT_EQ(elements.size(), 9u);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(elements[i].Type, types[i]);

  EXPECT_EQ(elements[6].Data.left(4), QByteArray(4, 0)) << "it32 starts with four zero bytes";
  qsizetype planes = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kEdges[i]);
    const bool it32 = i == 3;
    // Coded plane bytes are summed, without the it32 prefix, for the size check below.
    planes += elements[2 * i].Data.size() - (it32 ? 4 : 0);
    // Rows from the top, planes in the order red, green, blue.
    EXPECT_EQ(DecodeSize(elements[2 * i].Data, elements[2 * i + 1].Data, kEdges[i], it32),
              ExpectedStraight(icon.At(i)));
  }
  const qsizetype jp2 = elements[8].Data.size();
  EXPECT_GT(jp2, 119);
  // 20052 is the fixed part: an 8-byte file header, nine 8-byte element headers, the 4-byte it32
  // prefix and 256 + 1024 + 2304 + 16384 = 19968 mask bytes, so 8 + 72 + 4 + 19968.
  EXPECT_EQ(file.size(), 20052 + planes + jp2);
}

TEST(WriteIcnsFile, IcnsToolsExtractEveryElementAsWritten)
{
  QTemporaryDir dir;
  const IconBitmaps icon = RandomIcon(23);
  WriteAndRead(icon, dir.filePath("icon.icns"));
  // With -x, icns2png writes each image beside the file as icon_EDGExEDGEx32.png, and the loop
  // reads those files.
  const ToolResult result = RunTool("/usr/bin/icns2png", {"-x", "-o", dir.path(), dir.filePath("icon.icns")});
  ASSERT_EQ(result.ExitCode, 0) << result.Out.constData() << result.Err.constData();
  const int edges[] = {16, 32, 48, 128, 256};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(edges[i]);
    int width = 0, height = 0;
    const Bytes decoded =
      StraightPixelsOfFile(dir.filePath(QString("icon_%1x%1x32.png").arg(edges[i])), &width, &height);
    EXPECT_EQ(width, edges[i]);
    EXPECT_EQ(height, edges[i]);
    // All five sizes are compared, 256 included.
    EXPECT_EQ(decoded, ExpectedStraight(icon.At(i)));
  }
}
