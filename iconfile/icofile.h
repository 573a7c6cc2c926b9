#pragma once

#include <QString>

class TpvBitmap;

// Writes a Windows icon file of six images: uncompressed 32-bit images with
// an AND mask at 32, 48, 64, 128 pixels, a PNG at 256, then the 16-pixel
// image (directory and data in that order). Each bitmap may be of any size:
// it is stretched to its image's square. Colour is written straight (not
// premultiplied). The file is replaced whole or not at all: EFCreateError when
// it cannot be created, EWriteError when it cannot be written.
void WriteIcoFile(const TpvBitmap& b16, const TpvBitmap& b32, const TpvBitmap& b48, const TpvBitmap& b64,
                  const TpvBitmap& b128, const TpvBitmap& b256, const QString& fileName);
