#pragma once

#include <QImage>

class QIODevice;

// Writes a picture as a JP2 file through OpenJPEG: lossless (reversible 5/3
// wavelet, one layer), sRGB, straight alpha as a fourth component marked as
// opacity in the channel definition; an opaque picture gets three components.
bool WriteJpeg2000(const QImage& image, QIODevice& out);
