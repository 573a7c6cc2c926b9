#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

#include "testsupport.h"

// Reading back the .ico files the writer makes, checking every fixed field.

struct Entry {
  int Edge;
  uint32_t Size;
  uint32_t Offset;
};

// The six directory entries, in directory order.
std::vector<Entry> Directory(const QByteArray& file);

// The colour rows and the mask a 32-bit image holds, bottom row first.
struct BitmapImage {
  Bytes Colour;
  Bytes Mask;
};

BitmapImage StoredImage(const QByteArray& file, const Entry& entry);
