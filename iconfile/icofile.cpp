#include "icofile.h"

#include "bytestream.h"
#include "iconpixels.h"
#include "replacefile.h"
#include "tpvbitmap.h"

#include <QBuffer>

#include <cstring>
#include <future>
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
constexpr int maskRowBytes(int Edge)
{
  return (Edge + 31) / 32 * 4;
}

// Information header, colour rows and mask of a bitmap image.
constexpr uint32_t ImageSize(int Edge)
{
  return kInfoHeaderSize + 4u * Edge * Edge + uint32_t(maskRowBytes(Edge)) * Edge;
}

void WriteDirectoryEntry(ByteWriter& Out, int Edge, uint32_t Size, uint32_t Offset)
{
  const uint8_t edgeByte = uint8_t(Edge == 256 ? 0 : Edge);  // 0 stands for 256
  Out.U8(edgeByte);                                          // width
  Out.U8(edgeByte);                                          // height
  Out.U8(0);                                                 // no palette
  Out.U8(0);                                                 // reserved
  Out.U16LE(1);                                              // colour planes
  Out.U16LE(kBitsPerPixel);
  Out.U32LE(Size);
  Out.U32LE(Offset);
}

// The pixel with its bytes 0 and 2 (in memory order) exchanged.
uint32_t SwapRedBlue(uint32_t Pixel)
{
  uint8_t bytes[4];
  std::memcpy(bytes, &Pixel, 4);
  std::swap(bytes[0], bytes[2]);
  std::memcpy(&Pixel, bytes, 4);
  return Pixel;
}

// Applies SwapRedBlue to each of Count pixels of Row in place, then appends
// the Count * 4 bytes to Stream.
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

// The 40-byte information header, the colour rows bottom row first, then the
// AND mask (bit 1 where alpha is 0), also bottom row first.
void WriteBitmapImage(QByteArray& Stream, const TpvBitmap& Source, int Edge)
{
  ByteWriter out(Stream);
  out.U32LE(kInfoHeaderSize);
  out.U32LE(uint32_t(Edge));      // width
  out.U32LE(uint32_t(2 * Edge));  // colour rows and mask together
  out.U16LE(1);                   // planes
  out.U16LE(kBitsPerPixel);
  out.U32LE(0);                 // no compression
  out.U32LE(4u * Edge * Edge);  // the colour rows alone
  out.U32LE(0);                 // horizontal resolution
  out.U32LE(0);                 // vertical resolution
  out.U32LE(0);                 // colours used
  out.U32LE(0);                 // important colours

  std::vector<uint8_t> pixels = ElementPixels(Source, Edge);
  const int rowBytes = 4 * Edge;
  for (int y = Edge - 1; y >= 0; --y)
    WriteSwappedRow(Stream, pixels.data() + y * rowBytes, Edge);

  const int maskBytes = maskRowBytes(Edge);
  std::vector<char> maskRow(maskBytes);
  for (int y = Edge - 1; y >= 0; --y) {
    std::fill(maskRow.begin(), maskRow.end(), 0);
    const uint8_t* row = pixels.data() + y * rowBytes;
    for (int x = 0; x < Edge; ++x)
      if (row[4 * x + 3] == 0)
        maskRow[x / 8] |= char(0x80 >> (x % 8));
    out.Bytes(QByteArrayView(maskRow.data(), maskBytes));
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

void WriteIcoFile(const TpvBitmap& b16, const TpvBitmap& b32, const TpvBitmap& b48, const TpvBitmap& b64,
                  const TpvBitmap& b128, const TpvBitmap& b256, const QString& fileName)
{
  const TpvBitmap* beforePng[] = {&b32, &b48, &b64, &b128};
  // The PNG costs the most: it is encoded alongside the bitmap images.
  std::future<QByteArray> encoding = std::async(std::launch::async, [&b256] { return EncodePng(b256); });
  QByteArray images;
  for (int i = 0; i < 4; ++i)
    WriteBitmapImage(images, *beforePng[i], kEdgesBeforePng[i]);
  QByteArray last;
  WriteBitmapImage(last, b16, kEdgeAfterPng);
  const QByteArray png = encoding.get();

  QByteArray file;
  file.reserve(kFirstImageOffset + images.size() + png.size() + last.size());
  ByteWriter out(file);
  out.U16LE(0);  // reserved
  out.U16LE(1);  // resource type: icon
  out.U16LE(kImageCount);

  uint32_t offset = kFirstImageOffset;
  for (int edge : kEdgesBeforePng) {
    WriteDirectoryEntry(out, edge, ImageSize(edge), offset);
    offset += ImageSize(edge);
  }
  WriteDirectoryEntry(out, kPngEdge, uint32_t(png.size()), offset);
  offset += uint32_t(png.size());
  WriteDirectoryEntry(out, kEdgeAfterPng, ImageSize(kEdgeAfterPng), offset);

  out.Bytes(images).Bytes(png).Bytes(last);
  ReplaceFile(fileName, file);
}
