#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class TpvBitmap;

// Writes a Mac OS X icon file of nine elements: for 16, 32, 48 and 128 pixels
// a colour element (run-length coded red, green and blue planes) and a mask
// element (the alpha bytes), and the 256-pixel image as a JPEG 2000 file.
// Each bitmap may be of any size: it is stretched to its element's square.
// Colour is written straight (not premultiplied). The file is replaced whole
// or not at all: EFCreateError when it cannot be created, EWriteError when it
// cannot be written.
void WriteIcnsFile(const TpvBitmap& b16, const TpvBitmap& b32, const TpvBitmap& b48, const TpvBitmap& b128,
                   const TpvBitmap& b256, const QString& fileName);

// The colour element then the mask element of one size, headers included:
// "is32"/"s8mk", "il32"/"l8mk", "ih32"/"h8mk", "it32"/"t8mk".
QByteArray EncodeIcns16(const TpvBitmap& Bitmap);
QByteArray EncodeIcns32(const TpvBitmap& Bitmap);
QByteArray EncodeIcns48(const TpvBitmap& Bitmap);
QByteArray EncodeIcns128(const TpvBitmap& Bitmap);

// Room Dest needs for Count plane bytes: a coded plane of n bytes never
// exceeds n + ceil((n - 1) / 128) + 1 bytes.
constexpr int IcnsRLEBound(int Count)
{
  return Count + Count / 128 + 2;
}

// Codes the Count bytes of one plane at Source into Dest (IcnsRLEBound(Count)
// bytes) and sets PackedLength to the number of bytes written. Packets: a
// header h <= 127 is followed by h + 1 literal bytes, a header h >= 128 by
// one byte that stands for h - 125 equal bytes.
void EncodeIcnsRLE(const uint8_t* Source, uint8_t* Dest, int Count, int& PackedLength);
