#include "colour.h"

#include <cmath>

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

// One RGB component from the hue h (shifted by a third for red and blue).
float hueToComponent(float p, float q, float h)
{
  h = h - std::floor(h);
  const float h6 = 6 * h;
  if (h6 < 1)
    return p + (q - p) * h6;
  if (2 * h < 1)
    return q;
  if (3 * h < 2)
    return p + (q - p) * (2.0f / 3.0f - h) * 6;
  return p;
}

uint8_t toByte(float v)
{
  const float scaled = std::nearbyint(255 * v);  // default rounding: ties to even
  if (!(scaled > 0))
    return 0;
  return scaled >= 255 ? 255 : uint8_t(scaled);
}

}  // namespace

void ShiftLightness(uint8_t* pixel, float t)
{
  const float red = pixel[2] / 255.0f;
  const float green = pixel[1] / 255.0f;
  const float blue = pixel[0] / 255.0f;

  const float max = std::fmax(red, std::fmax(green, blue));
  const float min = std::fmin(red, std::fmin(green, blue));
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

void PremultiplyPixel(uint8_t* pixel)
{
  const unsigned a = pixel[3];
  if (a == 255)
    return;
  for (int i = 0; i < 3; ++i)
    pixel[i] = uint8_t(pixel[i] * a / 255);
  // alpha 0 leaves every colour byte 0 above, so the pixel is all zero
}
