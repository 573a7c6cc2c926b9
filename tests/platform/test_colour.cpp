#include <gtest/gtest.h>

#include "colour.h"

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace {

using Pixel = std::array<uint8_t, 4>;

// The HSL lightness shift written out step by step, apart from the code under test.
struct Hsl {
  float h, s, l;
};

Hsl toHsl(float r, float g, float b)
{
  float hi = r, lo = r;
  if (g > hi) hi = g;
  if (b > hi) hi = b;
  if (g < lo) lo = g;
  if (b < lo) lo = b;
  Hsl out{0, 0, (hi + lo) / 2};
  if (hi == lo)
    return out;
  const float d = hi - lo;
  if (out.l < 0.5f)
    out.s = d / (hi + lo);
  else
    out.s = d / (2 - hi - lo);
  float h;
  if (r == hi)
    h = (g - b) / d;
  else if (g == hi)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h = h / 6;
  if (h < 0)
    h = h + 1;
  out.h = h;
  return out;
}

float clamp01(float v)
{
  if (std::isnan(v) || v < 0)
    return 0;
  if (v > 1)
    return 1;
  return v;
}

float component(float p, float q, float h)
{
  h -= std::floor(h);
  float six = 6 * h;
  if (six < 1)
    return p + (q - p) * six;
  if (2 * h < 1)
    return q;
  if (3 * h < 2)
    return p + (q - p) * (2.0f / 3.0f - h) * 6;
  return p;
}

uint8_t roundEven(float v)
{
  const long n = std::lrintf(255 * v);  // the default mode rounds ties to even
  return uint8_t(n < 0 ? 0 : n > 255 ? 255 : n);
}

Pixel referenceShift(Pixel px, float t)
{
  Hsl c = toHsl(px[2] / 255.0f, px[1] / 255.0f, px[0] / 255.0f);
  c.l = clamp01(c.l + t);
  c.h = clamp01(c.h);
  c.s = clamp01(c.s);
  float r = c.l, g = c.l, b = c.l;
  if (c.s != 0) {
    const float q = c.l <= 0.5f ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
    const float p = 2 * c.l - q;
    r = component(p, q, c.h + 1.0f / 3.0f);
    g = component(p, q, c.h);
    b = component(p, q, c.h - 1.0f / 3.0f);
  }
  return {roundEven(b), roundEven(g), roundEven(r), px[3]};
}

Pixel shifted(Pixel px, float t)
{
  ShiftLightness(px.data(), t);
  return px;
}

Pixel premultiplied(Pixel px)
{
  PremultiplyPixel(px.data());
  return px;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

struct ShiftCase {
  const char* name;
  Pixel in;
  float t;
  Pixel expected;
};

class LightnessShift : public testing::TestWithParam<ShiftCase> {};

TEST_P(LightnessShift, GivesTheStatedBytes)
{
  const ShiftCase& c = GetParam();
  EXPECT_EQ(shifted(c.in, c.t), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeValues, LightnessShift,
    testing::Values(
        ShiftCase{"ZeroKeepsGrey", {128, 128, 128, 255}, 0, {128, 128, 128, 255}},
        ShiftCase{"ZeroKeepsColour", {10, 200, 60, 255}, 0, {10, 200, 60, 255}},
        ShiftCase{"OneIsWhite", {10, 200, 60, 77}, 1, {255, 255, 255, 77}},
        ShiftCase{"MinusOneIsBlack", {10, 200, 60, 200}, -1, {0, 0, 0, 200}},
        ShiftCase{"InfinityIsWhite", {0, 0, 0, 255}, kInf, {255, 255, 255, 255}},
        ShiftCase{"MinusInfinityIsBlack", {255, 255, 255, 255}, -kInf, {0, 0, 0, 255}},
        ShiftCase{"UndefinedIsBlack", {90, 40, 250, 130}, kNaN, {0, 0, 0, 130}},
        // Byte 2 is red: pure red at lightness 0.25 gives q = 0.5, p = 0; 127.5 rounds to even.
        ShiftCase{"HalfwayRoundsToEven", {0, 0, 255, 255}, -0.25f, {0, 0, 128, 255}},
        // Grey 0 shifted by 127/128 (a texture byte of 255 over a reference of 128).
        ShiftCase{"TextureMaximum", {0, 0, 0, 255}, 127.0f / 128.0f, {253, 253, 253, 255}}),
    [](const testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

TEST(LightnessShift, MatchesReferenceOnRandomPixels)
{
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<float> shift(-1.2f, 1.2f);
  for (int i = 0; i < 200000; ++i) {
    const Pixel px{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))};
    // Shifts of the texture steps: (b - 128) / 128 and (b - r0) / r0.
    const float t = i % 3 == 0 ? (byte(rng) - 128) / 128.0f
                    : i % 3 == 1 ? float(double(byte(rng) - (1 + byte(rng) % 255)) / (1 + byte(rng) % 255))
                                 : shift(rng);
    ASSERT_EQ(shifted(px, t), referenceShift(px, t))
        << int(px[0]) << "," << int(px[1]) << "," << int(px[2]) << " t=" << t;
  }
}

TEST(LightnessShift, ZeroShiftKeepsEveryOpaqueColour)
{
  // A 48-pixel texture byte of 128 gives t = 0 and must leave opaque pixels as they are.
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        const Pixel px{uint8_t(r), uint8_t(g), uint8_t(b), 255};
        ASSERT_EQ(shifted(px, 0), px) << r << "," << g << "," << b;
      }
}

TEST(LightnessShift, RowOfPixelsMatchesOnePixelAtATime)
{
  // Every colour meets every shift of the table once; a row mixes shifts and
  // alphas so that pixels processed together differ in everything.
  const std::array<float, 12> shifts{0,     1,      -1,     kInf,            -kInf, kNaN,
                                     127.0f, -0.25f, 0.5f, 127.0f / 128.0f, 1e-7f, -0.3f};
  std::array<Pixel, 256> row, expected;
  std::array<float, 256> t;
  for (size_t pass = 0; pass < shifts.size(); ++pass)
    for (int r = 0; r < 256; ++r)
      for (int g = 0; g < 256; ++g) {
        for (int b = 0; b < 256; ++b) {
          row[b] = {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(b * 7 + r)};
          t[b] = shifts[(b + pass) % shifts.size()];
          expected[b] = shifted(row[b], t[b]);
        }
        // An odd count leaves a tail after the groups.
        ShiftLightnessPixels(row[0].data(), t.data(), 255);
        ShiftLightnessPixels(row[255].data(), t.data() + 255, 1);
        for (int b = 0; b < 256; ++b)
          ASSERT_EQ(row[b], expected[b]) << r << "," << g << "," << b << " t=" << t[b];
      }
}

struct PremultiplyCase {
  const char* name;
  Pixel in;
  Pixel expected;
};

class Premultiply : public testing::TestWithParam<PremultiplyCase> {};

TEST_P(Premultiply, GivesTheStatedBytes)
{
  EXPECT_EQ(premultiplied(GetParam().in), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeValues, Premultiply,
    testing::Values(PremultiplyCase{"TransparentIsAllZero", {255, 17, 3, 0}, {0, 0, 0, 0}},
                    PremultiplyCase{"OpaqueUnchanged", {255, 17, 3, 255}, {255, 17, 3, 255}},
                    PremultiplyCase{"HalfAlphaFloors", {128, 255, 1, 128}, {64, 128, 0, 128}},
                    PremultiplyCase{"AlmostOpaque", {255, 254, 1, 254}, {254, 253, 0, 254}},
                    PremultiplyCase{"AlphaOne", {255, 254, 0, 1}, {1, 0, 0, 1}}),
    [](const testing::TestParamInfo<PremultiplyCase>& info) { return std::string(info.param.name); });

TEST(Premultiply, MatchesFloorOfProductOnEveryValue)
{
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      const Pixel out = premultiplied({uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)});
      const auto expect = [a](int v) { return a == 0 ? 0 : int(std::floor(v * double(a) / 255.0)); };
      ASSERT_EQ(out[0], expect(c));
      ASSERT_EQ(out[1], expect(255 - c));
      ASSERT_EQ(out[2], expect(c / 2));
      ASSERT_EQ(out[3], a);
    }
}

TEST(Premultiply, RowOfPixelsMatchesOnePixelAtATime)
{
  // Every colour byte with every alpha.
  std::array<Pixel, 255> row, expected;
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 255; ++c) {
      row[c] = {uint8_t(c), uint8_t(255 - c), uint8_t(c + 1), uint8_t(a)};
      expected[c] = premultiplied(row[c]);
    }
    PremultiplyPixels(row[0].data(), int(row.size()));  // an odd count leaves a tail
    for (int c = 0; c < 255; ++c)
      ASSERT_EQ(row[c], expected[c]) << "colour " << c << " alpha " << a;
  }
}
