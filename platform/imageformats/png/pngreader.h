#pragma once

#include <QImage>

class QIODevice;

// Reads PNG pictures through libpng, decoding as the file is read straight
// into the picture's rows and premultiplying each row as it arrives. Every
// colour type and depth is widened to 8-bit RGBA; the pixels are as stored
// (gAMA, cHRM, sRGB and iCCP change none of them, as with Qt's reader).

// Whether the device's next bytes are the PNG signature (nothing is consumed).
bool IsPng(QIODevice& input);
// Decodes the picture at the device's position into out as
// Format_RGBA8888_Premultiplied. maxEdge > 0 refuses a picture wider or
// taller than that. False, out untouched, on any failure or when the picture
// passes the allocation cap.
bool ReadPng(QIODevice& input, int maxEdge, QImage& out);
