#pragma once

#include <QByteArray>
#include <QImage>

// Reads the composite image of Photoshop files (".psd", and large documents
// ".psb"): bitmap, greyscale, duotone, indexed, RGB and CMYK at 1, 8, 16 or
// 32 bits, raw or PackBits coded, with the document's transparency.

bool IsPsd(const QByteArray& data);
// The picture, or a null image on any failure or when, by its header, a side
// passes maxEdge (when above 0) or its pixels pass the allocation cap.
QImage ReadPsd(const QByteArray& data, int maxEdge = 0);
