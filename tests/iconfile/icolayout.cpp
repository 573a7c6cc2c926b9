/*
 * Reads an .ico file back and checks each fixed field with gtest expectations, which report a
 * wrong field and let reading go on. Directory gives each entry's edge, size and offset, and
 * StoredImage uses one entry to cut its image out of the file.
 */
#include "icolayout.h"

#include <gtest/gtest.h>

std::vector<Entry> Directory(const QByteArray& file)
{
  std::vector<Entry> entries;
  EXPECT_EQ(LittleEndian16(file, 0), 0);
  EXPECT_EQ(LittleEndian16(file, 2), 1) << "icon";
  EXPECT_EQ(LittleEndian16(file, 4), 6) << "images";
  // Each 16-byte entry follows the 6-byte header, and a stored width byte of 0 stands for 256.
  for (int k = 0; k < 6; ++k) {
    const qsizetype at = 6 + 16 * k;
    const int width = uint8_t(file.at(at));
    EXPECT_EQ(uint8_t(file.at(at + 1)), width) << "square";
    EXPECT_EQ(file.mid(at + 2, 2), QByteArray(2, 0)) << "no palette, reserved";
    EXPECT_EQ(LittleEndian16(file, at + 4), 1) << "planes";
    EXPECT_EQ(LittleEndian16(file, at + 6), 32) << "bits per pixel";
    entries.push_back({width == 0 ? 256 : width, LittleEndian32(file, at + 8), LittleEndian32(file, at + 12)});
  }
  return entries;
}

BitmapImage StoredImage(const QByteArray& file, const Entry& entry)
{
  const int n = entry.Edge;
  const QByteArray data = file.mid(entry.Offset, entry.Size);
  EXPECT_EQ(LittleEndian32(data, 0), 40u);
  EXPECT_EQ(LittleEndian32(data, 4), uint32_t(n));
  // The height field is twice the edge because it covers the colour rows and the mask.
  EXPECT_EQ(LittleEndian32(data, 8), uint32_t(2 * n));
  EXPECT_EQ(LittleEndian16(data, 12), 1);
  EXPECT_EQ(LittleEndian16(data, 14), 32);
  EXPECT_EQ(LittleEndian32(data, 16), 0u) << "no compression";
  EXPECT_EQ(LittleEndian32(data, 20), uint32_t(4 * n * n));
  EXPECT_EQ(data.mid(24, 16), QByteArray(16, 0));
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  // After the 40-byte header come 4·n·n colour bytes, and the mask takes the rest of the entry.
  return {Bytes(bytes + 40, bytes + 40 + 4 * n * n), Bytes(bytes + 40 + 4 * n * n, bytes + data.size())};
}
