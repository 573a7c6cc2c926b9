#include <gtest/gtest.h>

#include "tagg2d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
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
    : Width(width), Height(height), FBytes(GuardBytes * 2 + size_t(width) * size_t(height) * 4, GuardByte)
  {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        Set(x, y, fill);
  }

  uint8_t* Data() { return FBytes.data() + GuardBytes; }
  TPixel At(int x, int y) const
  {
    const uint8_t* p = FBytes.data() + GuardBytes + (size_t(y) * Width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  void Set(int x, int y, TPixel c)
  {
    uint8_t* p = Data() + (size_t(y) * Width + x) * 4;
    for (int i = 0; i < 4; ++i)
      p[i] = c[i];
  }
  bool GuardsIntact() const
  {
    for (size_t i = 0; i < GuardBytes; ++i)
      if (FBytes[i] != GuardByte || FBytes[FBytes.size() - 1 - i] != GuardByte)
        return false;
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

TQuad RectQuad(double left, double top, double right, double bottom)
{
  return {left, top, right, top, right, bottom, left, bottom};
}

// Draws all of `src` onto `quad` of `dst`, as the composition does.
void Warp(TBuffer& dst, TBuffer& src, const TQuad& q, uint8_t resample, bool flip = false)
{
  TAgg2D agg;
  agg.Attach(dst.Data(), dst.Width, dst.Height, flip);
  agg.ImageResample(resample);
  agg.TransformImage(src.Data(), src.Width, src.Height, 0, 0, src.Width, src.Height, q.X1, q.Y1, q.X2, q.Y2, q.X3, q.Y3,
                     q.X4, q.Y4);
}

// A source whose every pixel differs from its neighbours.
TBuffer PatternSource(int width, int height)
{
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
TEST_P(BlendTest, FullCoverage)
{
  const auto& [c, resample] = GetParam();
  TBuffer src(8, 8, c.Source);
  TBuffer dst(4, 4, c.Destination);
  Warp(dst, src, RectQuad(-4, -4, 12, 12), resample);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      ASSERT_EQ(dst.At(x, y), c.Expected) << c.Name << " at " << x << "," << y;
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
TEST(TAgg2D, HalfCoveredPixelBlendsAtCoverage128)
{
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
TEST(TAgg2D, IdentityWithoutResamplingCopiesTheSource)
{
  TBuffer src = PatternSource(16, 12);
  TBuffer dst(16, 12, {1, 2, 3, 4});
  Warp(dst, src, RectQuad(0, 0, 16, 12), TAgg2D::NoResample);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(dst.At(x, y), src.At(x, y)) << x << "," << y;
}

// Resampling weighs each pixel with the bilinear table at phase 0: the pixel
// itself 16256, its right and lower neighbours 64 each, the diagonal 0 (of
// 16384). A neighbour outside the source adds transparent black.
TEST(TAgg2D, IdentityWithResamplingFollowsTheFilterTable)
{
  TBuffer src = PatternSource(16, 12);
  TBuffer dst(16, 12);
  Warp(dst, src, RectQuad(0, 0, 16, 12), TAgg2D::ResampleAlways);
  auto sample = [&](int x, int y, int channel) { return (x < 16 && y < 12) ? int(src.At(x, y)[channel]) : 0; };
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      int c[4];
      for (int i = 0; i < 4; ++i)
        c[i] = (8192 + 16256 * sample(x, y, i) + 64 * sample(x + 1, y, i) + 64 * sample(x, y + 1, i)) / 16384;
      for (int i = 0; i < 3; ++i)
        c[i] = std::min(c[i], c[3]);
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

// The bilinear table's column (or row) weights at phase f (0..255) of a
// position: the lower pixel weighs 64 * (255 - f), the upper 64 * (f + 1),
// except at phase 255 where the table's normalisation gives 64 and 16320.
std::array<int, 2> BilinearWeights(int f)
{
  if (f == 255)
    return {64, 16320};
  return {64 * (255 - f), 64 * (f + 1)};
}

// Shifting the picture by a fraction of a pixel puts every sample at one
// phase; across all phases the resampled colour follows the weight rule, also
// where the four weights do not add up to exactly 16384.
TEST(TAgg2D, ResamplingFollowsTheWeightRuleAtEveryPhase)
{
  TBuffer src(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t a = uint8_t(255 - ((x * 13 + y * 7) % 5) * 60);  // 255 down to 15
      src.Set(x, y,
              {uint8_t((x * 41 + y * 3) % (a + 1)), uint8_t((x * 9 + y * 23) % (a + 1)),
               uint8_t((x * 5 + y * 51) % (a + 1)), a});
    }
  int uneven = 0;
  for (int fx = 0; fx < 256; ++fx) {
    const int fy = (fx * 7 + 3) % 256;
    const double tx = -fx / 256.0, ty = -fy / 256.0;
    TBuffer dst(16, 16);
    Warp(dst, src, TQuad{tx, ty, 16 + tx, ty, 16 + tx, 16 + ty, tx, 16 + ty}, TAgg2D::ResampleAlways);
    const auto wx = BilinearWeights(fx), wy = BilinearWeights(fy);
    int w[2][2], total = 0;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        total += w[j][i] = (wy[j] * wx[i] + 8192) >> 14;
    uneven += total != 16384;
    for (int y = 0; y < 15; ++y)  // the last row and column are partly covered
      for (int x = 0; x < 15; ++x) {
        int c[4];
        for (int k = 0; k < 4; ++k) {
          int sum = 8192;
          for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
              sum += w[j][i] * src.At(x + i, y + j)[k];
          c[k] = sum / total;
        }
        c[3] = std::min(c[3], 255);
        for (int k = 0; k < 3; ++k)
          c[k] = std::min(c[k], c[3]);
        // Blended at full coverage onto transparent black.
        const TPixel expected = c[3] == 255 ? TPixel{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255}
                                            : TPixel{uint8_t((c[0] * c[3]) >> 8), uint8_t((c[1] * c[3]) >> 8),
                                                     uint8_t((c[2] * c[3]) >> 8), uint8_t(c[3])};
        ASSERT_EQ(dst.At(x, y), expected) << "phase " << fx << "," << fy << " at " << x << "," << y;
      }
  }
  EXPECT_GT(uneven, 0);  // some phases take the division path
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

TEST_P(SampleTest, RedChannel)
{
  const TSampleCase& c = GetParam();
  TBuffer src(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      src.Set(x, y, {uint8_t(x == 0 ? 0 : 200), 0, 0, 255});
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
TEST(TAgg2D, SamplesBeyondTheSourceLeaveTheDestination)
{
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
        if (x >= 4 || y >= 4) {
          ASSERT_EQ(dst.At(x, y), marker) << x << "," << y;
        } else if (x < 3 && y < 3) {
          ASSERT_NE(dst.At(x, y), marker) << x << "," << y;
        }
      }
  }
}

// ---------------------------------------------------------------- perspective

// The projective mapping that takes the four points `from` onto `to`, solved
// in double from its eight linear equations (h8 = 1).
class TProjective {
public:
  TProjective(const std::array<std::array<double, 2>, 4>& from, const std::array<std::array<double, 2>, 4>& to)
  {
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
      const double x = from[i][0], y = from[i][1], u = to[i][0], v = to[i][1];
      const double rowU[9] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
      const double rowV[9] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
      std::copy_n(rowU, 9, a[2 * i]);
      std::copy_n(rowV, 9, a[2 * i + 1]);
    }
    for (int c = 0; c < 8; ++c) {  // Gauss-Jordan with partial pivoting
      int pivot = c;
      for (int r = c + 1; r < 8; ++r)
        if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
          pivot = r;
      std::swap(a[c], a[pivot]);
      for (int r = 0; r < 8; ++r)
        if (r != c) {
          const double f = a[r][c] / a[c][c];
          for (int k = c; k < 9; ++k)
            a[r][k] -= f * a[c][k];
        }
    }
    for (int i = 0; i < 8; ++i)
      FH[i] = a[i][8] / a[i][i];
  }

  std::array<double, 2> operator()(double x, double y) const
  {
    const double w = FH[6] * x + FH[7] * y + 1;
    return {(FH[0] * x + FH[1] * y + FH[2]) / w, (FH[3] * x + FH[4] * y + FH[5]) / w};
  }

private:
  double FH[8];
};

// Red, green, blue of the source sampled bilinearly at (u, v) in source
// pixels, pixel (i, j) centred at (i + 0.5, j + 0.5); (u, v) at least half a
// pixel inside the source.
std::array<double, 3> BilinearSample(const TBuffer& src, double u, double v)
{
  const double fx = u - 0.5, fy = v - 0.5;
  const int i = int(std::floor(fx)), j = int(std::floor(fy));
  const double a = fx - i, b = fy - j;
  std::array<double, 3> out;
  for (int k = 0; k < 3; ++k)
    out[k] = (1 - b) * ((1 - a) * src.At(i, j)[k] + a * src.At(i + 1, j)[k]) +
             b * ((1 - a) * src.At(i, j + 1)[k] + a * src.At(i + 1, j + 1)[k]);
  return out;
}

// The area of the quadrilateral inside the pixel (x, y): the quadrilateral
// clipped to the pixel's square, one side at a time.
double CoveredArea(const TQuad& q, int x, int y)
{
  std::vector<std::array<double, 2>> poly{{q.X1, q.Y1}, {q.X2, q.Y2}, {q.X3, q.Y3}, {q.X4, q.Y4}};
  // Keeps the part where side(p) >= 0; side is linear.
  const auto clip = [&poly](const std::function<double(const std::array<double, 2>&)>& side) {
    std::vector<std::array<double, 2>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      const double sa = side(a), sb = side(b);
      if (sa >= 0)
        out.push_back(a);
      if ((sa < 0) != (sb < 0)) {
        const double t = sa / (sa - sb);
        out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
      }
    }
    poly = out;
  };
  clip([x](const auto& p) { return p[0] - x; });
  clip([x](const auto& p) { return x + 1 - p[0]; });
  clip([y](const auto& p) { return p[1] - y; });
  clip([y](const auto& p) { return y + 1 - p[1]; });
  double twice = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    twice += a[0] * b[1] - b[0] * a[1];
  }
  return std::abs(twice) / 2;
}

// A quadrilateral without parallel sides, so that the mapping's denominator
// changes along every row: positions stepped between the ends of a span then
// differ from the exact mapping inside it (by up to 7 source pixels here), and
// the ends themselves must be the right points. Computed here in double: the
// projective mapping from the four corners, each row's span (the pixels the
// quadrilateral covers), its ends mapped exactly, the positions between them
// stepped linearly, and the source sampled bilinearly there. Away from the
// edges (pixels wholly covered whose samples all lie inside the source) the
// renderer must match within kTolerance per channel (of 255): it keeps
// positions to 1/256 pixel, weighs in 1/256 (bilinear) or 1/16384 (filter
// table) and truncates; the worst seen is 0.66. The source changes by 8 to 19
// a pixel, so a position a quarter of a pixel off shows.
TEST(TAgg2D, PerspectiveQuadSamplesBetweenSpanEndsOfTheProjectiveMapping)
{
  constexpr int kWidth = 32, kHeight = 24, kSize = 48;
  constexpr double kTolerance = 1.25;
  TBuffer src(kWidth, kHeight);
  for (int j = 0; j < kHeight; ++j)
    for (int i = 0; i < kWidth; ++i)
      src.Set(i, j,
              {uint8_t(8 * i + 4), uint8_t(10 * j + 5),
               uint8_t(240 - ((i - 16) * (i - 16) + (j - 12) * (j - 12)) * 3 / 5), 255});
  const TQuad q{3.7, 2.5, 44.0, 14.0, 41.1, 34.2, 3.2, 46.8};
  const TProjective toSource({{{q.X1, q.Y1}, {q.X2, q.Y2}, {q.X3, q.Y3}, {q.X4, q.Y4}}},
                             {{{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}}});

  for (uint8_t resample : {TAgg2D::NoResample, TAgg2D::ResampleAlways}) {
    TBuffer dst(kSize, kSize);
    Warp(dst, src, q, resample);
    int checked = 0;
    double worstBend = 0;
    for (int y = 0; y < kSize; ++y) {
      std::vector<int> covered;
      for (int x = 0; x < kSize; ++x)
        if (CoveredArea(q, x, y) > 0)
          covered.push_back(x);
      if (covered.empty())
        continue;
      const int first = covered.front(), length = covered.back() - first + 1;
      const auto start = toSource(first + 0.5, y + 0.5);
      const auto end = toSource(first + 0.5 + length, y + 0.5);
      for (int x = first; x < first + length; ++x) {
        const double k = double(x - first) / length;
        const double u = start[0] + k * (end[0] - start[0]), v = start[1] + k * (end[1] - start[1]);
        // Away from the edges: the pixel wholly covered and every sample it
        // takes inside the source.
        if (CoveredArea(q, x, y) < 1 - 1e-9 || !(u >= 1 && u <= kWidth - 1 && v >= 1 && v <= kHeight - 1))
          continue;
        // A sliver at either end of the span may or may not count as covered: none here.
        ASSERT_GE(CoveredArea(q, first, y), 1.0 / 64) << y;
        ASSERT_GE(CoveredArea(q, first + length - 1, y), 1.0 / 64) << y;
        ++checked;
        const auto exact = toSource(x + 0.5, y + 0.5);
        worstBend = std::max(worstBend, std::hypot(exact[0] - u, exact[1] - v));
        const std::array<double, 3> expected = BilinearSample(src, u, v);
        ASSERT_EQ(dst.At(x, y)[3], 255) << x << "," << y;
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(dst.At(x, y)[c], expected[c], kTolerance)
            << "channel " << c << " at " << x << "," << y << " resample " << int(resample);
      }
    }
    EXPECT_GT(checked, 900);
    EXPECT_GT(worstBend, 5.0);  // the quadrilateral is far from affine
  }
}

// ---------------------------------------------------------------- modes and settings

class QuadTest : public ::testing::TestWithParam<TQuad> {};

// The perspective mapping's scale counts as 1.0, so "resample when scaling
// down" never resamples, while "always" takes the resampling path.
TEST_P(QuadTest, ModeTwoDrawsAsModeZero)
{
  TBuffer src = PatternSource(24, 20);
  TBuffer never(32, 32, {5, 6, 7, 8}), always(32, 32, {5, 6, 7, 8}), zoomOut(32, 32, {5, 6, 7, 8});
  Warp(never, src, GetParam(), TAgg2D::NoResample);
  Warp(always, src, GetParam(), TAgg2D::ResampleAlways);
  Warp(zoomOut, src, GetParam(), TAgg2D::ResampleOnZoomOut);
  EXPECT_TRUE(never.SamePixels(zoomOut));
  EXPECT_FALSE(never.SamePixels(always));
}

// Drawing row 0 is the last row in memory when the buffer is flipped.
TEST_P(QuadTest, FlipDrawsIntoMirroredRows)
{
  TBuffer src = PatternSource(24, 20);
  TBuffer plain(32, 32), flipped(32, 32);
  Warp(plain, src, GetParam(), TAgg2D::ResampleAlways);
  Warp(flipped, src, GetParam(), TAgg2D::ResampleAlways, true);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(flipped.At(x, 31 - y), plain.At(x, y)) << x << "," << y;
  EXPECT_TRUE(flipped.GuardsIntact());
}

// ImageFlip reads the source bottom row first: the same as drawing the
// source with its rows reversed.
TEST_P(QuadTest, ImageFlipReadsTheSourceUpsideDown)
{
  TBuffer src = PatternSource(24, 20), reversed(24, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x)
      reversed.Set(x, 19 - y, src.At(x, y));
  const TQuad& q = GetParam();
  for (uint8_t resample : {TAgg2D::NoResample, TAgg2D::ResampleAlways}) {
    TBuffer expected(32, 32), dst(32, 32);
    Warp(expected, reversed, q, resample);
    TAgg2D agg;
    agg.Attach(dst.Data(), 32, 32, false);
    agg.ImageResample(resample);
    agg.ImageFlip(true);
    agg.TransformImage(src.Data(), 24, 20, 0, 0, 24, 20, q.X1, q.Y1, q.X2, q.Y2, q.X3, q.Y3, q.X4, q.Y4);
    EXPECT_TRUE(dst.SamePixels(expected)) << int(resample);
  }
}

INSTANTIATE_TEST_SUITE_P(Quads, QuadTest,
                         ::testing::Values(GeneralQuad, TQuad{-10, -6, 40, 2, 36, 45, -3, 38},
                                           TQuad{4, 4, 28, 28, 28, 4, 4, 28}));

TEST(TAgg2D, SecondAttachResetsTheResampleMode)
{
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
TEST(TAgg2D, EveryFilterDrawsInsideTheQuad)
{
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

TEST(TAgg2D, QuadBeyondTheBufferIsClippedToIt)
{
  TBuffer src = PatternSource(64, 64);
  TBuffer dst(16, 16);
  Warp(dst, src, TQuad{-30, -25, 50, -20, 45, 41, -28, 36}, TAgg2D::ResampleAlways);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(dst.At(x, y)[3], 255) << x << "," << y;
  EXPECT_TRUE(dst.GuardsIntact());
}

// Both lobes of a bow tie are filled by the non-zero rule; the two triangles
// between them stay untouched.
TEST(TAgg2D, SelfCrossingQuadFillsBothLobes)
{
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
TEST_P(BadInputTest, StaysInsideTheBuffer)
{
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
    agg.TransformImage(src.Data(), 8, 8, c.Left, c.Top, c.Right, c.Bottom, q.X1, q.Y1, q.X2, q.Y2, q.X3, q.Y3, q.X4,
                       q.Y4);
    EXPECT_TRUE(dst.GuardsIntact()) << c.Name;
    if (!c.MayDraw) {
      EXPECT_TRUE(dst.SamePixels(untouched)) << c.Name;
    }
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
TEST(TAgg2D, UnusableBuffersDrawNothing)
{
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
TEST(TAgg2D, DrawsRepeatedlyOverTheBuffer)
{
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
