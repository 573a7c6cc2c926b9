#pragma once

#include <QByteArray>
#include <QImage>

// Reads Apple icon files (".icns"): the largest image element the file holds,
// whether run-length coded planes with their 8-bit mask, run-length ARGB,
// PNG or JPEG 2000. PNG goes through Qt's PNG reader, JPEG 2000 through ours.

// Whether the bytes begin like an icon file.
bool IsIcns(const QByteArray& data);
// The picture, or a null image when no image element can be decoded. Elements
// with a side beyond maxEdge (when above 0), by their kind or by the
// header of the PNG or JPEG 2000 they hold, are passed over.
QImage ReadIcns(const QByteArray& data, int maxEdge = 0);
