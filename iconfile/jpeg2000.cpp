#include "jpeg2000.h"

#include "iconpixels.h"
#include "icnsfile.h"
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
  const Jpeg2000Coding coding{.jp2File = false,
                              .resolutions = kResolutions,
                              .colourTransform = false,
                              .lastIsOpacity = false,
                              .threads = 1};
  return EncodeLosslessJpeg2000(pixels, coding, Codestream);
}

void WriteWordBE(QByteArray& Stream, uint16_t Value)
{
  Stream.append(char(Value >> 8));
  Stream.append(char(Value));
}

void WriteBoxHeader(QByteArray& Stream, uint32_t Length, const char* Type)
{
  WriteLongBE(Stream, Length);
  Stream.append(Type, 4);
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

  // Signature and file type.
  WriteBoxHeader(Stream, kBoxHeaderSize + 4, "jP  ");
  Stream.append("\x0D\x0A\x87\x0A", 4);
  WriteBoxHeader(Stream, kBoxHeaderSize + 12, "ftyp");
  Stream.append("jp2 ", 4);  // brand
  WriteLongBE(Stream, 0);    // minor version
  Stream.append("jp2 ", 4);  // the one compatible brand

  WriteBoxHeader(Stream, kHeaderBoxSize, "jp2h");
  WriteBoxHeader(Stream, kImageHeaderBoxSize, "ihdr");
  WriteLongBE(Stream, uint32_t(Bitmap.Height()));
  WriteLongBE(Stream, uint32_t(Bitmap.Width()));
  WriteWordBE(Stream, kComponents);
  Stream.append(char(kPrecision - 1));  // bits per component less one; top bit 0: unsigned
  Stream.append(char(7));               // compression type: JPEG 2000
  Stream.append(char(0));               // the colour space is known
  Stream.append(char(0));               // no intellectual property box

  WriteBoxHeader(Stream, kColourBoxSize, "colr");
  Stream.append(char(1));  // method: enumerated colour space
  Stream.append(char(0));  // precedence
  Stream.append(char(0));  // approximation
  WriteLongBE(Stream, kEnumeratedSRGB);

  WriteBoxHeader(Stream, kChannelBoxSize, "cdef");
  WriteWordBE(Stream, kComponents);
  for (int c = 0; c < kComponents; ++c) {
    const TChannelDescription channel = ChannelAssociation(c);
    WriteWordBE(Stream, uint16_t(c));
    WriteWordBE(Stream, channel.Type);
    WriteWordBE(Stream, channel.Association);
  }

  WriteBoxHeader(Stream, kBoxHeaderSize + uint32_t(codestream.size()), "jp2c");
  Stream.append(codestream);
  return true;
}

QByteArray Jpeg2000Element(const TpvBitmap& Image)
{
  QByteArray jp2;
  EncodeJpeg2000(Image, jp2);  // a failed encoding leaves the element its header alone
  QByteArray element;
  element.reserve(8 + jp2.size());
  element.append("ic08", 4);
  WriteLongBE(element, uint32_t(8 + jp2.size()));
  element.append(jp2);
  return element;
}

QByteArray EncodeIcns256(const TpvBitmap& Bitmap)
{
  TpvBitmap image;
  DrawElementBitmap(Bitmap, kIcnsEdge, image);
  return Jpeg2000Element(image);
}
