// Reduced decoding of large JPEG files for pictures drawn small: the size
// decoded, the size reported, the orientation tag, the pictures it leaves
// alone, and the files it refuses.
#include "outsidetool.h"
#include "tpvbitmap.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPython = "/usr/bin/python3";

// Left half red, right half blue, a green band along the top.
QImage halves(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height, Qt::red);
  painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
  painter.fillRect(0, 0, width, height / 8, Qt::green);
  return image;
}

struct Case {
  const char* name;
  QSize picture;
  const char* format;
  QSize decoded;
};

class ReducedDecode : public ::testing::TestWithParam<Case> {
protected:
  QTemporaryDir FDir;
};

TEST_P(ReducedDecode, DecodesNoSmallerThanTheMinimumAndReportsTheWholeSize)
{
  const Case& c = GetParam();
  const QString path = FDir.filePath(QStringLiteral("picture.") + QString::fromLatin1(c.format));
  ASSERT_TRUE(halves(c.picture.width(), c.picture.height()).save(path, nullptr, 95));
  TpvBitmap bitmap;
  EXPECT_EQ(bitmap.LoadFromFileReduced(path, 512), c.picture);
  EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), c.decoded);
  // The decoded picture is the whole picture, averaged down.
  const QImage expected = halves(c.picture.width(), c.picture.height())
                            .scaled(c.decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const QImage& got = bitmap.Image();
  for (QPoint at : {QPoint(c.decoded.width() / 4, c.decoded.height() / 2),
                    QPoint(3 * c.decoded.width() / 4, c.decoded.height() / 2), QPoint(c.decoded.width() / 2, 2)}) {
    const QColor a = got.pixelColor(at), b = expected.pixelColor(at);
    EXPECT_NEAR(a.red(), b.red(), 8) << at.x() << "," << at.y();
    EXPECT_NEAR(a.green(), b.green(), 8) << at.x() << "," << at.y();
    EXPECT_NEAR(a.blue(), b.blue(), 8) << at.x() << "," << at.y();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReducedDecode,
                         ::testing::Values(Case{"quarter", {4000, 3000}, "jpg", {1000, 750}},
                                           Case{"eighth", {6000, 4000}, "jpg", {750, 500}},
                                           Case{"odd sizes round up", {4099, 2999}, "jpg", {513, 375}},
                                           Case{"too small to reduce", {1000, 800}, "jpg", {1000, 800}},
                                           Case{"not a jpeg", {4000, 3000}, "png", {4000, 3000}}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// A photo tagged to be turned a quarter stands upright, reduced.
TEST(ReducedDecodeOrientation, FollowsTheOrientationTag)
{
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("turned.jpg"));
  const QString script = QStringLiteral(
    "import sys\nfrom PIL import Image\nim = Image.new('RGB', (4000, 2000), (255, 0, 0))\n"
    "im.paste((0, 0, 255), (2000, 0, 4000, 2000))\nexif = Image.Exif()\nexif[0x0112] = 6\n"
    "im.save(sys.argv[1], exif=exif, quality=95)\n");
  ASSERT_TRUE(ToolSucceeds(kPython, {QStringLiteral("-c"), script, path}));
  TpvBitmap bitmap;
  EXPECT_EQ(bitmap.LoadFromFileReduced(path, 512), QSize(2000, 4000));
  EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), QSize(500, 1000));
  // Turned clockwise: the left (red) half is now on top.
  EXPECT_GT(bitmap.Image().pixelColor(250, 100).red(), 200);
  EXPECT_GT(bitmap.Image().pixelColor(250, 900).blue(), 200);
}

TEST(ReducedDecodeFailure, UndecodableJpegLeavesTheBitmap)
{
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("broken.jpg"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromHex("FFD8FFE000104A464946") + QByteArray(64, 'x'));
  file.close();
  TpvBitmap bitmap(3, 2);
  EXPECT_FALSE(bitmap.LoadFromFileReduced(path, 512).isValid());
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_FALSE(bitmap.LoadFromFileReduced(dir.filePath(QStringLiteral("missing.jpg")), 512).isValid());
}

// A FIFO under a picture's name is refused at once, without waiting for a
// writer. Should the load wait, the test opens the writer side itself so the
// load's thread ends.
TEST(ReducedDecodeFailure, FifoNamedLikeAJpegIsRefusedAtOnce)
{
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("x.jpg")));
  ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
  TpvBitmap bitmap(3, 2);
  std::future<QSize> load =
    std::async(std::launch::async, [&] { return bitmap.LoadFromFileReduced(QFile::decodeName(path), 512); });
  const bool ended = load.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!ended) {
    const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
      ::close(writer);
  }
  EXPECT_TRUE(ended) << "the load waited on the FIFO";
  EXPECT_FALSE(load.get().isValid());
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
}

}  // namespace
