#include "jpeg2000.h"

#include "bytestream.h"
#include "iconpixels.h"
#include "jpeg2000encoder.h"
#include "tpvbitmap.h"

#include <vector>

namespace {

constexpr int kComponents = 4;
constexpr int kPrecision = 8;
constexpr int kResolutions = 6;
constexpr int kIcnsEdge = 256;
// Byte of a bitmap pixel (R, G, B, A) that each component takes: B, G, R, A.
constexpr int kComponentByte[kComponents] = {2, 1, 0, 3};

constexpr uint32_t kBoxHeaderSize = 8;
constexpr uint32_t kImageHeaderBoxSize = kBoxHeaderSize + 14;
constexpr uint32_t kColourBoxSize = kBoxHeaderSize + 7;
constexpr uint32_t kChannelBoxSize = kBoxHeaderSize + 2 + kComponents * 6;
constexpr uint32_t kHeaderBoxSize = kBoxHeaderSize + kImageHeaderBoxSize + kColourBoxSize + kChannelBoxSize;
constexpr uint32_t kEnumeratedSRGB = 16;

// The bare J2K codestream of Bitmap into Codestream; false on failure.
bool EncodeCodestream(const TpvBitmap& Bitmap, QByteArray& Codestream)
{
  const std::vector<uint8_t> straight = StraightPixels(Bitmap);
  const Jpeg2000Pixels pixels{straight.data(), Bitmap.Width(), Bitmap.Height(), qsizetype(Bitmap.Width()) * 4,
                              kComponentByte};
  // The four components coded independently on the calling thread: at 256
  // pixels worker threads cost more than they gain (measured with 1, 2 and
  // 4), and the icon writers already encode this element beside the other
  // sizes.
  const Jpeg2000Coding coding{
    .jp2File = false, .resolutions = kResolutions, .colourTransform = false, .lastIsOpacity = false, .threads = 1};
  return EncodeLosslessJpeg2000(pixels, coding, Codestream);
}

// The header of a box of Length bytes, itself included.
void WriteBoxHeader(ByteWriter& Out, uint32_t Length, const char* Type)
{
  Out.U32BE(Length).Bytes(QByteArrayView(Type, 4));
}

}  // namespace

TChannelDescription ChannelAssociation(int Component)
{
  if (Component == kComponents - 1)
    return {1, 0};
  return {0, uint16_t(3 - Component)};
}

bool EncodeJpeg2000(const TpvBitmap& Bitmap, QByteArray& Stream)
{
  QByteArray codestream;
  if (!EncodeCodestream(Bitmap, codestream))
    return false;

  ByteWriter out(Stream);
  // Signature and file type.
  WriteBoxHeader(out, kBoxHeaderSize + 4, "jP  ");
  out.Bytes(QByteArrayView("\x0D\x0A\x87\x0A", 4));
  WriteBoxHeader(out, kBoxHeaderSize + 12, "ftyp");
  out
    .Bytes("jp2 ")   // brand
    .U32BE(0)        // minor version
    .Bytes("jp2 ");  // the one compatible brand

  WriteBoxHeader(out, kHeaderBoxSize, "jp2h");
  WriteBoxHeader(out, kImageHeaderBoxSize, "ihdr");
  out.U32BE(uint32_t(Bitmap.Height()))
    .U32BE(uint32_t(Bitmap.Width()))
    .U16BE(kComponents)
    .U8(kPrecision - 1)  // bits per component less one; top bit 0: unsigned
    .U8(7)               // compression type: JPEG 2000
    .U8(0)               // the colour space is known
    .U8(0);              // no intellectual property box

  WriteBoxHeader(out, kColourBoxSize, "colr");
  out
    .U8(1)  // method: enumerated colour space
    .U8(0)  // precedence
    .U8(0)  // approximation
    .U32BE(kEnumeratedSRGB);

  WriteBoxHeader(out, kChannelBoxSize, "cdef");
  out.U16BE(kComponents);
  for (int c = 0; c < kComponents; ++c) {
    const TChannelDescription channel = ChannelAssociation(c);
    out.U16BE(uint16_t(c)).U16BE(channel.Type).U16BE(channel.Association);
  }

  WriteBoxHeader(out, kBoxHeaderSize + uint32_t(codestream.size()), "jp2c");
  out.Bytes(codestream);
  return true;
}

QByteArray Jpeg2000Element(const TpvBitmap& Image)
{
  QByteArray jp2;
  EncodeJpeg2000(Image, jp2);  // a failed encoding leaves the element its header alone
  QByteArray element;
  element.reserve(8 + jp2.size());
  ByteWriter(element).Bytes("ic08").U32BE(uint32_t(8 + jp2.size())).Bytes(jp2);
  return element;
}

QByteArray EncodeIcns256(const TpvBitmap& Bitmap)
{
  TpvBitmap image;
  DrawElementBitmap(Bitmap, kIcnsEdge, image);
  return Jpeg2000Element(image);
}
