#pragma once

#include <QImage>

class QIODevice;

// Reads JPEG pictures through libjpeg-turbo, decoding as the file is read
// straight into the picture's rows: RGB and grey as they are, CMYK and YCCK
// as Adobe stores them (inverted), any EXIF orientation applied.

// Whether the device's next bytes start a JPEG picture (nothing is consumed).
bool IsJpeg(QIODevice& input);
// Decodes the picture at the device's position into out as
// Format_RGBA8888_Premultiplied. maxEdge > 0 refuses a picture wider or
// taller than that. False, out untouched, on any failure or when the picture
// passes the allocation cap. Data that ends early gives the rows read so far,
// the rest grey, as Qt's reader does.
bool ReadJpeg(QIODevice& input, int maxEdge, QImage& out);
// As ReadJpeg, but decoded reduced by the decoder's own scaling (a half, a
// quarter or an eighth, each block averaged) as far as the longer side stays
// at least minimumEdge; maxEdge and the cap judge the reduced size. fullSize,
// when given, receives the picture's own size, upright as out stands.
bool ReadJpegReduced(QIODevice& input, int maxEdge, int minimumEdge, QImage& out, QSize* fullSize);
