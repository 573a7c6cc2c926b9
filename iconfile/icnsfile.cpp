#include "icnsfile.h"

#include "bytestream.h"
#include "iconpixels.h"
#include "jpeg2000.h"
#include "replacefile.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

namespace {

constexpr int kFileHeaderSize = 8;     // "icns" and the file length
constexpr int kElementHeaderSize = 8;  // type code and element length
constexpr int kMinRun = 3;             // shortest run packet
constexpr int kMaxRun = 130;           // longest run packet
constexpr int kMaxLiteral = 128;       // longest literal packet
constexpr int kRunBias = 125;          // run header = run length + kRunBias

// One of the four sizes with run-length coded planes.
struct IcnsSize {
  int Edge;
  const char* ColourType;
  const char* MaskType;
  bool ZeroPrefix;  // "it32" carries four zero bytes before its planes
};

// The value of Width bytes (1 to 4) at Position, most significant first.
uint32_t ReadValue(const uint8_t* Position, int Width)
{
  uint32_t value = 0;
  for (int i = 0; i < Width; ++i)
    value = value << 8 | Position[i];
  return value;
}

// The number of values (Width bytes each) from Position on that equal the
// one at Position, itself included; at most Count, at least 1.
int CountSame(const uint8_t* Position, int Width, int Count)
{
  const uint32_t first = ReadValue(Position, Width);
  int same = 1;
  while (same < Count && ReadValue(Position + same * Width, Width) == first)
    ++same;
  return same;
}

// The length of the literal stretch at Position among Count values: 1 when
// Count is 1; where four equal values first follow one another, one less than
// the number of values before them (-1 when they begin at Position, 0 when
// they begin at the next value); Count - 1 when there are none.
int CountDiffs(const uint8_t* Position, int Width, int Count)
{
  if (Count == 1)
    return 1;
  int equalInRow = 0;
  uint32_t previous = ReadValue(Position, Width);
  for (int i = 1; i < Count; ++i) {
    const uint32_t value = ReadValue(Position + i * Width, Width);
    equalInRow = value == previous ? equalInRow + 1 : 0;
    if (equalInRow == 3)
      return i - 4;
    previous = value;
  }
  return Count - 1;
}

QByteArray EncodeIcnsSize(const TpvBitmap& Bitmap, const IcnsSize& Size)
{
  const int count = Size.Edge * Size.Edge;
  const std::vector<uint8_t> pixels = ElementPixels(Bitmap, Size.Edge);

  // The red, green and blue planes, each coded on its own.
  std::vector<uint8_t> plane(count);
  std::vector<uint8_t> coded[3];
  int packedLength[3];
  for (int channel = 0; channel < 3; ++channel) {
    for (int i = 0; i < count; ++i)
      plane[i] = pixels[4 * i + channel];
    coded[channel].resize(IcnsRLEBound(count));
    EncodeIcnsRLE(plane.data(), coded[channel].data(), count, packedLength[channel]);
  }

  const int prefix = Size.ZeroPrefix ? 4 : 0;
  const int colourLength = kElementHeaderSize + prefix + packedLength[0] + packedLength[1] + packedLength[2];
  const int maskLength = kElementHeaderSize + count;
  QByteArray stream;
  stream.reserve(colourLength + maskLength);
  ByteWriter out(stream);
  out.Bytes(Size.ColourType).U32BE(colourLength);
  if (Size.ZeroPrefix)
    out.U32BE(0);
  for (int channel = 0; channel < 3; ++channel)
    out.Bytes(QByteArrayView(coded[channel].data(), packedLength[channel]));

  out.Bytes(Size.MaskType).U32BE(maskLength);
  for (int i = 0; i < count; ++i)
    stream.append(char(pixels[4 * i + 3]));
  return stream;
}

}  // namespace

QByteArray EncodeIcns16(const TpvBitmap& Bitmap)
{
  return EncodeIcnsSize(Bitmap, {16, "is32", "s8mk", false});
}

QByteArray EncodeIcns32(const TpvBitmap& Bitmap)
{
  return EncodeIcnsSize(Bitmap, {32, "il32", "l8mk", false});
}

QByteArray EncodeIcns48(const TpvBitmap& Bitmap)
{
  return EncodeIcnsSize(Bitmap, {48, "ih32", "h8mk", false});
}

QByteArray EncodeIcns128(const TpvBitmap& Bitmap)
{
  return EncodeIcnsSize(Bitmap, {128, "it32", "t8mk", true});
}

void WriteIcnsFile(const TpvBitmap& b16, const TpvBitmap& b32, const TpvBitmap& b48, const TpvBitmap& b128,
                   const TpvBitmap& b256, const QString& fileName)
{
  // The JPEG 2000 element costs the most: it is made alongside the others.
  std::future<QByteArray> large = std::async(std::launch::async, [&b256] { return EncodeIcns256(b256); });
  const QByteArray elements[] = {EncodeIcns16(b16), EncodeIcns32(b32), EncodeIcns48(b48), EncodeIcns128(b128),
                                 large.get()};
  qsizetype length = kFileHeaderSize;
  for (const QByteArray& element : elements)
    length += element.size();

  QByteArray file;
  file.reserve(length);
  ByteWriter out(file);
  out.Bytes("icns").U32BE(uint32_t(length));
  for (const QByteArray& element : elements)
    out.Bytes(element);
  ReplaceFile(fileName, file);
}

void EncodeIcnsRLE(const uint8_t* Source, uint8_t* Dest, int Count, int& PackedLength)
{
  const uint8_t* p = Source;
  uint8_t* out = Dest;
  int n = Count;
  while (n > 0) {
    // Both counts are cut to their longest packet, so neither looks further
    // than it can matter: a run past kMaxRun values, or four equal values
    // past the first kMaxLiteral + 5, would only give a longer stretch that
    // is cut to kMaxLiteral all the same.
    const int same = CountSame(p, 1, std::min(n, kMaxRun));
    const int diffs = std::min(CountDiffs(p, 1, std::min(n, kMaxLiteral + 5)), kMaxLiteral);
    if (same >= kMinRun) {
      *out++ = uint8_t(same + kRunBias);
      *out++ = *p;
      p += same;
      n -= same;
      continue;
    }
    // A stretch ending at four equal values is cut one value short; when it
    // is empty, the value before the four goes out on its own (same is 1).
    const int literal = diffs <= 0 ? same : diffs;
    *out++ = uint8_t(literal - 1);
    std::memcpy(out, p, literal);
    out += literal;
    p += literal;
    n -= literal;
  }
  PackedLength = int(out - Dest);
}
