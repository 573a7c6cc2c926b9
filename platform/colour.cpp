#include "colour.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Built with -ffp-contract=off (CMakeLists): every operation below rounds to a
// 32-bit float on its own, so results are the same on every machine.

namespace {

// Clamp of an HSL component after its shift: undefined (NaN) or below 0 gives 0.
float clampUnit(float v)
{
  if (!(v >= 0))
    return 0;
  return v > 1 ? 1 : v;
}

// floor(h) for the hues that occur here (|h| < 2^23), without a library call.
float floorSmall(float h)
{
  const float whole = float(int(h));
  return whole > h ? whole - 1 : whole;
}

// One RGB component from the hue h (shifted by a third for red and blue).
float hueToComponent(float p, float q, float h)
{
  h = h - floorSmall(h);
  const float h6 = 6 * h;
  if (h6 < 1)
    return p + (q - p) * h6;
  if (2 * h < 1)
    return q;
  if (3 * h < 2)
    return p + (q - p) * (2.0f / 3.0f - h) * 6;
  return p;
}

// Nearest integer, ties to even, for 0 <= x < 2^22: adding 2^23 leaves no
// fraction bits, so the addition itself rounds (default rounding mode).
float roundToEven(float x)
{
  constexpr float kNoFraction = 8388608.0f;  // 2^23
  return (x + kNoFraction) - kNoFraction;
}

uint8_t toByte(float v)
{
  const float scaled = 255 * v;
  if (!(scaled > 0))
    return 0;
  if (scaled >= 255)
    return 255;
  return uint8_t(roundToEven(scaled));
}

}  // namespace

void ShiftLightness(uint8_t* pixel, float t)
{
  const float red = pixel[2] / 255.0f;
  const float green = pixel[1] / 255.0f;
  const float blue = pixel[0] / 255.0f;

  // The components are never NaN, so plain comparisons pick as fmax/fmin do.
  const float max = std::max(red, std::max(green, blue));
  const float min = std::min(red, std::min(green, blue));
  float lightness = (max + min) / 2;
  float hue = 0;
  float saturation = 0;
  if (max != min) {
    const float d = max - min;
    saturation = lightness < 0.5f ? d / (max + min) : d / (2 - max - min);
    if (red == max)
      hue = (green - blue) / d;
    else if (green == max)
      hue = 2 + (blue - red) / d;
    else
      hue = 4 + (red - green) / d;
    hue = hue / 6;
    if (hue < 0)
      hue = hue + 1;
  }

  lightness = clampUnit(lightness + t);
  hue = clampUnit(hue);
  saturation = clampUnit(saturation);

  float r = lightness, g = lightness, b = lightness;
  if (saturation != 0) {
    const float q = lightness <= 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const float p = 2 * lightness - q;
    r = hueToComponent(p, q, hue + 1.0f / 3.0f);
    g = hueToComponent(p, q, hue);
    b = hueToComponent(p, q, hue - 1.0f / 3.0f);
  }
  pixel[2] = toByte(r);
  pixel[1] = toByte(g);
  pixel[0] = toByte(b);
}

// The vectors below never cross a function boundary that other code sees; the
// note that 32-byte vectors pass differently without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Several pixels at a time in the compiler's vectors: the steps of
// ShiftLightness in the same order, each a correctly rounded float operation
// like its scalar twin; branches become choices between results computed for
// every lane. N pixels a step.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
  using Floats = float __attribute__((vector_size(16)));
  using Ints = int32_t __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  using Floats = float __attribute__((vector_size(32)));
  using Ints = int32_t __attribute__((vector_size(32)));
};

template <int N>
struct ShiftGroups {
  using Floats = typename Lanes<N>::Floats;
  using Ints = typename Lanes<N>::Ints;

  [[gnu::always_inline]] static Floats clampUnit(Floats v)
  {
    v = v >= 0 ? v : Floats{};  // NaN and below 0 give 0
    return v > 1 ? Floats{} + 1 : v;
  }

  [[gnu::always_inline]] static Floats floorSmall(Floats h)
  {
    const Floats whole = __builtin_convertvector(__builtin_convertvector(h, Ints), Floats);
    return whole > h ? whole - 1 : whole;
  }

  [[gnu::always_inline]] static Floats hueToComponent(Floats p, Floats q, Floats h)
  {
    h = h - floorSmall(h);
    const Floats h6 = 6 * h;
    const Floats rising = p + (q - p) * h6;
    const Floats falling = p + (q - p) * (2.0f / 3.0f - h) * 6;
    return h6 < 1 ? rising : 2 * h < 1 ? q : 3 * h < 2 ? falling : p;
  }

  [[gnu::always_inline]] static Ints toBytes(Floats v)
  {
    constexpr float kNoFraction = 8388608.0f;  // 2^23, as in roundToEven
    Floats scaled = 255 * v;
    scaled = scaled > 0 ? scaled : Floats{};
    scaled = scaled >= 255 ? Floats{} + 255 : scaled;
    return __builtin_convertvector((scaled + kNoFraction) - kNoFraction, Ints);
  }

  [[gnu::always_inline]] static void Shift(uint8_t* pixels, const float* shifts)
  {
    Ints in;
    std::memcpy(&in, pixels, sizeof in);
    Floats t;
    std::memcpy(&t, shifts, sizeof t);
    const Floats red = __builtin_convertvector((in >> 16) & 0xFF, Floats) / 255;
    const Floats green = __builtin_convertvector((in >> 8) & 0xFF, Floats) / 255;
    const Floats blue = __builtin_convertvector(in & 0xFF, Floats) / 255;

    // std::max and std::min, lane by lane.
    const Floats maxGreenBlue = green < blue ? blue : green;
    const Floats max = red < maxGreenBlue ? maxGreenBlue : red;
    const Floats minGreenBlue = blue < green ? blue : green;
    const Floats min = minGreenBlue < red ? minGreenBlue : red;
    Floats lightness = (max + min) / 2;
    const Floats d = max - min;
    Floats saturation = lightness < 0.5f ? d / (max + min) : d / (2 - max - min);
    Floats hue = red == max ? (green - blue) / d : green == max ? 2 + (blue - red) / d : 4 + (red - green) / d;
    hue = hue / 6;
    hue = hue < 0 ? hue + 1 : hue;
    const Ints grey = max == min;
    hue = grey ? Floats{} : hue;
    saturation = grey ? Floats{} : saturation;

    lightness = clampUnit(lightness + t);
    hue = clampUnit(hue);
    saturation = clampUnit(saturation);

    const Floats q = lightness <= 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const Floats p = 2 * lightness - q;
    const Ints coloured = saturation != 0;
    const Floats r = coloured ? hueToComponent(p, q, hue + 1.0f / 3.0f) : lightness;
    const Floats g = coloured ? hueToComponent(p, q, hue) : lightness;
    const Floats b = coloured ? hueToComponent(p, q, hue - 1.0f / 3.0f) : lightness;
    const Ints out = (in & int32_t(0xFF000000u)) | toBytes(r) << 16 | toBytes(g) << 8 | toBytes(b);
    std::memcpy(pixels, &out, sizeof out);
  }

  // Whole groups from the start of the row; returns the pixels done.
  [[gnu::always_inline]] static int Row(uint8_t* pixels, const float* t, int count)
  {
    int i = 0;
    for (; i + N <= count; i += N)
      Shift(pixels + 4 * i, t + i);
    return i;
  }
};

// Four pixels a step fit the baseline's 16-byte vectors; eight where AVX2
// offers 32-byte ones.
int shiftGroups(uint8_t* pixels, const float* t, int count)
{
  return ShiftGroups<4>::Row(pixels, t, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) int shiftGroupsWide(uint8_t* pixels, const float* t, int count)
{
  return ShiftGroups<8>::Row(pixels, t, count);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#else
constexpr bool kHasAvx2 = false;
#endif

const ShiftLanes kWidestLanes = kHasAvx2 ? ShiftLanes::Eight : ShiftLanes::Four;

}  // namespace

bool ShiftLanesSupported(ShiftLanes lanes)
{
  return lanes != ShiftLanes::Eight || kHasAvx2;
}

void ShiftLightnessPixels(uint8_t* pixels, const float* t, int count, ShiftLanes lanes)
{
  int i = 0;
  switch (lanes) {
  case ShiftLanes::One: break;
  case ShiftLanes::Eight:
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHasAvx2) {
      i = shiftGroupsWide(pixels, t, count);
      break;
    }
#endif
    [[fallthrough]];
  case ShiftLanes::Four: i = shiftGroups(pixels, t, count); break;
  }
  for (; i < count; ++i)
    ShiftLightness(pixels + 4 * i, t[i]);
}

void ShiftLightnessPixels(uint8_t* pixels, const float* t, int count)
{
  ShiftLightnessPixels(pixels, t, count, kWidestLanes);
}

void PremultiplyPixel(uint8_t* pixel)
{
  const unsigned a = pixel[3];
  if (a == 255)
    return;
  for (int i = 0; i < 3; ++i)
    pixel[i] = uint8_t(pixel[i] * a / 255);
  // alpha 0 leaves every colour byte 0 above, so the pixel is all zero
}

void PremultiplyPixels(uint8_t* pixels, int count)
{
  int i = 0;
#if defined(__SSE2__)
  // floor(x / 255) for x = c * A <= 255 * 255 is (x + 1 + (x >> 8)) >> 8; it
  // leaves c as it is at alpha 255 and gives 0 at alpha 0, as the branches do.
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const auto scaled = [&](__m128i c) {  // two pixels in 16-bit lanes
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i x = _mm_mullo_epi16(c, alpha);
    const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    return _mm_or_si128(_mm_and_si128(alphaLanes, c), _mm_andnot_si128(alphaLanes, q));
  };
  for (; i + 4 <= count; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(pixels + 4 * i);
    const __m128i in = _mm_loadu_si128(p);
    _mm_storeu_si128(p, _mm_packus_epi16(scaled(_mm_unpacklo_epi8(in, zero)), scaled(_mm_unpackhi_epi8(in, zero))));
  }
#endif
  for (; i < count; ++i)
    PremultiplyPixel(pixels + 4 * i);
}

void StraightenPixels(uint8_t* pixels, size_t count)
{
  for (uint8_t* p = pixels; p != pixels + 4 * count; p += 4) {
    const unsigned a = p[3];
    if (a == 0 || a == 255)
      continue;
    for (int i = 0; i < 3; ++i)
      p[i] = uint8_t(std::min((p[i] * 255u + a / 2) / a, 255u));
  }
}
