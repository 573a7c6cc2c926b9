#pragma once

#include <cstddef>
#include <cstdint>

// Pixel colour routines of the drawing layer. A pixel is four bytes in memory:
// byte 3 is alpha; bytes 2, 1 and 0 are read as red, green and blue of the HSL
// model (the composition's convention), whatever they hold.

// Shifts the pixel's HSL lightness by t (hue and saturation unchanged) and
// writes the colour back to bytes 2, 1, 0; byte 3 stays. The lightness is
// clamped to 0..1 after the shift: t = +inf gives white, t = NaN black. All
// arithmetic is in 32-bit floats; bytes round to nearest, ties to even.
void ShiftLightness(uint8_t* pixel, float t);

// ShiftLightness on count pixels in a row, pixel i by t[i]: the same bytes,
// several pixels at a time where the processor allows.
void ShiftLightnessPixels(uint8_t* pixels, const float* t, int count);

// How many pixels ShiftLightnessPixels takes a step. It takes the widest the
// processor runs; tests choose one with the overload below.
enum class ShiftLanes { One, Four, Eight };
// Whether this processor runs the lanes (One and Four everywhere, Eight with AVX2).
bool ShiftLanesSupported(ShiftLanes lanes);
// ShiftLightnessPixels in groups of the given lanes, the pixels after the last
// whole group one at a time. Lanes the processor lacks take Four instead.
void ShiftLightnessPixels(uint8_t* pixels, const float* t, int count, ShiftLanes lanes);

// Scales bytes 0..2 by alpha: c becomes floor(c * A / 255). Alpha 0 zeroes the
// whole pixel; alpha 255 changes nothing.
void PremultiplyPixel(uint8_t* pixel);

// PremultiplyPixel on count pixels in a row.
void PremultiplyPixels(uint8_t* pixels, int count);

// Turns count premultiplied pixels into straight colour in place: for
// 0 < A < 255 each colour byte c becomes the nearest integer to c * 255 / A,
// halves up, capped at 255; A = 0 and A = 255 pixels stay as they are. Exact
// on every processor, unlike Qt's conversion, which divides with the
// processor's reciprocal estimate on SSE4.1 and AVX2 and so rounds exact
// halves by the machine.
void StraightenPixels(uint8_t* pixels, size_t count);
