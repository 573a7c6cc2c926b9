#pragma once

// Common ground of the picture codec's tests: a source picture every format
// holds, a sentinel bitmap that failed loads must leave alone, and byte
// builders for ICNS, JP2 and PSD files.
#include "outsidetool.h"
#include "tpvbitmap.h"
#include "wholefile.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

using Pixel = std::array<int, 4>;  // R, G, B, A as the bitmap holds them (premultiplied)

inline const QString kPython = "/usr/bin/python3";

inline Pixel pixelAt(const TpvBitmap& b, int x, int y)
{
  const uint8_t* p = b.Scanline(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// 64 opaque colours in 4 x 4 blocks and a transparent 4 x 4 corner: few
// enough colours for GIF, only whole alpha so every format agrees on it.
inline constexpr int kEdge = 32;
inline Pixel sourcePixel(int x, int y, bool withTransparency)
{
  if (withTransparency && x < 4 && y < 4)
    return {0, 0, 0, 0};
  return {(x / 4) * 36, (y / 4) * 36, 128, 255};
}

inline void fillSource(TpvBitmap& b, bool withTransparency)
{
  b.SetSize(kEdge, kEdge);
  for (int y = 0; y < kEdge; ++y) {
    uint8_t* row = b.Scanline(y);
    for (int x = 0; x < kEdge; ++x) {
      const Pixel p = sourcePixel(x, y, withTransparency);
      for (int k = 0; k < 4; ++k)
        row[4 * x + k] = uint8_t(p[k]);
    }
  }
}

// The largest difference of any byte from the source picture.
inline int largestDifference(const TpvBitmap& b, bool withTransparency)
{
  int worst = 0;
  for (int y = 0; y < kEdge; ++y)
    for (int x = 0; x < kEdge; ++x) {
      const Pixel got = pixelAt(b, x, y), want = sourcePixel(x, y, withTransparency);
      for (int k = 0; k < 4; ++k)
        worst = std::max(worst, std::abs(got[k] - want[k]));
    }
  return worst;
}

inline QByteArray encodedAs(const TpvBitmap& b, const char* format)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(b.SaveToStream(buffer, format));
  return buffer.data();
}

// A bitmap that any failed load must leave exactly as it is.
inline void makeSentinel(TpvBitmap& b)
{
  b.SetSize(3, 2);
  b.Clear(0xFF204060);
}

inline void expectSentinel(const TpvBitmap& b)
{
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(pixelAt(b, x, y), (Pixel{0x20, 0x40, 0x60, 0xFF}));
}

class CodecFiles : public ::testing::Test {
protected:
  QString path(const QString& name) const { return dir.filePath(name); }
  // Writes the source picture as PNG through Qt's own writer.
  QString sourcePng(bool withTransparency)
  {
    TpvBitmap b;
    fillSource(b, withTransparency);
    const QString p = path(withTransparency ? "source_alpha.png" : "source.png");
    EXPECT_TRUE(b.Image().convertToFormat(QImage::Format_RGBA8888).save(p, "png"));
    return p;
  }
  QTemporaryDir dir;
};

// ---- Files built byte by byte ---------------------------------------------

inline QByteArray be32(quint32 v)
{
  QByteArray b(4, 0);
  qToBigEndian(v, b.data());
  return b;
}

inline QByteArray element(const char* type, const QByteArray& data)
{
  return QByteArray(type, 4) + be32(quint32(8 + data.size())) + data;
}

inline QByteArray icnsFile(const QByteArray& elements)
{
  return "icns" + be32(quint32(8 + elements.size())) + elements;
}

inline QByteArray be16(quint16 v)
{
  QByteArray b(2, 0);
  qToBigEndian(v, b.data());
  return b;
}

// JP2 boxes: length first, then type (icon elements have them the other way round).
inline QByteArray jp2Box(const char* type, const QByteArray& data)
{
  return be32(quint32(8 + data.size())) + QByteArray(type, 4) + data;
}

// A JP2 file around a codestream: signature, file type, a header of the
// given size and component count (8 bits, sRGB), the codestream.
inline QByteArray jp2File(const QByteArray& codestream, quint32 width, quint32 height, quint16 components,
                          const QByteArray& moreHeaderBoxes = {})
{
  const QByteArray ihdr = be32(height) + be32(width) + be16(components) + QByteArray::fromHex("07070000");
  const QByteArray colr = QByteArray::fromHex("010000") + be32(16);
  return jp2Box("jP  ", QByteArray::fromHex("0D0A870A")) + jp2Box("ftyp", "jp2 " + be32(0) + "jp2 ") +
         jp2Box("jp2h", jp2Box("ihdr", ihdr) + jp2Box("colr", colr) + moreHeaderBoxes) + jp2Box("jp2c", codestream);
}

inline QByteArray psdHeader(quint32 width, quint32 height, quint16 channels, quint16 depth, quint16 mode)
{
  QByteArray h = "8BPS";
  h += QByteArray::fromHex("0001") + QByteArray(6, 0);
  h += char(channels >> 8), h += char(channels);
  h += be32(height) + be32(width);
  h += char(depth >> 8), h += char(depth), h += char(mode >> 8), h += char(mode);
  return h;
}
