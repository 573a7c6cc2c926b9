#pragma once

#include <QByteArray>
#include <QImage>

// Reads JPEG 2000 pictures through OpenJPEG: JP2 files (honouring their
// palette and channel definition) and bare codestreams.

// Whether the bytes begin with the JP2 signature box or a codestream's
// start-of-codestream and size markers.
bool IsJpeg2000(const QByteArray& data);
// The picture, or a null image on any failure or when, by its header, a side
// passes maxEdge (when above 0) or its pixels pass the allocation cap.
QImage ReadJpeg2000(const QByteArray& data, int maxEdge = 0);

// How a picture of one tile is cut into bands of rows: as its size asks, or,
// for tests and benchmarks, never or into the thinnest bands.
enum class Jpeg2000Banding { BySize, Never, Thinnest };
// Sets it for every later read.
void SetJpeg2000Banding(Jpeg2000Banding banding);
