#pragma once

#include <QByteArray>
#include <QImage>

// Reads Truevision TGA pictures: colour-mapped, true-colour and greyscale,
// raw or run-length coded, 8 to 32 bits, any origin corner. Qt's own TGA
// reader takes uncompressed true-colour files only.

// Whether the 18-byte header describes a picture this reader takes. TGA has
// no signature, so this is the only test of the content.
bool IsTga(const QByteArray& data);
// The picture, or a null image on any failure or when, by its header, a side
// passes maxEdge (when above 0) or its pixels pass the allocation cap.
QImage ReadTga(const QByteArray& data, int maxEdge = 0);
