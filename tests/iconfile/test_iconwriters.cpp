// What the .icns and the .ico writer share, one table over both: outside
// readers decode every image, any source is stretched over each square, and
// the caller's bitmaps stay as they were.
#include <gtest/gtest.h>

#include "icnsfile.h"
#include "icofile.h"
#include "icolayout.h"
#include "testsupport.h"
#include "tpvbitmap.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using BitmapList = std::vector<const TpvBitmap*>;

struct IconWriter {
  const char* Name;        // also the file name extension
  std::vector<int> Edges;  // of the bitmaps, in the writer's argument order
  std::function<void(const BitmapList&, const QString&)> Write;
  // Every image of a written file as straight R, G, B, A bytes, rows from the
  // top, by edge.
  std::function<std::map<int, Bytes>(const QString& path)> Images;
  // What Pillow shows of the 256-pixel image made from this bitmap.
  std::function<Bytes(const TpvBitmap& b256)> Pillow256;
  std::vector<QSize> OtherSizes;  // one source bitmap a size, none nominal
};

// icns2png extracts every element beside the file as NAME_EDGExEDGEx32.png.
std::map<int, Bytes> IcnsImages(const QString& path)
{
  const QFileInfo file(path);
  const ToolResult result = RunTool("/usr/bin/icns2png", {"-x", "-o", file.path(), path});
  EXPECT_EQ(result.ExitCode, 0) << result.Out.constData();
  std::map<int, Bytes> images;
  for (int edge : {16, 32, 48, 128, 256})
    images[edge] = StraightPixelsOfFile(file.dir().filePath(QString("%1_%2x%2x32.png").arg(file.baseName()).arg(edge)));
  return images;
}

// The bitmap images read from their place in the file, the PNG decoded.
std::map<int, Bytes> IcoImages(const QString& path)
{
  const QByteArray file = ReadWholeFile(path);
  std::map<int, Bytes> images;
  for (const Entry& entry : Directory(file)) {
    SCOPED_TRACE(entry.Edge);
    const int n = entry.Edge;
    Bytes& pixels = images[n];
    if (n == 256) {
      QImage png;
      EXPECT_TRUE(png.loadFromData(file.mid(entry.Offset, entry.Size), "PNG"));
      EXPECT_EQ(png.size(), QSize(256, 256));
      png = png.convertToFormat(QImage::Format_RGBA8888);
      for (int y = 0; y < png.height(); ++y)
        pixels.insert(pixels.end(), png.constScanLine(y), png.constScanLine(y) + 4 * png.width());
    } else {
      const BitmapImage image = StoredImage(file, entry);
      EXPECT_EQ(image.Mask, Bytes(image.Mask.size(), 0)) << "every pixel is covered";
      for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
          const uint8_t* p = image.Colour.data() + (size_t(y) * n + x) * 4;
          pixels.insert(pixels.end(), {p[2], p[1], p[0], p[3]});
        }
    }
  }
  return images;
}

// Pillow decodes JPEG 2000 without the channel definition, so it shows the
// components in codestream order: blue, green, red, alpha.
Bytes IcnsPillow256(const TpvBitmap& b256)
{
  Bytes expected = ExpectedStraight(b256);
  for (size_t i = 0; i < expected.size(); i += 4)
    std::swap(expected[i], expected[i + 2]);
  return expected;
}

const IconWriter kWriters[] = {
  {"icns",
   {16, 32, 48, 128, 256},
   [](const BitmapList& b, const QString& path) { WriteIcnsFile(*b[0], *b[1], *b[2], *b[3], *b[4], path); },
   IcnsImages,
   IcnsPillow256,
   {{20, 10}, {7, 70}, {48, 47}, {300, 300}, {33, 255}}},
  {"ico",
   {16, 32, 48, 64, 128, 256},
   [](const BitmapList& b, const QString& path) { WriteIcoFile(*b[0], *b[1], *b[2], *b[3], *b[4], *b[5], path); },
   IcoImages,
   ExpectedStraight,
   {{20, 10}, {7, 70}, {48, 47}, {1, 1}, {300, 300}, {33, 255}}},
};

using Bitmaps = std::vector<std::unique_ptr<TpvBitmap>>;

BitmapList View(const Bitmaps& bitmaps)
{
  BitmapList list;
  for (const auto& bitmap : bitmaps)
    list.push_back(bitmap.get());
  return list;
}

class IconWriterCases : public testing::TestWithParam<IconWriter> {
protected:
  // One random bitmap of each nominal size.
  Bitmaps RandomIcon(uint32_t variant) const
  {
    Bitmaps bitmaps;
    for (int edge : GetParam().Edges)
      bitmaps.push_back(RandomBitmap(edge, edge, variant++));
    return bitmaps;
  }
  QString FilePath(const QString& name) const { return FDir.filePath(name + "." + GetParam().Name); }

  QTemporaryDir FDir;
};

TEST_P(IconWriterCases, PillowReadsEveryImage)
{
  const IconWriter& writer = GetParam();
  const Bitmaps icon = RandomIcon(37);
  const QString path = FilePath("icon");
  writer.Write(View(icon), path);
  std::vector<int> ascending = writer.Edges;
  std::sort(ascending.begin(), ascending.end());
  EXPECT_EQ(PillowSizes(path), ascending);
  for (size_t i = 0; i < icon.size(); ++i) {
    const int edge = writer.Edges[i];
    EXPECT_EQ(PillowPixels(path, edge), edge == 256 ? writer.Pillow256(*icon[i]) : ExpectedStraight(*icon[i])) << edge;
  }
}

TEST_P(IconWriterCases, StretchesAnySourceOverEachSquare)
{
  const IconWriter& writer = GetParam();
  const uint8_t red[4] = {255, 0, 0, 255};
  const uint8_t blue[4] = {0, 0, 255, 255};
  const auto source = TwoColourBitmap(20, 10, red, blue);
  const QString path = FilePath("wide");
  writer.Write(BitmapList(writer.Edges.size(), source.get()), path);
  const std::map<int, Bytes> images = writer.Images(path);
  for (int edge : writer.Edges) {
    SCOPED_TRACE(edge);
    ASSERT_EQ(images.count(edge), 1u);
    ExpectStretchedTwoColours(images.at(edge), edge, red, blue);
  }
}

TEST_P(IconWriterCases, LeavesTheCallersBitmapsAlone)
{
  const IconWriter& writer = GetParam();
  for (bool nominal : {true, false}) {
    SCOPED_TRACE(nominal ? "nominal sizes" : "other sizes");
    Bitmaps icon;
    if (nominal) {
      icon = RandomIcon(41);
    } else {
      uint32_t variant = 1;
      for (const QSize& size : writer.OtherSizes)
        icon.push_back(RandomBitmap(size.width(), size.height(), variant++));
    }
    ExpectBitmapsUnchanged(View(icon), [&] { writer.Write(View(icon), FilePath("icon")); });
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, IconWriterCases, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<IconWriter>& info) { return info.param.Name; });

}  // namespace
