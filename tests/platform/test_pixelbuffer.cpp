// Pixel buffers of 2 MB and more: placed on 2 MB boundaries wherever a
// bitmap's pixels are made (size, copy, writes to shared pixels, mirroring,
// halved copies), with the same pixels, sizes and cap as any other buffer;
// and the halved copies' buffers serving again for the same sizes.
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QScopeGuard>

#include "allocationlimit.h"
#include "pixelbuffer.h"
#include "scalepyramid.h"
#include "tpvbitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>

namespace {

bool onHugePageBoundary(const void* p)
{
  return reinterpret_cast<uintptr_t>(p) % uintptr_t(kHugePageBytes) == 0;
}

void fillNoise(QImage& image, unsigned noiseKey)
{
  std::mt19937 rng(noiseKey);
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* row = image.scanLine(y);
    for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
      row[i] = uint8_t(rng());
  }
}

struct SizeCase {
  int width, height;
  QImage::Format format;
  bool huge;  // 2 MB or more
};

class NewPixelImageSizes : public testing::TestWithParam<SizeCase> {};

// Around the 2 MB threshold, rows laid out as Qt lays out its own, the whole
// buffer writable (AddressSanitizer watches its ends).
TEST_P(NewPixelImageSizes, LaysOutRowsAsQtAndAlignsLargeBuffers)
{
  const SizeCase c = GetParam();
  QImage image = NewPixelImage(c.width, c.height, c.format);
  ASSERT_FALSE(image.isNull());
  const QImage qts(c.width, c.height, c.format);
  EXPECT_EQ(image.size(), qts.size());
  EXPECT_EQ(image.format(), c.format);
  EXPECT_EQ(image.bytesPerLine(), qts.bytesPerLine());
  EXPECT_EQ(image.sizeInBytes() >= kHugePageBytes, c.huge);
  if (c.huge) {
    EXPECT_TRUE(onHugePageBoundary(image.constBits()));
  }
  std::memset(image.bits(), 0xA5, size_t(image.sizeInBytes()));
  EXPECT_EQ(image.constBits()[image.sizeInBytes() - 1], 0xA5);
}

INSTANTIATE_TEST_SUITE_P(
  AroundTwoMegabytes, NewPixelImageSizes,
  testing::Values(SizeCase{1, 1, QImage::Format_RGBA8888_Premultiplied, false},
                  SizeCase{1023, 512, QImage::Format_RGBA8888_Premultiplied, false},  // 4 KB short of 2 MB
                  SizeCase{1024, 512, QImage::Format_RGBA8888_Premultiplied, true},   // exactly 2 MB
                  SizeCase{1, 524288, QImage::Format_RGBA8888_Premultiplied, true},   // one pixel a row
                  SizeCase{3001, 997, QImage::Format_RGBA8888_Premultiplied, true},   // not whole huge pages
                  SizeCase{2047, 1024, QImage::Format_Grayscale8, true},              // rows padded to 2048
                  SizeCase{3001, 700, QImage::Format_RGB888, true}));

TEST(NewPixelImage, RefusesSizesWithoutPixels)
{
  EXPECT_TRUE(NewPixelImage(0, 10, QImage::Format_RGBA8888_Premultiplied).isNull());
  EXPECT_TRUE(NewPixelImage(10, -1, QImage::Format_RGBA8888_Premultiplied).isNull());
  EXPECT_TRUE(NewPixelImage(10, 10, QImage::Format_Invalid).isNull());
  EXPECT_TRUE(CopyPixelImage(QImage()).isNull());
}

// A copy has the pixels and everything QImage::copy keeps, in a buffer of
// its own.
TEST(CopyPixelImage, CopiesPixelsAndMetadataLikeQImageCopy)
{
  QImage source(1200, 800, QImage::Format_RGBA8888_Premultiplied);
  fillNoise(source, 1);
  source.setDotsPerMeterX(3780);
  source.setDotsPerMeterY(2835);
  source.setOffset(QPoint(7, -3));
  source.setText("Comment", "kept");
  const QImage copy = CopyPixelImage(source);
  const QImage qts = source.copy();
  ASSERT_FALSE(copy.isNull());
  EXPECT_TRUE(onHugePageBoundary(copy.constBits()));
  EXPECT_NE(copy.constBits(), source.constBits());
  EXPECT_EQ(copy, qts);
  EXPECT_EQ(copy.dotsPerMeterX(), qts.dotsPerMeterX());
  EXPECT_EQ(copy.dotsPerMeterY(), qts.dotsPerMeterY());
  EXPECT_EQ(copy.offset(), qts.offset());
  EXPECT_EQ(copy.text(), qts.text());
  EXPECT_EQ(copy.colorSpace(), qts.colorSpace());
}

// Every way a large bitmap's pixels are made leaves them on a 2 MB boundary,
// with the pixels each operation gives.
TEST(LargeBitmap, EveryNewBufferIsAlignedAndHoldsThePixels)
{
  constexpr int kWidth = 1500, kHeight = 700;  // 4.2 MB
  TpvBitmap b;
  b.SetSize(kWidth, kHeight);
  EXPECT_TRUE(onHugePageBoundary(b.Bits()));
  for (int y = 0; y < kHeight; y += 77)
    for (int x = 0; x < kWidth * 4; ++x)
      ASSERT_EQ(b.Scanline(y)[x], 0) << x << "," << y;

  QImage noise(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
  fillNoise(noise, 2);
  for (int y = 0; y < kHeight; ++y)  // premultiplied: colour never above alpha
    for (int x = 0; x < kWidth; ++x)
      for (int k = 0; k < 3; ++k)
        noise.scanLine(y)[4 * x + k] = std::min(noise.scanLine(y)[4 * x + k], noise.scanLine(y)[4 * x + 3]);
  const uint8_t original = noise.constScanLine(3)[0];
  b.SetImage(noise);             // shares the picture's pixels
  b.Scanline(3)[0] = ~original;  // so writing copies them
  EXPECT_TRUE(onHugePageBoundary(b.Bits()));
  EXPECT_EQ(noise.constScanLine(3)[0], original);
  b.Scanline(3)[0] = original;
  EXPECT_EQ(b.Image(), noise);

  TpvBitmap copy;
  copy.Assign(b);
  EXPECT_TRUE(onHugePageBoundary(copy.Bits()));
  EXPECT_EQ(copy.Image(), noise);

  copy.FlipHorizontal();
  copy.FlipVertical();
  EXPECT_TRUE(onHugePageBoundary(copy.Bits()));
  EXPECT_EQ(copy.Image(), noise.mirrored(true, true));
}

// The cap holds for large sizes as for small ones.
TEST(LargeBitmap, SizePastTheCapRaisesAndKeepsTheBitmap)
{
  const int before = allocationlimit::Megabytes();
  const auto restore = qScopeGuard([before] { allocationlimit::SetMegabytes(before); });
  allocationlimit::SetMegabytes(8);  // 1024 x 2048 pixels of 4 bytes

  TpvBitmap b(1000, 1000);
  b.Clear(0xFF102030);
  EXPECT_THROW(b.SetSize(1025, 2048), std::bad_alloc);
  EXPECT_EQ(b.Width(), 1000);
  EXPECT_EQ(b.Scanline(999)[4 * 999 + 2], 0x30);
  b.SetSize(1024, 2048);
  EXPECT_EQ(b.Height(), 2048);
  EXPECT_TRUE(onHugePageBoundary(b.Bits()));
}

QImage noisePicture(int width, int height, unsigned noiseKey)
{
  QImage picture(width, height, QImage::Format_RGBA8888_Premultiplied);
  fillNoise(picture, noiseKey);
  return picture;
}

// Levels made anew for a picture of the same size reuse the buffers of the
// dropped ones, and hold exactly what a new pyramid makes.
TEST(ScalePyramid, SameSizesReuseTheDroppedLevelsBuffers)
{
  const QImage first = noisePicture(2100, 1300, 3), second = noisePicture(2100, 1300, 4);
  TpvScalePyramid pyramid;
  const uchar* level1 = pyramid.Level(first, 1).constBits();
  const uchar* level3 = pyramid.Level(first, 3).constBits();
  EXPECT_TRUE(onHugePageBoundary(level1));  // 1050 x 650: 2.7 MB

  pyramid.Clear();
  TpvScalePyramid fresh;
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(pyramid.Level(second, n), fresh.Level(second, n)) << "level " << n;
  EXPECT_EQ(pyramid.Level(second, 1).constBits(), level1);
  EXPECT_EQ(pyramid.Level(second, 3).constBits(), level3);
}

// A dropped level someone still holds a copy of is never written over.
TEST(ScalePyramid, HeldLevelIsNotWrittenOver)
{
  const QImage first = noisePicture(300, 200, 5), second = noisePicture(300, 200, 6);
  TpvScalePyramid pyramid;
  const QImage held = pyramid.Level(first, 1);
  const QImage heldPixels = held.copy();
  pyramid.Clear();
  TpvScalePyramid fresh;
  EXPECT_EQ(pyramid.Level(second, 1), fresh.Level(second, 1));
  EXPECT_EQ(held, heldPixels);
}

// After Release, or for a picture of another size, levels are made to the
// new sizes.
TEST(ScalePyramid, OtherSizesGetLevelsOfTheirOwn)
{
  const QImage wide = noisePicture(400, 100, 7), tall = noisePicture(101, 333, 8);
  TpvScalePyramid pyramid;
  pyramid.Level(wide, 4);
  pyramid.Clear();
  TpvScalePyramid fresh;
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(pyramid.Level(tall, n), fresh.Level(tall, n)) << "level " << n;
  pyramid.Release();
  EXPECT_EQ(pyramid.Level(wide, 2), TpvScalePyramid().Level(wide, 2));
}

}  // namespace
