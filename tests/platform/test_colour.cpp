#include <gtest/gtest.h>

#include "colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The lightness shift from its definition, in double precision, by a route of
// its own: shifting the HSL lightness keeps hue and saturation, so every
// component keeps its place between the smallest and the largest. With L and
// S of the pixel, L' = L + t clamped to 0..1 (undefined gives 0) and the new
// chroma C' = S (1 - |2L' - 1|), a component c becomes
// L' - C'/2 + C' (c - min) / (max - min). Bytes 2, 1, 0 are red, green, blue.
// Returns 255 x the new value of bytes 0, 1, 2, before rounding.
std::array<double, 3> exactShift(Pixel px, float t)
{
  const int red = px[2], green = px[1], blue = px[0];
  const int hi = std::max({red, green, blue});
  const int lo = std::min({red, green, blue});
  double lightness = (hi + lo) / 510.0 + double(t);
  if (!(lightness >= 0))
    lightness = 0;
  if (lightness > 1)
    lightness = 1;
  if (hi == lo)
    return {255 * lightness, 255 * lightness, 255 * lightness};
  const double saturation = double(hi - lo) / (255 - std::abs(hi + lo - 255));
  const double chroma = saturation * (1 - std::abs(2 * lightness - 1));
  const auto component = [&](int c) { return 255 * (lightness - chroma / 2 + chroma * (c - lo) / (hi - lo)); };
  return {component(blue), component(green), component(red)};
}

// Bytes are the nearest integer to 255 x value, ties to even, of the value as
// the code holds it in 32-bit floats: a value within this much of a half may
// round either way (the floats stay within 1.1e-4 of the exact value over
// 5e8 inputs). The table below pins ties that floats hold exactly.
constexpr double kFloatSlack = 1e-3;

bool matchesExactShift(Pixel in, float t, Pixel out)
{
  const std::array<double, 3> exact = exactShift(in, t);
  for (int i = 0; i < 3; ++i)
    if (!(std::abs(out[i] - exact[i]) <= 0.5 + kFloatSlack))
      return false;
  return out[3] == in[3];
}

std::string describe(Pixel in, float t, Pixel out)
{
  const std::array<double, 3> exact = exactShift(in, t);
  std::string s = "in " + std::to_string(in[0]) + "," + std::to_string(in[1]) + "," + std::to_string(in[2]) + "," +
                  std::to_string(in[3]) + " t " + std::to_string(t) + " out " + std::to_string(out[0]) + "," +
                  std::to_string(out[1]) + "," + std::to_string(out[2]) + "," + std::to_string(out[3]) + " exact";
  for (double e : exact) {
    s += ' ';
    s += std::to_string(e);
  }
  return s;
}

// Pixels and shifts to check: edge colours and every shift of the texture
// steps, each colour with the edge shifts, then random pairs. Neighbouring
// entries differ in colour, alpha and shift, so the pixels of one vector
// group differ in everything.
struct Samples {
  std::vector<Pixel> Pixels;
  std::vector<float> Shifts;
};

Samples makeSamples()
{
  std::mt19937 rng(20261214);
  const auto byte = [&rng] { return uint8_t(rng() % 256); };
  Samples s;
  const auto add = [&s](Pixel px, float t) {
    s.Pixels.push_back(px);
    s.Shifts.push_back(t);
  };

  std::vector<Pixel> colours;
  for (int c = 0; c < 256; ++c)
    colours.push_back({uint8_t(c), uint8_t(c), uint8_t(c), uint8_t(255 - c)});
  const uint8_t extremes[] = {0, 1, 127, 128, 254, 255};
  for (uint8_t r : extremes)
    for (uint8_t g : extremes)
      for (uint8_t b : extremes)
        colours.push_back({b, g, r, byte()});
  const float edgeShifts[] = {0,      -0.0f,  1,    -1,   kInf,  -kInf,  kNaN,           1e-7f,
                              -1e-7f, 127.0f, -127, 0.5f, -0.5f, -0.25f, 127.0f / 128.0f};
  for (size_t i = 0; i < colours.size(); ++i)
    for (float t : edgeShifts)
      add(colours[i], t);

  // The shifts the texture steps make: (b - 128) / 128 at 48 pixels and
  // (b - r0) / r0 at 256, with random colours; then any shift around -1..1.
  std::uniform_real_distribution<float> anyShift(-1.2f, 1.2f);
  for (int i = 0; i < 120000; ++i) {
    const Pixel px{byte(), byte(), byte(), byte()};
    const int b = byte(), r0 = 1 + byte() % 255;
    const float t = i % 3 == 0   ? (float(b) - 128) / 128
                    : i % 3 == 1 ? (float(b) - float(r0)) / float(r0)
                                 : anyShift(rng);
    add(px, t);
  }
  return s;
}

const Samples& samples()
{
  static const Samples s = makeSamples();
  return s;
}

const char* lanesName(ShiftLanes lanes)
{
  switch (lanes) {
  case ShiftLanes::One: return "One";
  case ShiftLanes::Four: return "Four";
  case ShiftLanes::Eight: return "Eight";
  }
  return "?";
}

Pixel premultiplied(Pixel px)
{
  PremultiplyPixel(px.data());
  return px;
}

// Premultiplying from its definition: floor(c * A / 255), all zero at alpha 0.
Pixel exactPremultiply(Pixel px)
{
  Pixel out = px;
  for (int i = 0; i < 3; ++i)
    out[i] = px[3] == 0 ? 0 : uint8_t(std::floor(px[i] * double(px[3]) / 255.0));
  return out;
}

}  // namespace

struct ShiftCase {
  const char* name;
  Pixel in;
  float t;
  Pixel expected;
};

// Worked out by hand from the definition.
const ShiftCase kShiftCases[] = {
  {"ZeroKeepsGrey", {128, 128, 128, 255}, 0, {128, 128, 128, 255}},
  {"ZeroKeepsColour", {10, 200, 60, 255}, 0, {10, 200, 60, 255}},
  {"OneIsWhite", {10, 200, 60, 77}, 1, {255, 255, 255, 77}},
  {"MinusOneIsBlack", {10, 200, 60, 200}, -1, {0, 0, 0, 200}},
  {"InfinityIsWhite", {0, 0, 0, 255}, kInf, {255, 255, 255, 255}},
  {"MinusInfinityIsBlack", {255, 255, 255, 255}, -kInf, {0, 0, 0, 255}},
  {"UndefinedIsBlack", {90, 40, 250, 130}, kNaN, {0, 0, 0, 130}},
  // Byte 2 is red: pure red at lightness 0.25 gives q = 0.5, p = 0; 127.5 rounds to even.
  {"HalfwayRoundsToEven", {0, 0, 255, 255}, -0.25f, {0, 0, 128, 255}},
  // Grey 0 shifted by 127/128 (a texture byte of 255 over a reference of 128).
  {"TextureMaximum", {0, 0, 0, 255}, 127.0f / 128.0f, {253, 253, 253, 255}},
  // Red 255, green 0, blue 51: L = 0.5, S = 1, blue 0.2 of the way from min to
  // max. L' = 0.75: min 0.5, max 1, blue 0.6 -> 153; red 255, green 127.5 -> 128.
  {"HueKeptOnLightening", {51, 0, 255, 255}, 0.25f, {153, 128, 255, 255}},
};

// Every way of stepping through a row: ShiftLightness itself (One), four and
// eight pixels at a time. Eight runs only where the processor has AVX2.
class ShiftLanesTest : public testing::TestWithParam<ShiftLanes> {
protected:
  void SetUp() override
  {
    if (!ShiftLanesSupported(GetParam()))
      GTEST_SKIP() << "this processor has no AVX2: the eight-pixel path cannot run here";
  }

  void Shift(std::vector<Pixel>& pixels, const std::vector<float>& t) const
  {
    ShiftLightnessPixels(pixels[0].data(), t.data(), int(pixels.size()), GetParam());
  }
};

TEST_P(ShiftLanesTest, GivesTheBytesWorkedOutByHand)
{
  // Each case at every place of a row: inside a group of eight, and in the tail.
  for (const ShiftCase& c : kShiftCases) {
    std::vector<Pixel> row(11, c.in);
    Shift(row, std::vector<float>(row.size(), c.t));
    for (size_t i = 0; i < row.size(); ++i)
      ASSERT_EQ(row[i], c.expected) << c.name << " at " << i;
  }
}

TEST_P(ShiftLanesTest, MatchesTheDefinitionOnSampledInputs)
{
  std::vector<Pixel> row = samples().Pixels;
  Shift(row, samples().Shifts);
  for (size_t i = 0; i < row.size(); ++i)
    ASSERT_TRUE(matchesExactShift(samples().Pixels[i], samples().Shifts[i], row[i]))
      << describe(samples().Pixels[i], samples().Shifts[i], row[i]);
}

TEST_P(ShiftLanesTest, SameBytesAsOnePixelAtATime)
{
  std::vector<Pixel> row = samples().Pixels;
  Shift(row, samples().Shifts);
  for (size_t i = 0; i < row.size(); ++i) {
    Pixel one = samples().Pixels[i];
    ShiftLightness(one.data(), samples().Shifts[i]);
    ASSERT_EQ(row[i], one) << describe(samples().Pixels[i], samples().Shifts[i], row[i]);
  }
}

TEST_P(ShiftLanesTest, ZeroShiftKeepsOpaqueColours)
{
  // A 48-pixel texture byte of 128 gives t = 0 and must leave opaque pixels as
  // they are: every green and blue with a third of the reds.
  std::vector<Pixel> row(256 * 256);
  const std::vector<float> zero(row.size(), 0.0f);
  for (int r = 0; r < 256; r += 3) {
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b)
        row[g * 256 + b] = {uint8_t(b), uint8_t(g), uint8_t(r), 255};
    const std::vector<Pixel> before = row;
    Shift(row, zero);
    ASSERT_EQ(row, before) << "red " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Lanes, ShiftLanesTest, testing::Values(ShiftLanes::One, ShiftLanes::Four, ShiftLanes::Eight),
                         [](const testing::TestParamInfo<ShiftLanes>& info) { return lanesName(info.param); });

TEST(ShiftLightnessPixels, WidestLanesGiveTheSameBytes)
{
  std::vector<Pixel> row = samples().Pixels;
  ShiftLightnessPixels(row[0].data(), samples().Shifts.data(), int(row.size()));
  std::vector<Pixel> one = samples().Pixels;
  ShiftLightnessPixels(one[0].data(), samples().Shifts.data(), int(one.size()), ShiftLanes::One);
  EXPECT_EQ(row, one);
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

INSTANTIATE_TEST_SUITE_P(EdgeValues, Premultiply,
                         testing::Values(PremultiplyCase{"TransparentIsAllZero", {255, 17, 3, 0}, {0, 0, 0, 0}},
                                         PremultiplyCase{"OpaqueUnchanged", {255, 17, 3, 255}, {255, 17, 3, 255}},
                                         PremultiplyCase{"HalfAlphaFloors", {128, 255, 1, 128}, {64, 128, 0, 128}},
                                         PremultiplyCase{"AlmostOpaque", {255, 254, 1, 254}, {254, 253, 0, 254}},
                                         PremultiplyCase{"AlphaOne", {255, 254, 0, 1}, {1, 0, 0, 1}}),
                         [](const testing::TestParamInfo<PremultiplyCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Premultiply, MatchesTheDefinitionOnEveryValue)
{
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      const Pixel in{uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)};
      ASSERT_EQ(premultiplied(in), exactPremultiply(in)) << "colour " << c << " alpha " << a;
    }
}

TEST(Premultiply, RowOfPixelsMatchesTheDefinition)
{
  // Every colour byte with every alpha, four pixels at a time and the tail.
  std::array<Pixel, 255> row;
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 255; ++c)
      row[c] = {uint8_t(c), uint8_t(255 - c), uint8_t(c + 1), uint8_t(a)};
    const std::array<Pixel, 255> in = row;
    PremultiplyPixels(row[0].data(), int(row.size()));  // an odd count leaves a tail
    for (int c = 0; c < 255; ++c)
      ASSERT_EQ(row[c], exactPremultiply(in[c])) << "colour " << c << " alpha " << a;
  }
}
