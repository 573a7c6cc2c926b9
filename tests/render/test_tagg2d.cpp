#include <gtest/gtest.h>

#include "tagg2d.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using TPixel = std::array<uint8_t, 4>;  // R, G, B, A

// A packed RGBA buffer with guard bytes on both sides, to prove that no
// drawing reaches beyond it.
class TBuffer {
public:
  static constexpr size_t GuardBytes = 4096;
  static constexpr uint8_t GuardByte = 0xA5;

  TBuffer(int width, int height, TPixel fill = {0, 0, 0, 0})
    : Width(width), Height(height),
      FBytes(GuardBytes * 2 + size_t(width) * size_t(height) * 4, GuardByte) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, fill);
  }

  uint8_t* Data() { return FBytes.data() + GuardBytes; }
  TPixel At(int x, int y) const {
    const uint8_t* p = FBytes.data() + GuardBytes + (size_t(y) * Width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  void Set(int x, int y, TPixel c) {
    uint8_t* p = Data() + (size_t(y) * Width + x) * 4;
    for (int i = 0; i < 4; ++i) p[i] = c[i];
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < GuardBytes; ++i)
      if (FBytes[i] != GuardByte || FBytes[FBytes.size() - 1 - i] != GuardByte) return false;
    return true;
  }
  bool SamePixels(const TBuffer& other) const { return FBytes == other.FBytes; }

  const int Width, Height;

private:
  std::vector<uint8_t> FBytes;
};

struct TQuad {
  double X1, Y1, X2, Y2, X3, Y3, X4, Y4;
};

TQuad RectQuad(double left, double top, double right, double bottom) {
  return {left, top, right, top, right, bottom, left, bottom};
}

// Draws all of `src` onto `quad` of `dst`, as the composition does.
void Warp(TBuffer& dst, TBuffer& src, const TQuad& q, uint8_t resample, bool flip = false) {
  TAgg2D agg;
  agg.Attach(dst.Data(), dst.Width, dst.Height, flip);
  agg.ImageResample(resample);
  agg.TransformImage(src.Data(), src.Width, src.Height, 0, 0, src.Width, src.Height,
                     q.X1, q.Y1, q.X2, q.Y2, q.X3, q.Y3, q.X4, q.Y4);
}

// A source whose every pixel differs from its neighbours.
TBuffer PatternSource(int width, int height) {
  TBuffer src(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      src.Set(x, y, {uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 29), uint8_t(200 - x * 3 - y * 7), 255});
  return src;
}

const TQuad GeneralQuad{3.2, 1.7, 28.9, 5.1, 25.4, 30.6, 1.1, 24.3};

// ---------------------------------------------------------------- blending

struct TBlendCase {
  const char* Name;
  TPixel Source;       // uniform source colour
  TPixel Destination;  // what the destination held
  TPixel Expected;
};

class BlendTest : public ::testing::TestWithParam<std::tuple<TBlendCase, uint8_t>> {};

// A uniform source covering the whole destination generates its own colour
// at full coverage in every mode, so each pixel shows the blend rule alone.
TEST_P(BlendTest, FullCoverage) {
  const auto& [c, resample] = GetParam();
  TBuffer src(8, 8, c.Source);
  TBuffer dst(4, 4, c.Destination);
  Warp(dst, src, RectQuad(-4, -4, 12, 12), resample);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(dst.At(x, y), c.Expected) << c.Name << " at " << x << "," << y;
  EXPECT_TRUE(dst.GuardsIntact());
}

const TBlendCase BlendCases[] = {
  {"opaque written unchanged", {10, 20, 30, 255}, {200, 100, 50, 77}, {10, 20, 30, 255}},
  {"half alpha scaled once more", {128, 0, 0, 128}, {0, 0, 0, 0}, {64, 0, 0, 128}},
  // R = (128*128) >> 8, B = ((0-200)*128 + 200*256) >> 8, A = 128 + 255 - ((128*255 + 255) >> 8)
  {"half alpha over opaque", {128, 0, 0, 128}, {0, 0, 200, 255}, {64, 0, 100, 255}},
  // alpha 1: R = ((1-100)*1 + 100*256) >> 8, A = 1 + 40 - ((40 + 255) >> 8)
  {"alpha one", {1, 1, 1, 1}, {100, 100, 100, 40}, {99, 99, 99, 40}},
  {"transparent leaves pixel", {0, 0, 0, 0}, {9, 8, 7, 6}, {9, 8, 7, 6}},
};

INSTANTIATE_TEST_SUITE_P(Modes, BlendTest,
                         ::testing::Combine(::testing::ValuesIn(BlendCases),
                                            ::testing::Values(TAgg2D::NoResample, TAgg2D::ResampleAlways)));

// An edge through the middle of a pixel column gives it coverage 128:
// alpha = (255 * 129) >> 8 = 128 and each colour channel (c * 128) >> 8.
TEST(TAgg2D, HalfCoveredPixelBlendsAtCoverage128) {
  for (uint8_t resample : {TAgg2D::NoResample, TAgg2D::ResampleAlways}) {
    TBuffer src(8, 8, {200, 101, 51, 255});
    TBuffer dst(4, 4);
    TAgg2D agg;
    agg.Attach(dst.Data(), 4, 4, false);
    agg.ImageResample(resample);
    // Source columns 0..5 onto destination x 0..2.5, so pixel 2 samples source x 5.0.
    agg.TransformImage(src.Data(), 8, 8, 0, 0, 5, 8, 0, 0, 2.5, 0, 2.5, 4, 0, 4);
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(dst.At(0, y), (TPixel{200, 101, 51, 255}));
      EXPECT_EQ(dst.At(1, y), (TPixel{200, 101, 51, 255}));
      EXPECT_EQ(dst.At(2, y), (TPixel{100, 50, 25, 128}));
      EXPECT_EQ(dst.At(3, y), (TPixel{0, 0, 0, 0}));
    }
  }
}

// ---------------------------------------------------------------- sampling

// Without resampling, the identity mapping samples every pixel at its centre.
TEST(TAgg2D, IdentityWithoutResamplingCopiesTheSource) {
  TBuffer src = PatternSource(16, 12);
  TBuffer dst(16, 12, {1, 2, 3, 4});
  Warp(dst, src, RectQuad(0, 0, 16, 12), TAgg2D::NoResample);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(dst.At(x, y), src.At(x, y)) << x << "," << y;
}

// Resampling weighs each pixel with the bilinear table at phase 0: the pixel
// itself 16256, its right and lower neighbours 64 each, the diagonal 0 (of
// 16384). A neighbour outside the source adds transparent black.
TEST(TAgg2D, IdentityWithResamplingFollowsTheFilterTable) {
  TBuffer src = PatternSource(16, 12);
  TBuffer dst(16, 12);
  Warp(dst, src, RectQuad(0, 0, 16, 12), TAgg2D::ResampleAlways);
  auto sample = [&](int x, int y, int channel) {
    return (x < 16 && y < 12) ? int(src.At(x, y)[channel]) : 0;
  };
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      int c[4];
      for (int i = 0; i < 4; ++i)
        c[i] = (8192 + 16256 * sample(x, y, i) + 64 * sample(x + 1, y, i) + 64 * sample(x, y + 1, i)) / 16384;
      for (int i = 0; i < 3; ++i) c[i] = std::min(c[i], c[3]);
      TPixel expected;
      if (c[3] == 255) {
        expected = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255};
      } else {  // blended onto transparent black at full coverage
        const int alpha = (c[3] * 256) >> 8;
        expected = {uint8_t((c[0] * alpha) >> 8), uint8_t((c[1] * alpha) >> 8), uint8_t((c[2] * alpha) >> 8),
                    uint8_t(alpha)};
      }
      ASSERT_EQ(dst.At(x, y), expected) << x << "," << y;
    }
}

struct TSampleCase {
  const char* Name;
  int DestinationSize;  // the 4 x 4 source is drawn over the whole destination
  int X, Y;
  uint8_t Resample;
  uint8_t ExpectedRed;
};

// A 4 x 4 source whose rows are alike: red 0 in column 0, 200 beyond.
class SampleTest : public ::testing::TestWithParam<TSampleCase> {};

TEST_P(SampleTest, RedChannel) {
  const TSampleCase& c = GetParam();
  TBuffer src(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.Set(x, y, {uint8_t(x == 0 ? 0 : 200), 0, 0, 255});
  TBuffer dst(c.DestinationSize, c.DestinationSize);
  Warp(dst, src, RectQuad(0, 0, c.DestinationSize, c.DestinationSize), c.Resample);
  EXPECT_EQ(dst.At(c.X, c.Y)[0], c.ExpectedRed) << c.Name;
  EXPECT_EQ(dst.At(c.X, c.Y)[3], 255) << c.Name;
}

const TSampleCase SampleCases[] = {
  // Twice the size: pixel 1 samples source x 0.75, 1/256 position 192, phase 64.
  // Bilinear: (32768 + 256 * (192 * 0 + 64 * 200)) >> 16 = 50.
  {"bilinear at phase 64", 8, 1, 3, TAgg2D::NoResample, 50},
  // Table weights W[191] = 12224, W[447] = 4160; sample weights 9120, 3104,
  // 3104, 1056; (8192 + (3104 + 1056) * 200) / 16384 = 51.
  {"resampled at phase 64", 8, 1, 3, TAgg2D::ResampleAlways, 51},
  // Three times the size: pixel 3 samples source x 3.5 / 3 = 1.1666, 298.67
  // in 1/256, truncated to 298 (phase 170): (32768 + 170 * 256 * 200) >> 16 = 133;
  // rounding to 299 would give 134.
  {"positions truncate toward zero", 12, 3, 3, TAgg2D::NoResample, 133},
};

INSTANTIATE_TEST_SUITE_P(Hand, SampleTest, ::testing::ValuesIn(SampleCases));

// Samples that lie a pixel or more beyond the source take the transparent
// background and leave the destination as it was.
TEST(TAgg2D, SamplesBeyondTheSourceLeaveTheDestination) {
  for (uint8_t resample : {TAgg2D::NoResample, TAgg2D::ResampleAlways}) {
    TBuffer src = PatternSource(4, 4);
    const TPixel marker{11, 22, 33, 44};
    TBuffer dst(16, 16, marker);
    TAgg2D agg;
    agg.Attach(dst.Data(), 16, 16, false);
    agg.ImageResample(resample);
    // A 16 x 16 source rectangle of a 4 x 4 picture, one to one.
    agg.TransformImage(src.Data(), 4, 4, 0, 0, 16, 16, 0, 0, 16, 0, 16, 16, 0, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        if (x >= 4 || y >= 4)
          ASSERT_EQ(dst.At(x, y), marker) << x << "," << y;
        else if (x < 3 && y < 3)
          ASSERT_NE(dst.At(x, y), marker) << x << "," << y;
      }
  }
}

// ---------------------------------------------------------------- modes and settings

class QuadTest : public ::testing::TestWithParam<TQuad> {};

// The perspective mapping's scale counts as 1.0, so "resample when scaling
// down" never resamples, while "always" takes the resampling path.
TEST_P(QuadTest, ModeTwoDrawsAsModeZero) {
  TBuffer src = PatternSource(24, 20);
  TBuffer never(32, 32, {5, 6, 7, 8}), always(32, 32, {5, 6, 7, 8}), zoomOut(32, 32, {5, 6, 7, 8});
  Warp(never, src, GetParam(), TAgg2D::NoResample);
  Warp(always, src, GetParam(), TAgg2D::ResampleAlways);
  Warp(zoomOut, src, GetParam(), TAgg2D::ResampleOnZoomOut);
  EXPECT_TRUE(never.SamePixels(zoomOut));
  EXPECT_FALSE(never.SamePixels(always));
}

// Drawing row 0 is the last row in memory when the buffer is flipped.
TEST_P(QuadTest, FlipDrawsIntoMirroredRows) {
  TBuffer src = PatternSource(24, 20);
  TBuffer plain(32, 32), flipped(32, 32);
  Warp(plain, src, GetParam(), TAgg2D::ResampleAlways);
  Warp(flipped, src, GetParam(), TAgg2D::ResampleAlways, true);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(flipped.At(x, 31 - y), plain.At(x, y)) << x << "," << y;
  EXPECT_TRUE(flipped.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Quads, QuadTest,
                         ::testing::Values(GeneralQuad, TQuad{-10, -6, 40, 2, 36, 45, -3, 38},
                                           TQuad{4, 4, 28, 28, 28, 4, 4, 28}));

TEST(TAgg2D, SecondAttachResetsTheResampleMode) {
  TBuffer src = PatternSource(24, 20);
  TBuffer expected(32, 32), dst(32, 32);
  Warp(expected, src, GeneralQuad, TAgg2D::NoResample);

  TAgg2D agg;
  TBuffer first(32, 32);
  agg.Attach(first.Data(), 32, 32, false);
  agg.ImageResample(TAgg2D::ResampleAlways);
  agg.Attach(dst.Data(), 32, 32, false);
  const TQuad& q = GeneralQuad;
  agg.TransformImage(src.Data(), 24, 20, 0, 0, 24, 20, q.X1, q.Y1, q.X2, q.Y2, q.X3, q.Y3, q.X4, q.Y4);
  EXPECT_TRUE(dst.SamePixels(expected));
}

// The other filters run through their own generators and stay inside the buffer.
TEST(TAgg2D, EveryFilterDrawsInsideTheQuad) {
  TBuffer src = PatternSource(24, 20);
  for (uint8_t filter = TAgg2D::NoFilter; filter <= TAgg2D::Blackman144; ++filter)
    for (uint8_t resample : {TAgg2D::NoResample, TAgg2D::ResampleAlways}) {
      TBuffer dst(32, 32);
      TAgg2D agg;
      agg.Attach(dst.Data(), 32, 32, false);
      agg.ImageFilter(filter);
      agg.ImageResample(resample);
      agg.TransformImage(src.Data(), 24, 20, 0, 0, 24, 20, 4, 4, 20, 4, 20, 20, 4, 20);
      EXPECT_NE(dst.At(12, 12), (TPixel{0, 0, 0, 0})) << int(filter);
      EXPECT_EQ(dst.At(25, 25), (TPixel{0, 0, 0, 0})) << int(filter);
      EXPECT_TRUE(dst.GuardsIntact()) << int(filter);
    }
}

// ---------------------------------------------------------------- geometry

TEST(TAgg2D, QuadBeyondTheBufferIsClippedToIt) {
  TBuffer src = PatternSource(64, 64);
  TBuffer dst(16, 16);
  Warp(dst, src, TQuad{-30, -25, 50, -20, 45, 41, -28, 36}, TAgg2D::ResampleAlways);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(dst.At(x, y)[3], 255) << x << "," << y;
  EXPECT_TRUE(dst.GuardsIntact());
}

// Both lobes of a bow tie are filled by the non-zero rule; the two triangles
// between them stay untouched.
TEST(TAgg2D, SelfCrossingQuadFillsBothLobes) {
  TBuffer src(8, 8, {90, 80, 70, 255});
  TBuffer dst(32, 32);
  TAgg2D agg;
  agg.Attach(dst.Data(), 32, 32, false);
  // A 4 x 4 part of a uniform 8 x 8 picture: the lobes' source positions stay near it.
  agg.TransformImage(src.Data(), 8, 8, 2, 2, 6, 6, 0, 0, 32, 32, 32, 0, 0, 32);
  EXPECT_EQ(dst.At(3, 16), (TPixel{90, 80, 70, 255}));
  EXPECT_EQ(dst.At(28, 16), (TPixel{90, 80, 70, 255}));
  EXPECT_EQ(dst.At(16, 3), (TPixel{0, 0, 0, 0}));
  EXPECT_EQ(dst.At(16, 28), (TPixel{0, 0, 0, 0}));
  EXPECT_TRUE(dst.GuardsIntact());
}

struct TBadCase {
  const char* Name;
  TQuad Quad;
  int Left, Top, Right, Bottom;  // source rectangle of the 8 x 8 source
  bool MayDraw;                  // false: the destination must stay unchanged
};

class BadInputTest : public ::testing::TestWithParam<TBadCase> {};

// Degenerate and hostile geometry neither crashes nor writes outside the
// buffer; what must draw nothing leaves every pixel alone.
TEST_P(BadInputTest, StaysInsideTheBuffer) {
  const TBadCase& c = GetParam();
  TBuffer src = PatternSource(8, 8);
  const TPixel marker{11, 22, 33, 44};
  for (uint8_t resample : {TAgg2D::NoResample, TAgg2D::ResampleAlways}) {
    TBuffer dst(16, 16, marker);
    const TBuffer untouched(16, 16, marker);
    TAgg2D agg;
    agg.Attach(dst.Data(), 16, 16, false);
    agg.ImageResample(resample);
    const TQuad& q = c.Quad;
    agg.TransformImage(src.Data(), 8, 8, c.Left, c.Top, c.Right, c.Bottom, q.X1, q.Y1, q.X2, q.Y2, q.X3, q.Y3,
                       q.X4, q.Y4);
    EXPECT_TRUE(dst.GuardsIntact()) << c.Name;
    if (!c.MayDraw) EXPECT_TRUE(dst.SamePixels(untouched)) << c.Name;
  }
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

const TBadCase BadCases[] = {
  {"one point", {5, 5, 5, 5, 5, 5, 5, 5}, 0, 0, 8, 8, false},
  {"corners on one line", {0, 0, 4, 4, 12, 12, 2, 2}, 0, 0, 8, 8, false},
  {"three corners on one line", {0, 0, 10, 0, 10, 10, 10, 20}, 0, 0, 8, 8, false},
  {"source rectangle without width", {1, 1, 15, 1, 15, 15, 1, 15}, 3, 0, 3, 8, false},
  {"source rectangle without area", {1, 1, 15, 1, 15, 15, 1, 15}, 0, 0, 0, 0, false},
  {"inverted source rectangle", {1, 1, 15, 1, 15, 15, 1, 15}, 8, 8, 0, 0, true},
  {"NaN corner", {NaN, 1, 15, 1, 15, 15, 1, 15}, 0, 0, 8, 8, false},
  {"all NaN", {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}, 0, 0, 8, 8, false},
  {"infinite corner", {1, 1, Inf, 1, 15, 15, 1, 15}, 0, 0, 8, 8, false},
  {"minus infinite corner", {1, 1, 15, 1, 15, -Inf, 1, 15}, 0, 0, 8, 8, false},
  {"huge corner", {1, 1, 1e300, 1, 15, 15, 1, 15}, 0, 0, 8, 8, true},
  {"huge negative corners", {-1e300, -1e300, 15, 1, 15, 15, 1, 1e300}, 0, 0, 8, 8, true},
  {"beyond 32 bits in 1/256", {-2e7, -3e7, 2e7, -2e7, 3e7, 2e7, -2e7, 3e7}, 0, 0, 8, 8, true},
  {"tiny", {7.5, 7.5, 7.5001, 7.5, 7.5001, 7.5001, 7.5, 7.5001}, 0, 0, 8, 8, true},
  {"bow tie near the vanishing line", {0, 0, 16, 16, 16, 0.001, 0, 16}, 0, 0, 8, 8, true},
  {"huge source rectangle", {1, 1, 15, 1, 15, 15, 1, 15}, -2147483647, -2147483647, 2147483647, 2147483647, true},
  {"denormal corner", {5e-324, 5e-324, 15, 1, 15, 15, 1, 15}, 0, 0, 8, 8, true},
};

INSTANTIATE_TEST_SUITE_P(Bad, BadInputTest, ::testing::ValuesIn(BadCases));

// Buffers that cannot be drawn: nothing happens and nothing crashes.
TEST(TAgg2D, UnusableBuffersDrawNothing) {
  TBuffer src = PatternSource(8, 8);
  const TPixel marker{11, 22, 33, 44};
  TBuffer dst(8, 8, marker);
  const TBuffer untouched(8, 8, marker);
  TAgg2D agg;
  // Not attached yet.
  agg.TransformImage(src.Data(), 8, 8, 0, 0, 8, 8, 0, 0, 8, 0, 8, 8, 0, 8);
  EXPECT_TRUE(agg.Attach(dst.Data(), 8, 8, false));
  agg.TransformImage(nullptr, 8, 8, 0, 0, 8, 8, 0, 0, 8, 0, 8, 8, 0, 8);
  agg.TransformImage(src.Data(), 0, 8, 0, 0, 8, 8, 0, 0, 8, 0, 8, 8, 0, 8);
  agg.TransformImage(src.Data(), 8, -1, 0, 0, 8, 8, 0, 0, 8, 0, 8, 8, 0, 8);
  EXPECT_TRUE(dst.SamePixels(untouched));
  EXPECT_TRUE(agg.Attach(nullptr, 8, 8, false));
  agg.TransformImage(src.Data(), 8, 8, 0, 0, 8, 8, 0, 0, 8, 0, 8, 8, 0, 8);
  EXPECT_TRUE(agg.Attach(dst.Data(), 0, 0, false));
  agg.TransformImage(src.Data(), 8, 8, 0, 0, 8, 8, 0, 0, 8, 0, 8, 8, 0, 8);
  EXPECT_TRUE(dst.SamePixels(untouched));
}

// Every call draws over what the buffer holds; the same object draws again.
TEST(TAgg2D, DrawsRepeatedlyOverTheBuffer) {
  TBuffer red(4, 4, {255, 0, 0, 255}), blue(4, 4, {0, 0, 255, 255});
  TBuffer dst(8, 8);
  TAgg2D agg;
  agg.Attach(dst.Data(), 8, 8, false);
  agg.TransformImage(red.Data(), 4, 4, 0, 0, 4, 4, 0, 0, 8, 0, 8, 8, 0, 8);
  agg.TransformImage(blue.Data(), 4, 4, 0, 0, 4, 4, 0, 0, 4, 0, 4, 8, 0, 8);
  EXPECT_EQ(dst.At(1, 4), (TPixel{0, 0, 255, 255}));
  EXPECT_EQ(dst.At(6, 4), (TPixel{255, 0, 0, 255}));
}

}  // namespace
