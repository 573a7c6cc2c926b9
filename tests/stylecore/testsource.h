#pragma once

// Fixtures shared by the style core tests: a composition source of our own,
// bitmap builders and a writer of hand-made style file bytes.

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "compositionsource.h"
#include "tpvbitmap.h"

class TestSource : public TPictureSource {
public:
  // The picture shown at full size with the crop square on all of it.
  void ShowWhole()
  {
    DisplayWidth = float(Picture.Width());
    Selection = {0, 0, float(Picture.Width()), float(Picture.Height())};
    FSourceChanged = true;
  }
};

// Fills a bitmap pixel by pixel with premultiplied bytes R, G, B, A.
inline void Fill(TpvBitmap& b, int width, int height, const std::function<uint32_t(int x, int y)>& rgbaAt)
{
  b.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.Scanline(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = rgbaAt(x, y);
      row[4 * x] = uint8_t(v >> 24);
      row[4 * x + 1] = uint8_t(v >> 16);
      row[4 * x + 2] = uint8_t(v >> 8);
      row[4 * x + 3] = uint8_t(v);
    }
  }
}

inline void FillSolid(TpvBitmap& b, int width, int height, uint32_t rgba)
{
  Fill(b, width, height, [rgba](int, int) { return rgba; });
}

// Bytes R, G, B, A of one pixel as 0xRRGGBBAA.
inline uint32_t PixelAt(const TpvBitmap& b, int x, int y)
{
  const uint8_t* p = b.Scanline(y) + 4 * x;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline bool SamePixels(const TpvBitmap& a, const TpvBitmap& b)
{
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Scanline(y), b.Scanline(y), size_t(a.Width()) * 4) != 0)
      return false;
  return true;
}

inline QByteArray Png(const TpvBitmap& b)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  b.SaveToStream(buffer, "png");
  return buffer.data();
}

// Little-endian builder for hand-made style files.
class FileBytes {
public:
  QByteArray Data;

  FileBytes& U32(uint32_t v)
  {
    char b[4];
    qToLittleEndian(v, b);
    Data.append(b, 4);
    return *this;
  }
  FileBytes& F32(float v)
  {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  FileBytes& Str(const QByteArray& s)
  {
    U32(uint32_t(s.size()));
    Data.append(s);
    return *this;
  }
  FileBytes& Raw(const QByteArray& s)
  {
    Data.append(s);
    return *this;
  }
  // The magic, the reserved fields and a table of n entries.
  FileBytes& Header(uint32_t n = 0, const QByteArray& magic = "QF_STYLE_FILE_4")
  {
    Str(magic).U32(0).F32(0).F32(0).F32(0).U32(n);
    for (uint32_t i = 0; i < n * 3; ++i)
      U32(0xDEADBEEF);
    return *this;
  }
  // One layer block: absent when flag is 0.
  FileBytes& Layer(uint32_t flag, const QByteArray& name = {}, const QByteArray& picture = {})
  {
    U32(flag);
    if (flag != 0)
      Str(name).Str(picture);
    return *this;
  }
  // The tail of a record: Kind and the eleven floats.
  FileBytes& Shape(uint32_t kind, float base)
  {
    U32(kind);
    for (int i = 0; i < 11; ++i)
      F32(base + i);
    return *this;
  }
  // A record without layers.
  FileBytes& EmptyRecord(uint32_t kind = 0, float base = 0)
  {
    U32(0);
    for (int i = 0; i < 5; ++i)
      Layer(0);
    return Shape(kind, base);
  }
};

// A whole file: the header, then empty records around record 7, which
// record7 writes in full.
inline QByteArray FileAround(const std::function<void(FileBytes&)>& record7)
{
  FileBytes f;
  f.Header();
  for (int record = 1; record <= 6; ++record)
    f.EmptyRecord();
  record7(f);
  f.EmptyRecord();
  return f.Data;
}
