#include "icnsfile.h"

#include "iconpixels.h"
#include "jpeg2000.h"
#include "replacefile.h"

#include <algorithm>
#include <cstring>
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

void WriteType(QByteArray& Stream, const char* Type)
{
  Stream.append(Type, 4);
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
  WriteType(stream, Size.ColourType);
  WriteLongBE(stream, colourLength);
  if (Size.ZeroPrefix)
    WriteLongBE(stream, 0);
  for (int channel = 0; channel < 3; ++channel)
    stream.append(reinterpret_cast<const char*>(coded[channel].data()), packedLength[channel]);

  WriteType(stream, Size.MaskType);
  WriteLongBE(stream, maskLength);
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

void WriteIcnsFile(const TpvBitmap& b16, const TpvBitmap& b32, const TpvBitmap& b48,
                   const TpvBitmap& b128, const TpvBitmap& b256, const QString& fileName)
{
  const QByteArray elements[] = {EncodeIcns16(b16), EncodeIcns32(b32), EncodeIcns48(b48),
                                 EncodeIcns128(b128), EncodeIcns256(b256)};
  qsizetype length = kFileHeaderSize;
  for (const QByteArray& element : elements)
    length += element.size();

  QByteArray file;
  file.reserve(length);
  WriteType(file, "icns");
  WriteLongBE(file, uint32_t(length));
  for (const QByteArray& element : elements)
    file.append(element);
  ReplaceFile(fileName, file);
}

void EncodeIcnsRLE(const uint8_t* Source, uint8_t* Dest, int Count, int& PackedLength)
{
  const uint8_t* p = Source;
  uint8_t* out = Dest;
  int n = Count;
  while (n > 0) {
    // Neither count is ever taken beyond its longest packet, so neither needs
    // to look further: a run is cut at kMaxRun, and a literal stretch at
    // kMaxLiteral, which the four equal values that end it decide within
    // kMaxLiteral + 5 values.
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

int CountSame(const uint8_t* Position, int Width, int Count)
{
  const uint32_t first = ReadValue(Position, Width);
  int same = 1;
  while (same < Count && ReadValue(Position + same * Width, Width) == first)
    ++same;
  return same;
}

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

uint32_t ReadValue(const uint8_t* Position, int Width)
{
  uint32_t value = 0;
  for (int i = 0; i < Width; ++i)
    value = value << 8 | Position[i];
  return value;
}

void WriteLongBE(QByteArray& Stream, uint32_t Value)
{
  const char bytes[4] = {char(Value >> 24), char(Value >> 16), char(Value >> 8), char(Value)};
  Stream.append(bytes, 4);
}
