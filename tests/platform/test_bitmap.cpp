/*
 * Checks TpvBitmap and its canvas. The first tests cover size, the allocation cap, Clear's
 * premultiplying, Assign, the mirrors and the canvas matrix. The drawing tests then check where
 * pixels land, how the source rectangle is cut to whole pixels and to the bitmap, quarter turns,
 * scaled and reversed destinations, source-over blending on premultiplied bytes, and reductions
 * that must average every source pixel with no aliasing. The later tests follow the halved copies
 * a reduced draw keeps: they must change with the pixels, travel with Swap and come out the same
 * when many threads need them at once. Each test builds its own bitmaps with the local pixel
 * helpers.
 */
#include <gtest/gtest.h>

#include <QScopeGuard>

#include "allocationlimit.h"
#include "geometry.h"
#include "tpvbitmap.h"

#include <array>
#include <cmath>
#include <cstring>
#include <latch>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;

// Reads the four bytes at 4 * x in row y, which assumes the R, G, B, A layout of four bytes per
// pixel that the first test checks.
Pixel pixelAt(const TpvBitmap& b, int x, int y)
{
  Pixel p;
  std::memcpy(p.data(), b.Scanline(y) + 4 * x, 4);
  return p;
}

void setPixel(TpvBitmap& b, int x, int y, Pixel p)
{
  std::memcpy(b.Scanline(y) + 4 * x, p.data(), 4);
}

// Random premultiplied pixels (colour never above alpha), some of them opaque.
void fillRandom(TpvBitmap& b, unsigned variant)
{
  std::mt19937 rng(variant);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // One pixel in three is forced opaque and the rest draw an alpha from 0 to 255. Taking each
      // colour modulo a + 1 keeps it at or below alpha, and alpha 0 gives an all-zero pixel.
      const int a = rng() % 3 == 0 ? 255 : int(rng() % 256);
      setPixel(b, x, y, {uint8_t(rng() % (a + 1)), uint8_t(rng() % (a + 1)), uint8_t(rng() % (a + 1)), uint8_t(a)});
    }
}

// Opaque squares of `cell` pixels, black and white.
void fillCheckerboard(TpvBitmap& b, int cell)
{
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // With cell 1, pixel (0, 0) is black and (1, 0) is white, so any even square of source
      // pixels averages exactly 127.5.
      const uint8_t v = ((x / cell + y / cell) % 2) ? 255 : 0;
      setPixel(b, x, y, {v, v, v, 255});
    }
}

bool allZero(const TpvBitmap& b)
{
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (pixelAt(b, x, y) != Pixel{0, 0, 0, 0})
        return false;
  return true;
}

// Used both for new bitmaps and for bitmaps just resized, which must come out fully transparent.
void expectBlank(const TpvBitmap& b, int width, int height)
{
  EXPECT_EQ(b.Width(), width);
  EXPECT_EQ(b.Height(), height);
  EXPECT_TRUE(allZero(b));
}

// Only m31 and m32 are set; the Translated case, which lands exactly at (7, 9), relies on the
// other entries of a fresh TpvMatrix leaving points where they are.
TpvMatrix translation(float x, float y)
{
  TpvMatrix m;
  m.m31 = x;
  m.m32 = y;
  return m;
}

// Rectangles with a NaN edge must draw nothing and must not end up reading or writing outside the
// bitmaps.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// ---- bitmap -------------------------------------------------------------

TEST(Bitmap, NewBitmapIsTransparentAndAtLeastOnePixel)
{
  TpvBitmap b(3, 2);
  // A width or height of zero or less still gives a bitmap of one transparent pixel, as
  // TpvBitmap(0, -5) shows.
  expectBlank(b, 3, 2);
  EXPECT_EQ(b.Image().bytesPerLine(), 3 * 4);  // rows packed
  expectBlank(TpvBitmap(0, -5), 1, 1);
}

TEST(Bitmap, SetSizeKeepsPixelsOnlyAtTheSameSize)
{
  TpvBitmap b(4, 3);
  fillRandom(b, 1);
  TpvBitmap before;
  before.Assign(b);

  // 16 bytes is one whole row of four pixels.
  b.SetSize(4, 3);
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(b.Scanline(y), before.Scanline(y), 16), 0);

  // 3 x 4 holds as many pixels as 4 x 3 but is still cleared, so the pixels are kept only when
  // width and height both stay the same.
  b.SetSize(3, 4);
  expectBlank(b, 3, 4);

  fillRandom(b, 2);
  // Zero sizes again fall back to one transparent pixel.
  b.SetSize(0, 0);
  expectBlank(b, 1, 1);
}

TEST(Bitmap, SizePastTheAllocationCapRaisesAndKeepsTheBitmap)
{
  const int before = allocationlimit::Megabytes();
  // The guard puts the cap back even when an ASSERT ends the test early, so later tests do not run
  // under 1 MB.
  const auto restore = qScopeGuard([before] { allocationlimit::SetMegabytes(before); });
  allocationlimit::SetMegabytes(1);  // 512 x 512 pixels of 4 bytes

  TpvBitmap b(2, 2);
  fillRandom(b, 3);
  const Pixel corner = pixelAt(b, 1, 1);
  const int kMax = std::numeric_limits<int>::max();
  // 513 x 512 x 4 = 1 050 624 bytes is just past the 1 048 576 allowed. The last two cases take
  // widths and heights whose byte count no int can hold, so the size check must still refuse them
  // and not wrap around.
  for (const auto& [width, height] :
       {std::pair{513, 512}, std::pair{512, 513}, std::pair{1 << 20, 1 << 20}, std::pair{kMax, kMax}}) {
    EXPECT_THROW(b.SetSize(width, height), std::bad_alloc) << width << " x " << height;
    // After the throw, the bitmap still has its old size and pixels.
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(pixelAt(b, 1, 1), corner);
  }
  b.SetSize(512, 512);  // exactly the cap
  expectBlank(b, 512, 512);
}

// A colour given as A, R, G, B in one word, and the premultiplied R, G, B, A bytes it must become.
struct ClearCase {
  uint32_t argb;
  Pixel expected;
};

class BitmapClear : public testing::TestWithParam<ClearCase> {};

TEST_P(BitmapClear, StoresTheColourPremultiplied)
{
  TpvBitmap b(3, 2);
  fillRandom(b, 4);
  b.Clear(GetParam().argb);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(pixelAt(b, x, y), GetParam().expected);
}

// For 0x80FF8040, A is 128: R 255 becomes floor(255 * 128 / 255) = 128, G 128 becomes floor(64.25)
// = 64, and B 64 becomes floor(32.125) = 32. Alpha 0 zeroes the whole colour.
INSTANTIATE_TEST_SUITE_P(Colours, BitmapClear,
                         testing::Values(ClearCase{0, {0, 0, 0, 0}}, ClearCase{0xFF808080, {128, 128, 128, 255}},
                                         ClearCase{0xFFFF0000, {255, 0, 0, 255}},
                                         ClearCase{0x80FF8040, {128, 64, 32, 128}},  // floor(c * A / 255)
                                         ClearCase{0x00FFFFFF, {0, 0, 0, 0}}));

TEST(Bitmap, AssignCopiesSizeAndPixels)
{
  TpvBitmap a(5, 4), b(2, 2);
  fillRandom(a, 5);
  // The target starts at a different size and must take the source's 5 x 4.
  b.Assign(a);
  ASSERT_EQ(b.Width(), 5);
  ASSERT_EQ(b.Height(), 4);
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(std::memcmp(a.Scanline(y), b.Scanline(y), 20), 0);
  setPixel(b, 0, 0, {1, 2, 3, 4});  // a copy, not shared
  EXPECT_NE(pixelAt(a, 0, 0), (Pixel{1, 2, 3, 4}));
}

TEST(Bitmap, MirrorsSwapColumnsOrRows)
{
  TpvBitmap b(3, 2);
  fillRandom(b, 6);
  TpvBitmap original;
  original.Assign(b);

  // In a row of width 3, column x takes column 2 - x; FlipVertical does the same with rows, y
  // taking 1 - y.
  b.FlipHorizontal();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(pixelAt(b, x, y), pixelAt(original, 2 - x, y));

  // The bitmap goes back to the original first, so the vertical mirror is checked on its own and
  // not on top of the horizontal one.
  b.Assign(original);
  b.FlipVertical();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(pixelAt(b, x, y), pixelAt(original, x, 1 - y));
}

TEST(Bitmap, CanvasIsKeptWithItsMatrix)
{
  TpvBitmap b(4, 4);
  TpvCanvas& canvas = b.Canvas();
  // A new canvas starts with the identity. Canvas() must hand back the same object each time, so
  // the matrix set through it stays.
  EXPECT_EQ(canvas.Matrix(), IdentityMatrix());
  canvas.SetMatrix(translation(2, 3));
  EXPECT_EQ(&b.Canvas(), &canvas);
  EXPECT_EQ(b.Canvas().Matrix(), translation(2, 3));
}

// ---- drawing: where pixels land ------------------------------------------

struct CopyCase {
  // Used as the test's name suffix.
  const char* name;
  TpvRect src;        // as passed
  QRect expectedSrc;  // the whole pixels it takes
  TpvRect dst;
  TpvMatrix matrix;
  QPoint expectedAt;  // where the source's top-left pixel lands
};

class CanvasCopy : public testing::TestWithParam<CopyCase> {};

// Same-size draws at whole-pixel positions copy the pixels exactly and touch nothing else.
TEST_P(CanvasCopy, CopiesTheWholePixelsExactly)
{
  const CopyCase& c = GetParam();
  TpvBitmap source(20, 15), target(40, 30);
  fillRandom(source, 7);
  target.Canvas().SetMatrix(c.matrix);
  target.Canvas().DrawBitmap(source, c.src, c.dst);

  // The target area that the source's whole pixels must cover; every pixel outside it must stay
  // transparent, and any part past the target's edge is simply not checked.
  const QRect landed(c.expectedAt, c.expectedSrc.size());
  for (int y = 0; y < target.Height(); ++y)
    for (int x = 0; x < target.Width(); ++x) {
      // Maps a landed pixel back to its source pixel by the offset between the two top-left
      // corners.
      const Pixel expected = landed.contains(x, y) ? pixelAt(source, x - landed.left() + c.expectedSrc.left(),
                                                             y - landed.top() + c.expectedSrc.top())
                                                   : Pixel{0, 0, 0, 0};
      ASSERT_EQ(pixelAt(target, x, y), expected) << c.name << " at " << x << "," << y;
    }
}

// The source rectangle is widened to whole pixels and cut to the bitmap, and what is left fills
// the whole destination. For {2.3, 1.7, 5.2, 4.01}, floor and ceil give 2..6 by 1..5, which is 4 x
// 4 from (2, 1). For {-3, -2, 5, 4}, the cut leaves 0..5 by 0..4, so its destination is 5 x 4 as
// well.
INSTANTIATE_TEST_SUITE_P(
  Cases, CanvasCopy,
  testing::Values(
    CopyCase{"WholeBitmap", {0, 0, 20, 15}, {0, 0, 20, 15}, {3, 4, 23, 19}, {}, {3, 4}},
    CopyCase{"PartOfIt", {5, 2, 12, 9}, {5, 2, 7, 7}, {10, 10, 17, 17}, {}, {10, 10}},
    CopyCase{"FractionalEdgesMoveOutward", {2.3f, 1.7f, 5.2f, 4.01f}, {2, 1, 4, 4}, {0, 0, 4, 4}, {}, {0, 0}},
    CopyCase{"EdgesJustInsideAPixel", {0.999f, 0.001f, 1.001f, 2.999f}, {0, 0, 2, 3}, {6, 6, 8, 9}, {}, {6, 6}},
    CopyCase{"ClippedAtLeftAndTop", {-3, -2, 5, 4}, {0, 0, 5, 4}, {1, 1, 6, 5}, {}, {1, 1}},
    CopyCase{"ClippedAtRightAndBottom", {14, 10, 27, 30}, {14, 10, 6, 5}, {0, 0, 6, 5}, {}, {0, 0}},
    CopyCase{"Translated", {0, 0, 20, 15}, {0, 0, 20, 15}, {0, 0, 20, 15}, translation(7, 9), {7, 9}},
    CopyCase{"PartlyOffTheTarget", {0, 0, 20, 15}, {0, 0, 20, 15}, {30, 25, 50, 40}, {}, {30, 25}}),
  [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(CanvasDraw, NothingLeftDrawsNothing)
{
  TpvBitmap source(8, 8), target(8, 8);
  fillRandom(source, 8);
  // Source rectangles off the bitmap, with no width, reversed as {5, 5, 2, 2}, or with a NaN edge
  // leave nothing to draw; a reversed source is not taken as a mirror.
  const TpvRect nothing[] = {{10, 10, 20, 20}, {-5, 0, -1, 8},  {4, 4, 4, 8},
                             {5, 5, 2, 2},     {kNaN, 0, 8, 8}, {0, 0, 8, kNaN}};
  for (const TpvRect& src : nothing)
    target.Canvas().DrawBitmap(source, src, {0, 0, 8, 8});
  // Destinations with no area or with a NaN edge.
  const TpvRect noArea[] = {{0, 0, 0, 8}, {3, 3, 3, 3}, {0, 0, kNaN, 8}};
  for (const TpvRect& dst : noArea)
    target.Canvas().DrawBitmap(source, {0, 0, 8, 8}, dst);
  // The fourth argument is the opacity, and 0 must draw nothing.
  target.Canvas().DrawBitmap(source, {0, 0, 8, 8}, {0, 0, 8, 8}, 0);
  EXPECT_TRUE(allZero(target));
}

struct TurnCase {
  const char* name;
  float angle;
  float translateX, translateY;  // in edges of the square
  // The source pixel that lands on target pixel (x, y) of an S x S square.
  QPoint (*sourceOf)(int x, int y, int S);
};

class CanvasTurn : public testing::TestWithParam<TurnCase> {};

// Rotation then translation by whole edges, as the rotating styles do it: quarter
// turns move whole pixels.
TEST_P(CanvasTurn, QuarterTurnsMovePixelsExactly)
{
  constexpr int S = 16;
  const TurnCase& c = GetParam();
  TpvBitmap source(S, S), target(S, S);
  fillRandom(source, 9);
  // Rotating about the origin swings the square out of the target, and translating by whole edges
  // brings it back. For 90 degrees with (1, 0), target (S - 1, 0) takes source (0, 0).
  target.Canvas().SetMatrix(
    MatrixProduct(RotationMatrix(DegToRad(c.angle)), translation(S * c.translateX, S * c.translateY)));
  target.Canvas().DrawBitmap(source, {0, 0, S, S}, {0, 0, S, S});
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const QPoint from = c.sourceOf(x, y, S);
      ASSERT_EQ(pixelAt(target, x, y), pixelAt(source, from.x(), from.y())) << "at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
  Turns, CanvasTurn,
  testing::Values(
    // Top-left of the source at the destination's top-right.
    TurnCase{"Quarter", 90, 1, 0, [](int x, int y, int S) { return QPoint(y, S - 1 - x); }},
    TurnCase{"Half", 180, 1, 1, [](int x, int y, int S) { return QPoint(S - 1 - x, S - 1 - y); }},
    TurnCase{"ThreeQuarters", 270, 0, 1, [](int x, int y, int S) { return QPoint(S - 1 - y, x); }},
    TurnCase{"None", 0, 0, 0, [](int x, int y, int) { return QPoint(x, y); }}),
  [](const testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

TEST(CanvasDraw, QuarterTurnWithoutTranslationLeavesTheDestinationEmpty)
{
  constexpr int S = 16;
  TpvBitmap source(S, S), target(S, S);
  source.Clear(0xFFFFFFFF);
  target.Canvas().SetMatrix(RotationMatrix(DegToRad(90)));  // the picture lies wholly left
  target.Canvas().DrawBitmap(source, {0, 0, S, S}, {0, 0, S, S});
  EXPECT_TRUE(allZero(target));
}

TEST(CanvasDraw, OtherRotationsKeepTheAreaAndPlace)
{
  // 30 degrees about the target's centre: an opaque square keeps its area, and
  // its centre stays opaque while the corners stay empty.
  constexpr int S = 64;
  TpvBitmap source(32, 32), target(S, S);
  source.Clear(0xFFFFFFFF);
  // Moving by -32, turning, then moving back by 32 turns about (32, 32), the centre of both the
  // target and the destination {16, 16, 48, 48}.
  const TpvMatrix m =
    MatrixProduct(MatrixProduct(translation(-32, -32), RotationMatrix(DegToRad(30))), translation(32, 32));
  target.Canvas().SetMatrix(m);
  target.Canvas().DrawBitmap(source, {0, 0, 32, 32}, {16, 16, 48, 48});
  double alpha = 0;
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x)
      alpha += pixelAt(target, x, y)[3];
  // The summed alpha over 255 is the covered area, which must stay within 2% of the 32 x 32
  // square.
  EXPECT_NEAR(alpha / 255, 32 * 32, 32 * 32 * 0.02);
  EXPECT_EQ(pixelAt(target, 32, 32), (Pixel{255, 255, 255, 255}));
  // Pixel (17, 17) lies about 19.8 or more from the centre along the diagonal, past the 19.6 the
  // turned square reaches in that direction, so it stays empty.
  EXPECT_EQ(pixelAt(target, 17, 17), (Pixel{0, 0, 0, 0}));
}

TEST(CanvasDraw, ScaleMatrixEqualsAScaledDestination)
{
  TpvBitmap source(30, 20), viaMatrix(60, 60), viaRect(60, 60);
  fillRandom(source, 10);
  // Scales x by 1.5 and y by 0.5, then moves by (4, 2): destination {2, 4, 32, 24} maps to x 2 *
  // 1.5 + 4 = 7 to 32 * 1.5 + 4 = 52 and to y 4 * 0.5 + 2 = 4 to 24 * 0.5 + 2 = 14, which is
  // exactly viaRect's destination.
  TpvMatrix m;
  m.m11 = 1.5f;
  m.m22 = 0.5f;
  m.m31 = 4;
  m.m32 = 2;
  viaMatrix.Canvas().SetMatrix(m);
  viaMatrix.Canvas().DrawBitmap(source, {0, 0, 30, 20}, {2, 4, 32, 24});
  viaRect.Canvas().DrawBitmap(source, {0, 0, 30, 20}, {7, 4, 52, 14});
  for (int y = 0; y < 60; ++y)
    EXPECT_EQ(std::memcmp(viaMatrix.Scanline(y), viaRect.Scanline(y), 60 * 4), 0) << "row " << y;
}

TEST(CanvasDraw, ReversedDestinationMirrors)
{
  TpvBitmap source(6, 4), target(6, 4);
  fillRandom(source, 11);
  // A left edge greater than the right one mirrors the picture: target column x takes source
  // column 5 - x.
  target.Canvas().DrawBitmap(source, {0, 0, 6, 4}, {6, 0, 0, 4});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(pixelAt(target, x, y), pixelAt(source, 5 - x, y));
}

// ---- drawing: how pixels blend -------------------------------------------

TEST(CanvasDraw, SourceOverOnPremultipliedPixels)
{
  TpvBitmap source(1, 1), target(1, 1);
  setPixel(source, 0, 0, {60, 20, 0, 100});  // premultiplied, alpha 100
  setPixel(target, 0, 0, {200, 100, 50, 255});
  target.Canvas().DrawBitmap(source, {0, 0, 1, 1}, {0, 0, 1, 1});
  const Pixel got = pixelAt(target, 0, 0);
  // 155 of the 255 parts of the target show through. Red becomes 60 + lround(200 * 155 / 255 =
  // 121.6) = 182, green 20 + 61 = 81, blue 30, and alpha 100 + 155 = 255.
  const int keep = 255 - 100;
  const Pixel expected{uint8_t(60 + std::lround(200.0 * keep / 255)), uint8_t(20 + std::lround(100.0 * keep / 255)),
                       uint8_t(0 + std::lround(50.0 * keep / 255)), 255};
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(got[c], expected[c], 1) << c;

  // An opaque source replaces; a transparent one changes nothing.
  setPixel(source, 0, 0, {9, 8, 7, 255});
  target.Canvas().DrawBitmap(source, {0, 0, 1, 1}, {0, 0, 1, 1});
  EXPECT_EQ(pixelAt(target, 0, 0), (Pixel{9, 8, 7, 255}));
  setPixel(source, 0, 0, {0, 0, 0, 0});
  target.Canvas().DrawBitmap(source, {0, 0, 1, 1}, {0, 0, 1, 1});
  EXPECT_EQ(pixelAt(target, 0, 0), (Pixel{9, 8, 7, 255}));

  // Opacity scales the source before it is blended.
  TpvBitmap white(1, 1), clear(1, 1);
  white.Clear(0xFFFFFFFF);
  // Half opacity on opaque white gives about 128 in all four bytes, because the colour is
  // premultiplied along with the alpha.
  clear.Canvas().DrawBitmap(white, {0, 0, 1, 1}, {0, 0, 1, 1}, 0.5f);
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(pixelAt(clear, 0, 0)[c], 128, 1);
}

TEST(CanvasDraw, FractionalDestinationEdgesCoverPartly)
{
  TpvBitmap source(4, 1), target(6, 1);
  source.Clear(0xFFFFFFFF);
  // The destination covers half of pixels 0 and 4 and all of 1 to 3, so the edges get about half
  // alpha and pixel 5 stays empty.
  target.Canvas().DrawBitmap(source, {0, 0, 4, 1}, {0.5f, 0, 4.5f, 1});
  EXPECT_NEAR(pixelAt(target, 0, 0)[3], 128, 1);
  EXPECT_EQ(pixelAt(target, 1, 0), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(pixelAt(target, 3, 0), (Pixel{255, 255, 255, 255}));
  EXPECT_NEAR(pixelAt(target, 4, 0)[3], 128, 1);
  EXPECT_EQ(pixelAt(target, 5, 0), (Pixel{0, 0, 0, 0}));
}

TEST(CanvasDraw, EnlargementInterpolates)
{
  TpvBitmap source(2, 1), target(16, 1);
  setPixel(source, 0, 0, {0, 0, 0, 255});
  setPixel(source, 1, 0, {255, 255, 255, 255});
  // Two pixels stretched to 16 must give a rising ramp; a nearest-pixel enlargement would make
  // only one step.
  target.Canvas().DrawBitmap(source, {0, 0, 2, 1}, {0, 0, 16, 1});
  EXPECT_EQ(pixelAt(target, 0, 0)[0], 0);
  EXPECT_EQ(pixelAt(target, 15, 0)[0], 255);
  int levels = 0;
  for (int x = 1; x < 16; ++x) {
    EXPECT_GE(pixelAt(target, x, 0)[0], pixelAt(target, x - 1, 0)[0]);
    levels += pixelAt(target, x, 0)[0] != pixelAt(target, x - 1, 0)[0];
  }
  EXPECT_GE(levels, 6);  // a ramp, not two blocks
}

struct ReductionCase {
  // The checkerboard's width and height in pixels.
  int sourceSize;
  // The side of each checker square, in pixels.
  int cell;
  // The reduced image's width and height.
  int targetSize;
};

class CanvasReduction : public testing::TestWithParam<ReductionCase> {};

// A checkerboard of squares far smaller than a target pixel comes out flat grey.
TEST_P(CanvasReduction, CheckerboardBecomesFlatGrey)
{
  const ReductionCase& c = GetParam();
  TpvBitmap source(c.sourceSize, c.sourceSize), target(c.targetSize, c.targetSize);
  fillCheckerboard(source, c.cell);
  target.Canvas().DrawBitmap(source, {0, 0, float(c.sourceSize), float(c.sourceSize)},
                             {0, 0, float(c.targetSize), float(c.targetSize)});
  for (int y = 0; y < c.targetSize; ++y)
    for (int x = 0; x < c.targetSize; ++x) {
      const Pixel p = pixelAt(target, x, y);
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_NEAR(p[ch], 127.5, 2) << x << "," << y;
      ASSERT_EQ(p[3], 255);
    }
}

TEST(CanvasDraw, RotatedReductionDoesNotAliasEither)
{
  TpvBitmap source(1920, 1920), target(64, 64);
  fillCheckerboard(source, 1);
  // Turns 30 degrees about the target's centre, as in OtherRotationsKeepTheAreaAndPlace, so this
  // reduction of about 1/40 goes through the rotated path.
  const TpvMatrix m =
    MatrixProduct(MatrixProduct(translation(-32, -32), RotationMatrix(DegToRad(30))), translation(32, 32));
  target.Canvas().SetMatrix(m);
  target.Canvas().DrawBitmap(source, {0, 0, 1920, 1920}, {8, 8, 56, 56});
  const Pixel centre = pixelAt(target, 32, 32);
  // The 16 x 16 middle lies wholly inside the turned picture, so every pixel there must equal the
  // centre, with no moiré.
  for (int y = 24; y < 40; ++y)
    for (int x = 24; x < 40; ++x)
      ASSERT_EQ(pixelAt(target, x, y), centre) << x << "," << y;
  EXPECT_NEAR(centre[0], 127.5, 2);
}

// 1000 / 256 is not a whole ratio, so target pixels cover source pixels partly.
INSTANTIATE_TEST_SUITE_P(Reductions, CanvasReduction,
                         testing::Values(ReductionCase{1920, 1, 48},    // 1/40
                                         ReductionCase{480, 1, 12},     // 1/40
                                         ReductionCase{1000, 1, 256},   // 1/3.9
                                         ReductionCase{800, 2, 100},    // squares of 2 at 1/8
                                         ReductionCase{400, 1, 100}));  // 1/4

TEST(CanvasDraw, ReductionCountsEverySourcePixel)
{
  // One white pixel somewhere in every 8 x 8 block: each target pixel is 255/64.
  TpvBitmap source(256, 256), target(32, 32);
  source.Clear(0xFF000000);
  std::mt19937 rng(12);
  for (int by = 0; by < 32; ++by)
    for (int bx = 0; bx < 32; ++bx)
      setPixel(source, 8 * bx + int(rng() % 8), 8 * by + int(rng() % 8), {255, 255, 255, 255});
  target.Canvas().DrawBitmap(source, {0, 0, 256, 256}, {0, 0, 32, 32});
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_NEAR(pixelAt(target, x, y)[0], 255.0 / 64, 1) << x << "," << y;
}

struct AreaCase {
  const char* name;
  int sourceWidth, sourceHeight;
  TpvRect src, dst;  // reductions between 1 and 2, fractional destination edges
};

class CanvasArea : public testing::TestWithParam<AreaCase> {};

// Each target pixel is the exact area average of the source under it, times
// the part of it that the destination covers.
TEST_P(CanvasArea, MatchesTheExactAreaAverage)
{
  const AreaCase& c = GetParam();
  TpvBitmap source(c.sourceWidth, c.sourceHeight), target(40, 40);
  fillRandom(source, 15);
  target.Canvas().DrawBitmap(source, c.src, c.dst);

  // Like CopyCase, the source is widened to whole pixels before it is mapped onto the destination.
  const double sx0 = std::floor(c.src.Left), sx1 = std::ceil(c.src.Right);
  const double sy0 = std::floor(c.src.Top), sy1 = std::ceil(c.src.Bottom);
  // Source pixels per destination unit: 30 / 20 = 1.5 for WholeToTwoThirds.
  const double kx = (sx1 - sx0) / (c.dst.Right - c.dst.Left);
  const double ky = (sy1 - sy0) / (c.dst.Bottom - c.dst.Top);
  // The length two intervals share, or 0 when they do not meet.
  const auto overlap = [](double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
  };
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // The part of target pixel x that lies inside the destination, such as 0.75 for x = 2 when
      // the left edge is 2.25.
      const double cx = overlap(x, x + 1, c.dst.Left, c.dst.Right);
      const double cy = overlap(y, y + 1, c.dst.Top, c.dst.Bottom);
      double expected[4] = {0, 0, 0, 0};
      if (cx > 0 && cy > 0) {
        // The source span under the covered part of pixel x. For FractionalEdges at x = 2, kx is
        // 30 / 20.5 = 1.463, so u runs from 0 to 0.75 * 1.463 = 1.10.
        const double u0 = sx0 + (std::max<double>(x, c.dst.Left) - c.dst.Left) * kx, u1 = u0 + cx * kx;
        const double v0 = sy0 + (std::max<double>(y, c.dst.Top) - c.dst.Top) * ky, v1 = v0 + cy * ky;
        for (int sy = int(sy0); sy < int(sy1); ++sy)
          for (int sx = int(sx0); sx < int(sx1); ++sx) {
            const double weight = overlap(sx, sx + 1, u0, u1) * overlap(sy, sy + 1, v0, v1);
            for (int ch = 0; ch < 4; ++ch)
              expected[ch] += weight * pixelAt(source, sx, sy)[ch];
          }
        // Dividing by the span's area gives the average; multiplying by the covered part scales
        // the premultiplied bytes as partial coverage does.
        for (double& e : expected)
          e = e / ((u1 - u0) * (v1 - v0)) * cx * cy;
      }
      const Pixel got = pixelAt(target, x, y);
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(got[ch], expected[ch], 1.0) << c.name << " at " << x << "," << y << " byte " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(
  Cases, CanvasArea,
  testing::Values(AreaCase{"WholeToTwoThirds", 30, 24, {0, 0, 30, 24}, {0, 0, 20, 16}},
                  AreaCase{"FractionalEdges", 30, 24, {0, 0, 30, 24}, {2.25f, 3.5f, 22.75f, 19.6f}},
                  AreaCase{"UnevenAxes", 50, 20, {0, 0, 50, 20}, {1.5f, 0.5f, 27.5f, 17.5f}},
                  AreaCase{"PartOfTheSource", 60, 60, {10.5f, 20.2f, 45.9f, 50}, {5, 5, 26.7f, 25}}),
  [](const testing::TestParamInfo<AreaCase>& info) { return std::string(info.param.name); });

TEST(CanvasDraw, MirroredReductionEqualsReductionOfTheMirror)
{
  TpvBitmap source(45, 30), mirror, viaRect(40, 40), viaFlip(40, 40);
  fillRandom(source, 16);
  mirror.Assign(source);
  mirror.FlipHorizontal();
  mirror.FlipVertical();
  // Reversing both edges mirrors the picture both ways, which must match drawing a bitmap mirrored
  // beforehand, within 1.
  viaRect.Canvas().DrawBitmap(source, {0, 0, 45, 30}, {33.5f, 21.25f, 2.5f, 1.75f});
  viaFlip.Canvas().DrawBitmap(mirror, {0, 0, 45, 30}, {2.5f, 1.75f, 33.5f, 21.25f});
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(pixelAt(viaRect, x, y)[ch], pixelAt(viaFlip, x, y)[ch], 1) << x << "," << y;
}

TEST(CanvasDraw, ReductionFollowsChangedPixels)
{
  // The halved copies made by one reduced draw are dropped when the pixels change.
  TpvBitmap source(64, 64), target(4, 4);
  source.Clear(0xFF000000);
  // This first reduced draw makes the halved copies that each later change must drop.
  target.Canvas().DrawBitmap(source, {0, 0, 64, 64}, {0, 0, 4, 4});
  EXPECT_EQ(pixelAt(target, 0, 0)[0], 0);

  const auto redraw = [&] {
    target.Clear(0);
    target.Canvas().DrawBitmap(source, {0, 0, 64, 64}, {0, 0, 4, 4});
    return pixelAt(target, 0, 0);
  };
  source.Clear(0xFFFFFFFF);
  EXPECT_EQ(redraw()[0], 255) << "Clear";
  // The 4 x 4 target's pixel (0, 0) covers exactly source rows and columns 0 to 15, so clearing
  // that block through Scanline must make it transparent.
  for (int y = 0; y < 16; ++y)
    std::memset(source.Scanline(y), 0, 16 * 4);
  EXPECT_EQ(redraw()[3], 0) << "Scanline";
  // The cleared block moves to the right, so pixel (0, 0) covers white again.
  source.FlipHorizontal();
  EXPECT_EQ(redraw()[3], 255) << "FlipHorizontal";
  TpvBitmap black(64, 64);
  black.Clear(0xFF000000);
  // Being drawn on is a change too: opaque black covers the whole source.
  source.Canvas().DrawBitmap(black, {0, 0, 64, 64}, {0, 0, 64, 64});
  EXPECT_EQ(redraw(), (Pixel{0, 0, 0, 255})) << "drawn on";
}

// Halved copies go with the pixels they were made of: made ahead of time or
// by a draw, before or after a swap, a reduced draw equals that of a fresh
// bitmap with the same pixels.
TEST(CanvasDraw, ReductionFollowsSwappedAndPreparedPixels)
{
  // A reduction by 10 on each side, which uses halved copies.
  const auto reduced = [](const TpvBitmap& source) {
    TpvBitmap target(8, 6);
    target.Canvas().DrawBitmap(source, {0, 0, 80, 60}, {0, 0, 8, 6});
    return target.Image();
  };
  TpvBitmap first(80, 60), second(80, 60), firstFresh(80, 60), secondFresh(80, 60);
  fillRandom(first, 1);
  fillRandom(firstFresh, 1);
  fillRandom(second, 2);
  fillRandom(secondFresh, 2);
  const QImage firstReduced = reduced(firstFresh), secondReduced = reduced(secondFresh);
  ASSERT_NE(firstReduced, secondReduced);

  // Makes the halved copies ahead of time; the draw that follows must use them and still match the
  // fresh bitmap.
  first.PrepareReduced(10);
  EXPECT_EQ(reduced(first), firstReduced) << "prepared";
  EXPECT_EQ(reduced(second), secondReduced);
  // Swap must exchange the halved copies together with the pixels.
  first.Swap(second);
  EXPECT_EQ(reduced(first), secondReduced) << "swapped, both with halved copies";
  EXPECT_EQ(reduced(second), firstReduced) << "swapped, both with halved copies";

  TpvBitmap plain(80, 60);  // no halved copies made
  fillRandom(plain, 1);
  // Only one side has halved copies here.
  second.Swap(plain);
  EXPECT_EQ(reduced(second), firstReduced) << "swapped with one without";
  second.Swap(first);
  EXPECT_EQ(reduced(second), secondReduced) << "swapped back";
  EXPECT_EQ(reduced(first), firstReduced) << "swapped back";
}

TEST(CanvasDraw, ThreadsDrawingReducedFromOneBitmapAtOnceAgree)
{
  // Every thread's first draw needs the halved copies, all at the same moment.
  struct Draw {
    int edge;
    float degrees;  // a turn other than a quarter draws through QPainter
  };
  const std::vector<Draw> draws = {{16, 0}, {32, 0}, {48, 0}, {64, 0}, {128, 0}, {256, 0}, {7, 0}, {300, 5}, {40, 30}};
  TpvBitmap picture(1501, 1100);  // odd sides: the last column is averaged with itself
  fillRandom(picture, 21);
  const auto drawFrom = [](const TpvBitmap& source, const Draw& d) {
    auto target = std::make_unique<TpvBitmap>(d.edge, d.edge);
    target->Canvas().SetMatrix(RotationMatrix(DegToRad(d.degrees)));
    target->Canvas().DrawBitmap(source, {0, 0, float(source.Width()), float(source.Height())},
                                {0, 0, float(d.edge), float(d.edge)});
    return target;
  };
  std::vector<std::unique_ptr<TpvBitmap>> expected;
  for (const Draw& d : draws)
    expected.push_back(drawFrom(picture, d));

  for (int round = 0; round < 4; ++round) {
    TpvBitmap shared;
    shared.Assign(picture);  // new pixels: no halved copies yet
    std::vector<std::unique_ptr<TpvBitmap>> drawn(draws.size());
    // Each thread waits until all have arrived, so the first draws, which all need the halved
    // copies, start together.
    std::latch start(std::ptrdiff_t(draws.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < draws.size(); ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        drawn[i] = drawFrom(shared, draws[i]);
      });
    for (std::thread& thread : threads)
      thread.join();
    // Each result is compared with the same draw done earlier on one thread.
    for (size_t i = 0; i < draws.size(); ++i)
      EXPECT_TRUE(drawn[i]->Image() == expected[i]->Image()) << "round " << round << ", edge " << draws[i].edge;
  }
}

TEST(CanvasDraw, OntoItsOwnCanvasDrawsFromACopy)
{
  TpvBitmap b(8, 8);
  fillRandom(b, 13);
  TpvBitmap original;
  original.Assign(b);
  b.Canvas().DrawBitmap(b, {0, 0, 5, 8}, {3, 0, 8, 8});  // overlapping: left part over the right
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Columns 0 to 2 lie outside the destination and keep their pixels.
      if (x < 3) {
        ASSERT_EQ(pixelAt(b, x, y), pixelAt(original, x, y));
        continue;
      }
      // Both pixels come from the original, so the draw must read the source as it was before any
      // of its own writes; reading pixels it has already changed would blend columns twice.
      const Pixel over = pixelAt(original, x - 3, y), under = pixelAt(original, x, y);
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(pixelAt(b, x, y)[c], over[c] + under[c] * (255 - over[3]) / 255.0, 1) << x << "," << y;
    }
}

TEST(CanvasDraw, AnyGeometryStaysInsideBothBitmaps)
{
  // Random rectangles and matrices, run under the sanitizers on demand: every
  // draw must read and write only inside the two bitmaps.
  std::mt19937 rng(14);
  std::uniform_real_distribution<float> coord(-80, 160);
  std::uniform_int_distribution<int> size(1, 70);
  for (int i = 0; i < 3000; ++i) {
    TpvBitmap source(size(rng), size(rng)), target(size(rng), size(rng));
    fillRandom(source, unsigned(i));
    TpvMatrix m;
    // One case in four each: no scale, scales and mirrors from -2 to 4, quarter turns, or a turn
    // by any angle with m11 tripled, which is no longer a rotation.
    switch (i % 4) {
    case 0: break;
    case 1:
      m.m11 = coord(rng) / 40;
      m.m22 = coord(rng) / 40;
      break;  // scales, mirrors
    case 2: m = RotationMatrix(DegToRad(90.0f * float(rng() % 4))); break;
    default:
      m = RotationMatrix(coord(rng));
      m.m11 *= 3;
      break;
    }
    m.m31 = coord(rng);
    m.m32 = coord(rng);
    target.Canvas().SetMatrix(m);
    const TpvRect src{coord(rng), coord(rng), coord(rng), coord(rng)};
    // The destination's left and top fall between -20 and 40, the right and bottom between -80 and
    // 160, so many destinations are reversed or run past the target.
    const TpvRect dst{coord(rng) / 4, coord(rng) / 4, coord(rng), coord(rng)};
    const int w = target.Width(), h = target.Height();
    // Opacity is 0, 0.5 or 1, and the fifth argument is true in about one draw in eight.
    target.Canvas().DrawBitmap(source, src, dst, float(rng() % 3) / 2, rng() % 8 == 0);
    // Beyond the size, the real check here is that the sanitizers find no read or write outside
    // either bitmap.
    ASSERT_EQ(target.Width(), w);
    ASSERT_EQ(target.Height(), h);
  }
}

struct PixelCopyCase {
  const char* name;
  int dx, dy;     // where the source's top-left corner lands
  bool mirrored;  // left-right
};

class CanvasPixelCopy : public testing::TestWithParam<PixelCopyCase> {};

// A same-size draw at whole pixels puts each source pixel over one target
// pixel: d becomes s + d * (255 - alpha) / 255, rounded, in every byte.
TEST_P(CanvasPixelCopy, BlendsEachSourcePixelOverOneTargetPixel)
{
  const PixelCopyCase& c = GetParam();
  constexpr int kWidth = 37, kHeight = 11;  // rows of whole groups of four and a rest
  TpvBitmap source(kWidth, kHeight), target(kWidth, kHeight), before(kWidth, kHeight);
  fillRandom(source, 3);
  fillRandom(target, 4);
  before.Assign(target);
  // For a mirrored case, left and right swap places in the destination.
  const float left = float(c.dx), right = float(c.dx + kWidth);
  target.Canvas().DrawBitmap(
    source, {0, 0, kWidth, kHeight},
    {c.mirrored ? right : left, float(c.dy), c.mirrored ? left : right, float(c.dy + kHeight)});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Maps target pixel x back to its source column; mirrored, the column counts from the right
      // end.
      const int sx = c.mirrored ? kWidth - 1 - (x - c.dx) : x - c.dx, sy = y - c.dy;
      Pixel expected = pixelAt(before, x, y);
      if (sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight) {
        const Pixel s = pixelAt(source, sx, sy);
        for (int i = 0; i < 4; ++i)
          expected[i] = uint8_t(std::min<long>(s[i] + std::lround(expected[i] * (255.0 - s[3]) / 255), 255));
      }
      ASSERT_EQ(pixelAt(target, x, y), expected) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, CanvasPixelCopy,
                         testing::Values(PixelCopyCase{"InPlace", 0, 0, false}, PixelCopyCase{"Shifted", 5, -3, false},
                                         PixelCopyCase{"ShiftedLeft", -6, 2, false},
                                         PixelCopyCase{"Mirrored", 0, 0, true},
                                         PixelCopyCase{"MirroredShifted", 3, 1, true}),
                         [](const testing::TestParamInfo<PixelCopyCase>& info) {
                           return std::string(info.param.name);
                         });
