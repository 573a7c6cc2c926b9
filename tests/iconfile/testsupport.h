#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "outsidetool.h"
#include "wholefile.h"

class TpvBitmap;

// Helpers shared by the icon file writer tests.

using Bytes = std::vector<uint8_t>;

// "0A 14 1E" -> {0x0A, 0x14, 0x1E}.
Bytes Hex(const char* text);

uint32_t BigEndian32(const QByteArray& data, qsizetype offset);
uint16_t BigEndian16(const QByteArray& data, qsizetype offset);
uint32_t LittleEndian32(const QByteArray& data, qsizetype offset);
uint16_t LittleEndian16(const QByteArray& data, qsizetype offset);

// A bitmap of valid premultiplied pixels (colour <= alpha) in runs and noise,
// with fully transparent, opaque and half-transparent pixels.
std::unique_ptr<TpvBitmap> RandomBitmap(int width, int height, uint32_t variant);
// A bitmap with every pixel R, G, B, A as given (bytes as held).
std::unique_ptr<TpvBitmap> SolidBitmap(int width, int height, const uint8_t rgba[4]);
// Left half one opaque colour, right half another.
std::unique_ptr<TpvBitmap> TwoColourBitmap(int width, int height, const uint8_t left[4], const uint8_t right[4]);
// Checks that straight pixels of an edge x edge image are a stretched
// TwoColourBitmap: every pixel opaque, the top and the bottom row running
// from the left colour to the right one.
void ExpectStretchedTwoColours(const Bytes& pixels, int edge, const uint8_t left[4], const uint8_t right[4]);

// Checks that action leaves every bitmap's pixels as they were.
void ExpectBitmapsUnchanged(const std::vector<const TpvBitmap*>& bitmaps, const std::function<void()>& action);

// A copy of the bitmap's pixels as held, rows packed.
QByteArray HeldPixels(const TpvBitmap& bitmap);

// The straight colour an icon file carries for a held pixel: for 0 < A < 255,
// each colour byte rounded from c * 255 / A and capped at 255.
Bytes ExpectedStraight(const TpvBitmap& bitmap);

// The pixels of a picture file as straight R, G, B, A bytes, rows packed;
// empty when it cannot be read.
Bytes StraightPixelsOfFile(const QString& path, int* width = nullptr, int* height = nullptr);

// Pillow (Debian's python3) decoding one size of an icon file: straight
// R, G, B, A bytes, rows packed, or empty on failure.
Bytes PillowPixels(const QString& iconFile, int edge);
// The sizes Pillow lists for an icon file, ascending.
std::vector<int> PillowSizes(const QString& iconFile);
