#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class TpvBitmap;

// Writes a Windows icon file of six images: uncompressed 32-bit images with
// an AND mask at 32, 48, 64, 128 pixels, a PNG at 256, then the 16-pixel
// image (directory and data in that order). Each bitmap may be of any size:
// it is stretched to its image's square. Colour is written straight (not
// premultiplied). The file is replaced whole or not at all: EFCreateError when
// it cannot be created, EWriteError when it cannot be written.
void WriteIcoFile(const TpvBitmap& b16, const TpvBitmap& b32, const TpvBitmap& b48,
                  const TpvBitmap& b64, const TpvBitmap& b128, const TpvBitmap& b256,
                  const QString& fileName);

// The pixel with its bytes 0 and 2 (in memory order) exchanged.
uint32_t SwapRedBlue(uint32_t Pixel);

// Applies SwapRedBlue to each of Count pixels of Row in place, then appends
// the Count * 4 bytes to Stream.
void WriteSwappedRow(QByteArray& Stream, uint8_t* Row, int Count);
