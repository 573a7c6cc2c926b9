// The picture codec's limits: the largest edge a caller allows, and loads that
// read regular files only.
#include "codectest.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>

namespace {

// ---- Edge limit ------------------------------------------------------------

// A width x height picture of one colour in each format, every reader ours
// and Qt's; the sizes are known from the header alone.
struct EdgeCase {
  const char* name;
  std::function<QByteArray(int width, int height)> encode;
};

QByteArray plainPicture(int width, int height, const char* format)
{
  TpvBitmap b(width, height);
  b.Clear(0xFF336699);
  return encodedAs(b, format);
}

QByteArray tgaHeader(int type, int width, int height)
{
  QByteArray h = QByteArray::fromHex("0000") + char(type) + QByteArray(9, 0);
  h += char(width & 0xFF), h += char(width >> 8), h += char(height & 0xFF), h += char(height >> 8);
  return h + QByteArray::fromHex("1820");  // 24 bits, top-down
}

const EdgeCase kEdgeCases[] = {
  {"png", [](int w, int h) { return plainPicture(w, h, "png"); }},
  {"jpg", [](int w, int h) { return plainPicture(w, h, "jpg"); }},
  {"gif", [](int w, int h) { return plainPicture(w, h, "gif"); }},
  {"tiff", [](int w, int h) { return plainPicture(w, h, "tif"); }},
  {"bmp", [](int w, int h) { return plainPicture(w, h, "bmp"); }},
  {"jp2", [](int w, int h) { return plainPicture(w, h, "jp2"); }},
  {"psd",
   [](int w, int h) {
     return psdHeader(w, h, 3, 8, 3) + QByteArray(12, 0) + QByteArray(2, 0) + QByteArray(3 * w * h, char(0x80));
   }},
  {"tga_raw", [](int w, int h) { return tgaHeader(2, w, h) + QByteArray(3 * w * h, char(0x80)); }},
  {"tga_rle",
   [](int w, int h) {  // one run packet of 128 pixels after another
     return tgaHeader(10, w, h) + QByteArray::fromHex("FF808080").repeated((w * h + 127) / 128);
   }},
  {"icns_png", [](int w, int h) { return icnsFile(element("icp6", plainPicture(w, h, "png"))); }},
  {"icns_jp2", [](int w, int h) { return icnsFile(element("ic10", plainPicture(w, h, "jp2"))); }},
};

class EdgeLimit : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeLimit, PictureWiderOrTallerThanTheLimitIsRefused)
{
  constexpr int kLimit = 64;
  const EdgeCase& c = GetParam();
  for (const auto& [w, h] : {std::pair(kLimit + 1, 8), std::pair(8, kLimit + 1)}) {
    SCOPED_TRACE(QString("%1 x %2").arg(w).arg(h).toStdString());
    const QByteArray bytes = c.encode(w, h);
    TpvBitmap b;
    makeSentinel(b);
    EXPECT_FALSE(b.LoadFromStream(bytes, kLimit));
    expectSentinel(b);
    QBuffer stream;
    stream.setData(bytes);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_FALSE(b.LoadFromStream(stream, kLimit));
    expectSentinel(b);
    ASSERT_TRUE(b.LoadFromStream(bytes));  // no limit: only the cap
    EXPECT_EQ(b.Width(), w);
  }
  TpvBitmap atLimit;
  ASSERT_TRUE(atLimit.LoadFromStream(c.encode(kLimit, kLimit), kLimit));
  EXPECT_EQ(atLimit.Width(), kLimit);
  EXPECT_EQ(atLimit.Height(), kLimit);
}

INSTANTIATE_TEST_SUITE_P(Formats, EdgeLimit, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Special files ---------------------------------------------------------

// Loads read regular files only: a FIFO (which would wait for a writer), a
// device (endless bytes) or a folder behind a picture's name is refused at
// once. A link to a regular picture still loads.
TEST_F(CodecFiles, OnlyRegularFilesAreRead)
{
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.png")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", path("zero.png")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
  ASSERT_TRUE(QFile::link(sourcePng(false), path("link.png")));
  for (const char* name : {"fifo.png", "zero.png", "folder.png"}) {
    SCOPED_TRACE(name);
    TpvBitmap b;
    makeSentinel(b);
    EXPECT_FALSE(b.LoadFromFile(path(name)));
    expectSentinel(b);
  }
  TpvBitmap linked;
  ASSERT_TRUE(linked.LoadFromFile(path("link.png")));
  EXPECT_EQ(linked.Width(), kEdge);
}

}  // namespace
