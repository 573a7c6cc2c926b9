#pragma once

#include <QSize>
#include <QString>

class TpvBitmap;

// Loads the picture file at path into bitmap as TpvBitmap::LoadFromFile does
// at angle 0, except that a JPEG is decoded reduced by the decoder's own
// scaling (a half, a quarter or an eighth, each block averaged), as far as its
// longer side stays at least minimumEdge. For a picture that is to be drawn
// much smaller anyway, this spares most of the decoding.
// Returns the picture's own size (upright, as its orientation tag stands it),
// whatever size was decoded; an invalid size when nothing decoded, the bitmap
// then left as it was.
QSize LoadPictureReduced(TpvBitmap& bitmap, const QString& path, int minimumEdge);
