#include "icofile.h"

#include "iconpixels.h"
#include "replacefile.h"
#include "tpvbitmap.h"

#include <QBuffer>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

constexpr int kImageCount = 6;
constexpr int kDirectoryHeaderSize = 6;
constexpr int kDirectoryEntrySize = 16;
constexpr int kFirstImageOffset = kDirectoryHeaderSize + kImageCount * kDirectoryEntrySize;  // 102
constexpr int kInfoHeaderSize = 40;
constexpr int kBitsPerPixel = 32;
constexpr int kPngEdge = 256;
// The bitmap images in the order they are stored; the PNG comes between the
// 128- and the 16-pixel image.
constexpr int kEdgesBeforePng[] = {32, 48, 64, 128};
constexpr int kEdgeAfterPng = 16;

// Bytes of one mask row: one bit a pixel, padded to whole 32-bit words.
constexpr int MaskRowBytes(int Edge)
{
  return (Edge + 31) / 32 * 4;
}

// Information header, colour rows and mask of a bitmap image.
constexpr uint32_t ImageSize(int Edge)
{
  return kInfoHeaderSize + 4u * Edge * Edge + uint32_t(MaskRowBytes(Edge)) * Edge;
}

void WriteWord(QByteArray& Stream, uint16_t Value)
{
  const uint16_t le = LEWord(Value);
  Stream.append(reinterpret_cast<const char*>(&le), 2);
}

void WriteLong(QByteArray& Stream, uint32_t Value)
{
  const uint32_t le = LELong(Value);
  Stream.append(reinterpret_cast<const char*>(&le), 4);
}

void WriteDirectoryEntry(QByteArray& Stream, int Edge, uint32_t Size, uint32_t Offset)
{
  const char edgeByte = char(Edge == 256 ? 0 : Edge);  // 0 stands for 256
  Stream.append(edgeByte);  // width
  Stream.append(edgeByte);  // height
  Stream.append(char(0));   // no palette
  Stream.append(char(0));   // reserved
  WriteWord(Stream, 1);     // colour planes
  WriteWord(Stream, kBitsPerPixel);
  WriteLong(Stream, Size);
  WriteLong(Stream, Offset);
}

// The 40-byte information header, the colour rows bottom row first, then the
// AND mask (bit 1 where alpha is 0), also bottom row first.
void WriteBitmapImage(QByteArray& Stream, const TpvBitmap& Source, int Edge)
{
  WriteLong(Stream, kInfoHeaderSize);
  WriteLong(Stream, uint32_t(Edge));      // width
  WriteLong(Stream, uint32_t(2 * Edge));  // colour rows and mask together
  WriteWord(Stream, 1);                   // planes
  WriteWord(Stream, kBitsPerPixel);
  WriteLong(Stream, 0);                   // no compression
  WriteLong(Stream, 4u * Edge * Edge);    // the colour rows alone
  WriteLong(Stream, 0);                   // horizontal resolution
  WriteLong(Stream, 0);                   // vertical resolution
  WriteLong(Stream, 0);                   // colours used
  WriteLong(Stream, 0);                   // important colours

  std::vector<uint8_t> pixels = ElementPixels(Source, Edge);
  const int rowBytes = 4 * Edge;
  for (int y = Edge - 1; y >= 0; --y)
    WriteSwappedRow(Stream, pixels.data() + y * rowBytes, Edge);

  const int maskRowBytes = MaskRowBytes(Edge);
  std::vector<char> maskRow(maskRowBytes);
  for (int y = Edge - 1; y >= 0; --y) {
    std::fill(maskRow.begin(), maskRow.end(), 0);
    const uint8_t* row = pixels.data() + y * rowBytes;
    for (int x = 0; x < Edge; ++x)
      if (row[4 * x + 3] == 0)
        maskRow[x / 8] |= char(0x80 >> (x % 8));
    Stream.append(maskRow.data(), maskRowBytes);
  }
}

// The 256-pixel image as the picture codec writes PNG; empty when it fails.
QByteArray EncodePng(const TpvBitmap& Source)
{
  TpvBitmap image;
  DrawElementBitmap(Source, kPngEdge, image);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (!image.SaveToStream(buffer, "png"))
    return {};
  return buffer.data();
}

}  // namespace

uint16_t LEWord(uint16_t Value)
{
  return qToLittleEndian(Value);
}

uint32_t LELong(uint32_t Value)
{
  return qToLittleEndian(Value);
}

uint32_t SwapRedBlue(uint32_t Pixel)
{
  uint8_t bytes[4];
  std::memcpy(bytes, &Pixel, 4);
  std::swap(bytes[0], bytes[2]);
  std::memcpy(&Pixel, bytes, 4);
  return Pixel;
}

void WriteSwappedRow(QByteArray& Stream, uint8_t* Row, int Count)
{
  for (int x = 0; x < Count; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, Row + 4 * x, 4);
    pixel = SwapRedBlue(pixel);
    std::memcpy(Row + 4 * x, &pixel, 4);
  }
  Stream.append(reinterpret_cast<const char*>(Row), 4 * Count);
}

void WriteIcoFile(const TpvBitmap& b16, const TpvBitmap& b32, const TpvBitmap& b48,
                  const TpvBitmap& b64, const TpvBitmap& b128, const TpvBitmap& b256,
                  const QString& fileName)
{
  const TpvBitmap* beforePng[] = {&b32, &b48, &b64, &b128};
  const QByteArray png = EncodePng(b256);

  QByteArray file;
  file.reserve(kFirstImageOffset + png.size() + ImageSize(kEdgeAfterPng) +
               ImageSize(32) + ImageSize(48) + ImageSize(64) + ImageSize(128));
  WriteWord(file, 0);  // reserved
  WriteWord(file, 1);  // resource type: icon
  WriteWord(file, kImageCount);

  uint32_t offset = kFirstImageOffset;
  for (int edge : kEdgesBeforePng) {
    WriteDirectoryEntry(file, edge, ImageSize(edge), offset);
    offset += ImageSize(edge);
  }
  WriteDirectoryEntry(file, kPngEdge, uint32_t(png.size()), offset);
  offset += uint32_t(png.size());
  WriteDirectoryEntry(file, kEdgeAfterPng, ImageSize(kEdgeAfterPng), offset);

  for (int i = 0; i < 4; ++i)
    WriteBitmapImage(file, *beforePng[i], kEdgesBeforePng[i]);
  file.append(png);
  WriteBitmapImage(file, b16, kEdgeAfterPng);
  ReplaceFile(fileName, file);
}
