// The picture codec against hostile input: headers that lie about sizes,
// lengths past the end, damaged data, and the allocation cap every reader holds.
#include "allocationlimit.h"
#include "codectest.h"

#include <functional>

namespace {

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

// A 64 x 64 picture of varied pixels in the given format, for damaging.
QByteArray samplePicture(const char* format)
{
  TpvBitmap b;
  b.SetSize(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = b.Scanline(y) + 4 * x;
      p[0] = uint8_t(x * 4), p[1] = uint8_t((x * y) % 251), p[2] = uint8_t(y * 4), p[3] = 255;
    }
  return encodedAs(b, format);
}

// The JPEG sample with its frame header saying width x height.
QByteArray jpegSaying(quint16 width, quint16 height)
{
  QByteArray jpeg = samplePicture("jpg");
  const qsizetype frame = jpeg.indexOf("\xFF\xC0");
  if (frame < 0)
    return {};
  qToBigEndian(height, jpeg.data() + frame + 5);
  qToBigEndian(width, jpeg.data() + frame + 7);
  return jpeg;
}

// The PNG sample with one byte of its image data changed (its checksum no
// longer matches), or cut in the middle of the image data.
QByteArray pngDamaged(bool cut)
{
  QByteArray png = samplePicture("png");
  const qsizetype data = png.indexOf("IDAT") + 4;
  const qsizetype size = qFromBigEndian<quint32>(png.constData() + data - 8);
  if (cut)
    return png.left(data + size / 2);
  png[data + size / 2] = char(png[data + size / 2] ^ 0x40);
  return png;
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
  const QByteArray cod = QByteArray::fromHex(
    "FF52000C000000010005040400"
    "01");
  const QByteArray qcd = QByteArray::fromHex("FF5C001340") + QByteArray(16, char(0x48));
  return siz + cod + qcd + tileParts + QByteArray::fromHex("FFD9");
}

// A tile-part of tile 0 whose header sets 4 x 4 code-blocks, then 64 bytes.
QByteArray tinyCodeBlocksTilePart()
{
  const QByteArray cod = QByteArray::fromHex(
    "FF52000C000000010005000000"
    "01");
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
  {"png_cut_in_image_data", [] { return pngDamaged(true); }},
  {"png_image_data_garbled", [] { return pngDamaged(false); }},
  {"png_lying_size",
   [] {
     // 4000 x 4000 declared, one row of data.
     return QByteArray("\x89PNG\r\n\x1A\n", 8) +
            pngChunk("IHDR", be32(4000) + be32(4000) + QByteArray::fromHex("0802000000")) +
            pngChunk("IDAT",
                     QByteArray::fromHex("78DAEDC13101000000C2A0F54F6D0D0FA00000000000000000000000E0C0002EE10001")) +
            pngChunk("IEND", {});
   }},
  {"jpeg_huge_dimensions", [] { return jpegSaying(60000, 60000); }},
  {"jpeg_zero_width", [] { return jpegSaying(0, 64); }},
  {"jpeg_cut_in_header", [] { return samplePicture("jpg").left(300); }},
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
  const QByteArray png = encodedAs(big, "png"), jp2 = encodedAs(big, "jp2"), jpeg = encodedAs(big, "jpg");
  const QByteArray psd =
    psdHeader(1024, 1024, 3, 8, 3) + QByteArray(12, 0) + QByteArray(2, 0) + QByteArray(3 * 1024 * 1024, char(0x80));

  allocationlimit::SetMegabytes(2);  // below the 4 MB each picture needs
  for (const QByteArray& bytes : {png, jp2, psd, jpeg}) {
    TpvBitmap b;
    makeSentinel(b);
    EXPECT_FALSE(b.LoadFromStream(bytes));
    expectSentinel(b);
  }
  allocationlimit::SetMegabytes(allocationlimit::kDefaultMegabytes);
  for (const QByteArray& bytes : {png, jp2, psd, jpeg}) {
    TpvBitmap b;
    EXPECT_TRUE(b.LoadFromStream(bytes));
    EXPECT_EQ(b.Width(), 1024);
  }
}

}  // namespace
