#include "colour.h"

#include <algorithm>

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
    const float q = lightness <= 0.5f ? lightness * (1 + saturation)
                                      : lightness + saturation - lightness * saturation;
    const float p = 2 * lightness - q;
    r = hueToComponent(p, q, hue + 1.0f / 3.0f);
    g = hueToComponent(p, q, hue);
    b = hueToComponent(p, q, hue - 1.0f / 3.0f);
  }
  pixel[2] = toByte(r);
  pixel[1] = toByte(g);
  pixel[0] = toByte(b);
}

#if defined(__SSE2__)

namespace {

// Four pixels at a time: the steps of ShiftLightness in the same order, each
// a correctly rounded float operation like its scalar twin; branches become
// masks that choose between results computed for every lane.

__m128 choose(__m128 mask, __m128 ifTrue, __m128 ifFalse)
{
  return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

__m128 clampUnit4(__m128 v)
{
  v = _mm_and_ps(_mm_cmpge_ps(v, _mm_setzero_ps()), v);  // NaN and below 0 give 0
  return _mm_min_ps(v, _mm_set1_ps(1));
}

__m128 floorSmall4(__m128 h)
{
  const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(h));
  return _mm_sub_ps(whole, _mm_and_ps(_mm_cmpgt_ps(whole, h), _mm_set1_ps(1)));
}

__m128 hueToComponent4(__m128 p, __m128 q, __m128 h)
{
  h = _mm_sub_ps(h, floorSmall4(h));
  const __m128 one = _mm_set1_ps(1);
  const __m128 h6 = _mm_mul_ps(_mm_set1_ps(6), h);
  const __m128 qp = _mm_sub_ps(q, p);
  const __m128 rising = _mm_add_ps(p, _mm_mul_ps(qp, h6));
  const __m128 falling = _mm_add_ps(
      p, _mm_mul_ps(_mm_mul_ps(qp, _mm_sub_ps(_mm_set1_ps(2.0f / 3.0f), h)), _mm_set1_ps(6)));
  const __m128 inFalling = _mm_cmplt_ps(_mm_mul_ps(_mm_set1_ps(3), h), _mm_set1_ps(2));
  const __m128 inTop = _mm_cmplt_ps(_mm_mul_ps(_mm_set1_ps(2), h), one);
  return choose(_mm_cmplt_ps(h6, one), rising, choose(inTop, q, choose(inFalling, falling, p)));
}

__m128i toBytes4(__m128 v)
{
  constexpr float kNoFraction = 8388608.0f;  // 2^23, as in roundToEven
  __m128 scaled = _mm_mul_ps(_mm_set1_ps(255), v);
  scaled = _mm_and_ps(_mm_cmpgt_ps(scaled, _mm_setzero_ps()), scaled);
  scaled = _mm_min_ps(scaled, _mm_set1_ps(255));
  const __m128 big = _mm_set1_ps(kNoFraction);
  return _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(scaled, big), big));
}

__m128 byteUnits(__m128i pixels, int shift)
{
  const __m128i bytes = _mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(0xFF));
  return _mm_div_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(255));
}

void shiftLightness4(uint8_t* pixels, const float* shifts)
{
  const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128 red = byteUnits(in, 16);
  const __m128 green = byteUnits(in, 8);
  const __m128 blue = byteUnits(in, 0);
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1);
  const __m128 half = _mm_set1_ps(0.5f);

  const __m128 max = _mm_max_ps(red, _mm_max_ps(green, blue));
  const __m128 min = _mm_min_ps(red, _mm_min_ps(green, blue));
  const __m128 sum = _mm_add_ps(max, min);
  __m128 lightness = _mm_div_ps(sum, _mm_set1_ps(2));
  const __m128 grey = _mm_cmpeq_ps(max, min);
  const __m128 d = _mm_sub_ps(max, min);
  __m128 saturation = _mm_div_ps(
      d, choose(_mm_cmplt_ps(lightness, half), sum, _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(2), max), min)));
  const __m128 redMax = _mm_cmpeq_ps(red, max);
  const __m128 greenMax = _mm_andnot_ps(redMax, _mm_cmpeq_ps(green, max));
  const __m128 ratio = _mm_div_ps(
      choose(redMax, _mm_sub_ps(green, blue),
             choose(greenMax, _mm_sub_ps(blue, red), _mm_sub_ps(red, green))),
      d);
  __m128 hue = choose(redMax, ratio,
                      _mm_add_ps(choose(greenMax, _mm_set1_ps(2), _mm_set1_ps(4)), ratio));
  hue = _mm_div_ps(hue, _mm_set1_ps(6));
  hue = choose(_mm_cmplt_ps(hue, zero), _mm_add_ps(hue, one), hue);
  hue = _mm_andnot_ps(grey, hue);
  saturation = _mm_andnot_ps(grey, saturation);

  lightness = clampUnit4(_mm_add_ps(lightness, _mm_loadu_ps(shifts)));
  hue = clampUnit4(hue);
  saturation = clampUnit4(saturation);

  const __m128 q = choose(_mm_cmple_ps(lightness, half), _mm_mul_ps(lightness, _mm_add_ps(one, saturation)),
                          _mm_sub_ps(_mm_add_ps(lightness, saturation), _mm_mul_ps(lightness, saturation)));
  const __m128 p = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2), lightness), q);
  const __m128 third = _mm_set1_ps(1.0f / 3.0f);
  const __m128 coloured = _mm_cmpneq_ps(saturation, zero);
  const __m128 r = choose(coloured, hueToComponent4(p, q, _mm_add_ps(hue, third)), lightness);
  const __m128 g = choose(coloured, hueToComponent4(p, q, hue), lightness);
  const __m128 b = choose(coloured, hueToComponent4(p, q, _mm_sub_ps(hue, third)), lightness);

  const __m128i alpha = _mm_and_si128(in, _mm_set1_epi32(int(0xFF000000u)));
  const __m128i out = _mm_or_si128(
      _mm_or_si128(alpha, _mm_slli_epi32(toBytes4(r), 16)),
      _mm_or_si128(_mm_slli_epi32(toBytes4(g), 8), toBytes4(b)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), out);
}

}  // namespace

#endif

void ShiftLightnessPixels(uint8_t* pixels, const float* t, int count)
{
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= count; i += 4)
    shiftLightness4(pixels + 4 * i, t + i);
#endif
  for (; i < count; ++i)
    ShiftLightness(pixels + 4 * i, t[i]);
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
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)),
                                              _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i x = _mm_mullo_epi16(c, alpha);
    const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    return _mm_or_si128(_mm_and_si128(alphaLanes, c), _mm_andnot_si128(alphaLanes, q));
  };
  for (; i + 4 <= count; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(pixels + 4 * i);
    const __m128i in = _mm_loadu_si128(p);
    _mm_storeu_si128(p, _mm_packus_epi16(scaled(_mm_unpacklo_epi8(in, zero)),
                                         scaled(_mm_unpackhi_epi8(in, zero))));
  }
#endif
  for (; i < count; ++i)
    PremultiplyPixel(pixels + 4 * i);
}
