#include <gtest/gtest.h>

#include <QPoint>

#include <cmath>

#include "composeicon.h"
#include "testsource.h"
#include "tpvstyleitem.h"

namespace {

// Opaque pixels that differ from column to column and row to row.
uint32_t Pattern(int x, int y)
{
  return uint32_t(x & 255) << 24 | uint32_t(y & 255) << 16 | uint32_t((x >> 8) * 16 + (y >> 8)) << 8 | 0xFF;
}

// Opaque 16-pixel blocks of distinct colours: exact at block centres after smooth drawing.
uint32_t Blocks(int x, int y)
{
  return uint32_t(x / 16 * 16) << 24 | uint32_t(y / 16 * 16) << 16 | 0x40FF;
}

// Every block centre of a Blocks picture, found where land(x, y) says.
void ExpectBlocksAt(const TpvBitmap& icon, const std::function<QPoint(int x, int y)>& land)
{
  for (int by = 0; by < 16; ++by)
    for (int bx = 0; bx < 16; ++bx) {
      const int x = bx * 16 + 8, y = by * 16 + 8;
      const QPoint at = land(x, y);
      ASSERT_EQ(PixelAt(icon, at.x(), at.y()), Blocks(x, y)) << x << "," << y;
    }
}

class ComposeTest : public ::testing::Test {
protected:
  // A 256 x 256 picture shown whole: the 256-pixel cache is the picture itself.
  void UsePicture(const std::function<uint32_t(int, int)>& pattern, int size = 256)
  {
    Fill(Source.Picture, size, size, pattern);
    Source.ShowWhole();
  }

  TpvBitmap& Layer(const char* name, int width, int height, uint32_t rgba)
  {
    TpvBitmap& b = Item.AddImage(QLatin1String(name), false).Bitmap;
    FillSolid(b, width, height, rgba);
    return b;
  }

  std::unique_ptr<TpvBitmap> Compose(int width = 256, int height = 256)
  {
    auto destination = std::make_unique<TpvBitmap>(width, height);
    ComposeIcon(Source, *destination, Item);
    return destination;
  }

  TestSource Source;
  TpvStyleItem Item;
};

}  // namespace

TEST_F(ComposeTest, WorkedExampleCopiesThePictureOneToOneAt256)
{
  Fill(Source.Picture, 1200, 900, Pattern);
  Source.DisplayWidth = 600;
  Source.Selection = {150, 100, 278, 228};
  auto icon = Compose();
  ASSERT_EQ(icon->Width(), 256);
  for (int y = 0; y < 256; y += 5)
    for (int x = 0; x < 256; x += 3)
      ASSERT_EQ(PixelAt(*icon, x, y), Pattern(300 + x, 200 + y)) << x << "," << y;
  EXPECT_TRUE(SamePixels(*icon, *Source.F256Crop));
}

TEST_F(ComposeTest, OverhangLeavesColumnsTransparent)
{
  Fill(Source.Picture, 1200, 900, Pattern);
  Source.DisplayWidth = 600;
  Source.Selection = {-20, 100, 108, 228};

  auto thumbnail = Compose(48, 48);  // D.left = 40 / 5.333 = 7.5
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 7; ++x)
      ASSERT_EQ(PixelAt(*thumbnail, x, y), 0u) << x << "," << y;
    EXPECT_NEAR(int(PixelAt(*thumbnail, 7, y) & 0xFF), 128, 1) << y;
    for (int x = 8; x < 48; ++x)
      ASSERT_EQ(PixelAt(*thumbnail, x, y) & 0xFF, 0xFFu) << x << "," << y;
  }

  auto icon = Compose();
  for (int y = 0; y < 256; y += 7) {
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(PixelAt(*icon, x, y), 0u) << x << "," << y;
    for (int x = 40; x < 256; x += 3)
      ASSERT_EQ(PixelAt(*icon, x, y), Pattern(x - 40, 200 + y)) << x << "," << y;
  }
}

TEST_F(ComposeTest, SmallCropIsEnlargedToFillTheCache)
{
  FillSolid(Source.Picture, 300, 300, 0x336699FF);
  Source.DisplayWidth = 300;
  Source.Selection = {-10, 50, 90, 150};  // 100 x 100, 10 pixels past the left edge
  auto icon = Compose();
  EXPECT_EQ(PixelAt(*icon, 24, 128), 0u);  // D.left = 10 * 2.56 = 25.6
  EXPECT_EQ(PixelAt(*icon, 27, 128), 0x336699FFu);
  EXPECT_EQ(PixelAt(*icon, 255, 255), 0x336699FFu);
}

TEST_F(ComposeTest, CropWhollyBeyondThePictureGivesTheBackgroundAlone)
{
  UsePicture(Pattern);
  Source.Selection = {300, 300, 400, 400};
  Layer("style", 256, 256, 0x808080FF);
  auto icon = Compose();
  for (int y = 0; y < 256; y += 15)
    for (int x = 0; x < 256; x += 15)
      ASSERT_EQ(PixelAt(*icon, x, y), 0x808080FFu);
}

TEST_F(ComposeTest, DegenerateCropGivesTransparentCache)
{
  UsePicture(Pattern);
  for (const float displayWidth : {0.0f, -5.0f, NAN}) {
    Source.DisplayWidth = displayWidth;
    Source.FSourceChanged = true;
    auto icon = Compose();
    EXPECT_EQ(PixelAt(*icon, 100, 100), 0u) << displayWidth;
  }
  Source.ShowWhole();
  Source.Selection = {10, 10, 10, 10};
  EXPECT_EQ(PixelAt(*Compose(), 100, 100), 0u);
}

TEST_F(ComposeTest, SizeIsChosenByTheDestinationWidth)
{
  UsePicture(Pattern);
  const struct {
    int width, height, size;
  } cases[] = {{48, 48, 48}, {48, 300, 48}, {47, 47, 256}, {49, 49, 256}, {1, 1, 256}, {256, 256, 256}};
  for (const auto& c : cases) {
    auto icon = Compose(c.width, c.height);
    EXPECT_EQ(icon->Width(), c.size) << c.width;
    EXPECT_EQ(icon->Height(), c.size) << c.width;
  }
}

TEST_F(ComposeTest, FlagContract)
{
  UsePicture(Pattern);
  Compose(48, 48);
  EXPECT_TRUE(Source.FSourceChanged);
  ASSERT_TRUE(Source.F48Crop);
  EXPECT_FALSE(Source.F256Crop);
  auto before = Compose();
  EXPECT_FALSE(Source.FSourceChanged);
  ASSERT_TRUE(Source.F256Crop);
  EXPECT_EQ(Source.F256Crop->Width(), 256);
  EXPECT_EQ(Source.F48Crop->Width(), 48);
  auto before48 = Compose(48, 48);

  // The picture changes without the flag: both caches are used as they are.
  FillSolid(Source.Picture, 256, 256, 0xFF0000FF);
  EXPECT_TRUE(SamePixels(*Compose(), *before));
  EXPECT_TRUE(SamePixels(*Compose(48, 48), *before48));

  // With the flag, the 48 cache is redrawn at every composition.
  Source.FSourceChanged = true;
  EXPECT_EQ(PixelAt(*Compose(48, 48), 20, 20), 0xFF0000FFu);
  FillSolid(Source.Picture, 256, 256, 0x00FF00FF);
  EXPECT_EQ(PixelAt(*Compose(48, 48), 20, 20), 0x00FF00FFu);
  EXPECT_TRUE(Source.FSourceChanged);
  // A 256 composition into another size redraws the same cache.
  auto odd = Compose(1, 1);
  EXPECT_FALSE(Source.FSourceChanged);
  EXPECT_EQ(PixelAt(*odd, 200, 200), 0x00FF00FFu);
  EXPECT_EQ(PixelAt(*Source.F256Crop, 200, 200), 0x00FF00FFu);
}

TEST_F(ComposeTest, UnshapedKindsCopyTheCache)
{
  UsePicture(Pattern);
  for (uint8_t kind : {0, 3, 255}) {
    Item.Kind = kind;
    Item.Angle = 45;
    const auto icon = Compose();
    EXPECT_TRUE(SamePixels(*icon, *Source.F256Crop)) << int(kind);
    const auto thumbnail = Compose(48, 48);
    EXPECT_TRUE(SamePixels(*thumbnail, *Source.F48Crop)) << int(kind);
  }
}

TEST_F(ComposeTest, RotateWithoutAngleOrTranslationCopies)
{
  UsePicture(Pattern);
  Item.Kind = 2;
  auto icon = Compose();
  for (int y = 0; y < 256; y += 3)
    for (int x = 0; x < 256; x += 3)
      ASSERT_EQ(PixelAt(*icon, x, y), Pattern(x, y)) << x << "," << y;
}

TEST_F(ComposeTest, RotateQuarterTurn)
{
  UsePicture(Blocks);
  Item.Kind = 2;
  Item.Angle = 90;
  Item.TranslateX = 1;
  auto icon = Compose();
  // Clockwise: cache (x, y) lands at (256 - y, x).
  ExpectBlocksAt(*icon, [](int x, int y) { return QPoint(255 - y, x); });
  EXPECT_EQ(Item.Angle, 90);

  Item.TranslateX = 0;
  icon = Compose();
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      ASSERT_LE(PixelAt(*icon, x, y) & 0xFF, 1u) << x << "," << y;
}

TEST_F(ComposeTest, RotateLeavesTheIdentityOnTheCanvas)
{
  UsePicture(Pattern);
  Item.Kind = 2;
  Item.Angle = 30;
  TpvBitmap destination(256, 256);
  ComposeIcon(Source, destination, Item);
  EXPECT_EQ(destination.Canvas().Matrix(), IdentityMatrix());
}

TEST_F(ComposeTest, PerspectiveOntoTheWholeSquareFillsIt)
{
  UsePicture(Blocks);
  Item.Kind = 1;
  const float quad[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  std::copy_n(quad, 8, Item.Quad);
  auto icon = Compose();
  ExpectBlocksAt(*icon, [](int x, int y) { return QPoint(x, y); });
  auto thumbnail = Compose(48, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      ASSERT_GE(PixelAt(*thumbnail, x, y) & 0xFF, 0xF0u) << x << "," << y;
}

TEST_F(ComposeTest, PerspectiveLeavesOutsideTheQuadTransparent)
{
  UsePicture(Blocks);
  Item.Kind = 1;
  const float quad[8] = {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f};
  std::copy_n(quad, 8, Item.Quad);
  auto icon = Compose();
  EXPECT_EQ(PixelAt(*icon, 10, 10), 0u);
  EXPECT_EQ(PixelAt(*icon, 250, 128), 0u);
  EXPECT_EQ(PixelAt(*icon, 128, 128) & 0xFF, 0xFFu);
}

TEST_F(ComposeTest, TextureAt48ShiftsByByteOneAgainst128)
{
  const struct {
    uint32_t texture;  // RGBA of the 48-pixel copy
    uint32_t expected;
  } cases[] = {
    {0x00800000u | 0xFF, 0x5A8C3CFFu},  // byte 1 of 128: unchanged
    {0xFF0000FFu, 0x000000FFu},         // byte 1 of 0: black, alpha kept
  };
  for (const auto& c : cases) {
    UsePicture([](int, int) { return 0x5A8C3CFFu; });
    Item = TpvStyleItem();
    Layer("texture_style", 48, 48, c.texture);
    Layer("texture", 256, 256, 0xFFFFFFFF);  // not read at 48
    EXPECT_EQ(PixelAt(*Compose(48, 48), 30, 30), c.expected) << std::hex << c.texture;
  }
}

TEST_F(ComposeTest, TextureAt256ShiftsByByteZeroAgainstTheCornerPixel)
{
  UsePicture([](int, int) { return 0x000000FFu; });
  TpvBitmap& texture = Layer("texture", 256, 256, 0xFF0000FF);
  uint8_t* corner = texture.Scanline(0);
  corner[0] = 128;
  Layer("texture_style", 48, 48, 0);
  auto icon = Compose();
  EXPECT_EQ(PixelAt(*icon, 0, 0), 0x000000FFu);      // the reference pixel itself: t = 0
  EXPECT_EQ(PixelAt(*icon, 100, 100), 0xFDFDFDFFu);  // t = 127/128 on black: lightness 0.9921875
}

TEST_F(ComposeTest, TextureWithReferenceZeroGivesWhiteOrBlack)
{
  // Alpha 192: white becomes alpha in every colour byte after premultiplying.
  UsePicture([](int, int) { return 0x604020C0u; });
  TpvBitmap& texture = Layer("texture", 256, 256, 0x000000FF);
  Fill(texture, 256, 256, [](int x, int) { return x < 128 ? 0x000000FFu : 0x010000FFu; });
  auto icon = Compose();
  EXPECT_EQ(PixelAt(*icon, 50, 50), 0x000000C0u);
  EXPECT_EQ(PixelAt(*icon, 200, 50), 0xC0C0C0C0u);
}

TEST_F(ComposeTest, MaskScalesAlphaAndPremultipliesAgain)
{
  const struct {
    uint32_t picture;
    uint8_t mask;
    uint32_t expected;
  } cases[] = {
    {0xC86432FFu, 255, 0xC86432FFu},
    {0xC86432FFu, 0, 0x00000000u},
    {0xC86432FFu, 128, 0x64321980u},  // floor(c * 128 / 255)
    {0x80808080u, 255, 0x40404080u},  // alpha 128: colour scaled a second time
  };
  for (const auto& c : cases) {
    UsePicture([&c](int, int) { return c.picture; });
    Item = TpvStyleItem();
    Layer("mask", 256, 256, uint32_t(c.mask) << 8 | 0xFF);
    EXPECT_EQ(PixelAt(*Compose(), 77, 77), c.expected) << std::hex << c.picture << " " << int(c.mask);
  }
}

TEST_F(ComposeTest, MaskAt48ReadsTheCopy)
{
  UsePicture([](int, int) { return 0xC86432FFu; });
  Layer("mask", 256, 256, 0x0000FFFF);
  Layer("mask_style", 48, 48, 0x000000FF);
  EXPECT_EQ(PixelAt(*Compose(48, 48), 5, 5), 0u);
  EXPECT_EQ(PixelAt(*Compose(), 5, 5), 0xC86432FFu);
}

TEST_F(ComposeTest, SmallerTextureAndMaskActWhereTheyCover)
{
  UsePicture([](int, int) { return 0xC86432FFu; });
  Layer("mask", 100, 300, 0x000000FF);
  auto icon = Compose();
  EXPECT_EQ(PixelAt(*icon, 99, 255), 0u);
  EXPECT_EQ(PixelAt(*icon, 100, 0), 0xC86432FFu);
}

TEST_F(ComposeTest, BackgroundGoesUnderAndSetsTheSize)
{
  UsePicture(Pattern);
  Item.Kind = 2;
  Item.TranslateX = 0.5f;  // the right half of the icon shows the picture
  Layer("style", 256, 256, 0x204060FF);
  auto icon = Compose();
  ASSERT_EQ(icon->Width(), 256);
  EXPECT_EQ(PixelAt(*icon, 60, 60), 0x204060FFu);
  EXPECT_EQ(PixelAt(*icon, 200, 60), Pattern(72, 60));

  Item.FindImage(u"style")->Bitmap.SetSize(300, 200);
  icon = Compose();
  EXPECT_EQ(icon->Width(), 300);
  EXPECT_EQ(icon->Height(), 200);
  EXPECT_EQ(PixelAt(*icon, 280, 190), 0u);
  EXPECT_EQ(PixelAt(*icon, 200, 60), Pattern(72, 60));
}

TEST_F(ComposeTest, FrontIsDrawnOverAtTheDestinationSize)
{
  UsePicture(Pattern);
  TpvBitmap& front = Layer("top", 256, 256, 0);
  Fill(front, 256, 256, [](int x, int) { return x < 128 ? 0x00000000u : 0x80000080u; });
  auto icon = Compose();
  EXPECT_EQ(PixelAt(*icon, 10, 10), Pattern(10, 10));
  const uint32_t under = Pattern(200, 10);
  // Source-over: 128 + c * (255 - 128) / 255.
  EXPECT_NEAR(int(PixelAt(*icon, 200, 10) >> 24), 128 + int(under >> 24) * 127 / 255, 1);

  // A larger front: only its top-left part of the destination's size.
  Fill(front, 512, 512, [](int x, int y) { return x < 256 && y < 256 ? 0x0000FFFFu : 0xFF0000FFu; });
  icon = Compose();
  EXPECT_EQ(PixelAt(*icon, 255, 255), 0x0000FFFFu);
  // A smaller front is stretched over the whole destination.
  FillSolid(front, 16, 16, 0x00FF00FF);
  icon = Compose();
  EXPECT_EQ(PixelAt(*icon, 0, 0), 0x00FF00FFu);
  EXPECT_EQ(PixelAt(*icon, 255, 255), 0x00FF00FFu);
}

TEST_F(ComposeTest, LayerNamesMatchWithoutRegardToAsciiCase)
{
  UsePicture(Pattern);
  Layer("MASK", 256, 256, 0x000000FF);
  EXPECT_EQ(PixelAt(*Compose(), 9, 9), 0u);
}

// All four layers at once, in regions where each pair of steps in the other
// order gives other bytes, so every order but texture, mask, background,
// front fails. Worked out by hand (256-pixel path, the picture copied one to
// one):
//  - the texture shifts by (160 - 128) / 128 = 0.25 and the mask halves alpha
//    (byte 2 of 128) everywhere but at the reference pixel (0, 0);
//  - x < 128, y < 128: no picture, opaque grey background, no front: the
//    background alone; a texture or mask after the background would shift
//    it (60 + 63.75 -> 124) or halve its alpha;
//  - x >= 128, y < 128: an opaque grey front: the front alone; a texture or
//    mask after the front would change it (90 -> 154, or alpha 128);
//  - x < 128, 128 <= y < 256: picture (100, 100, 100, 200), no background, no
//    front. Texture: grey 100 + 63.75 -> 164, premultiplied
//    floor(164 * 200 / 255) = 128; mask: alpha (200 * 128 + 127) div 255 = 100,
//    colour floor(128 * 100 / 255) = 50. The mask first would give
//    floor(100 * 100 / 255) = 39, then 39 + 63.75 -> 103, floor(103 * 100 / 255) = 40;
//  - beyond 256 the background (320 x 320) and the front of the same size:
//    the front there only when drawn after the background has made the
//    destination 320 x 320;
//  - x >= 128, 128 <= y < 256: nothing anywhere, transparent.
TEST_F(ComposeTest, LayerStepsRunInTheirOrder)
{
  constexpr uint32_t kPicture = 0x646464C8, kBackground = 0x3C3C3CFF, kFront = 0x5A5A5AFF;
  UsePicture([](int x, int y) { return (x >= 128) != (y >= 128) ? kPicture : 0u; });
  Fill(Layer("texture", 256, 256, 0), 256, 256,
       [](int x, int y) { return x == 0 && y == 0 ? 0x808080FFu : 0xA0A0A0FFu; });
  Layer("mask", 256, 256, 0x808080FF);
  Fill(Layer("style", 320, 320, 0), 320, 320,
       [](int x, int y) { return x < 256 && y >= 128 && y < 256 ? 0u : kBackground; });
  Fill(Layer("top", 320, 320, 0), 320, 320,
       [](int x, int y) { return x >= 256 || y >= 256 || (x >= 128 && y < 128) ? kFront : 0u; });

  const auto expected = [](int x, int y) {
    if (x >= 256 || y >= 256)
      return kFront;
    if (y < 128)
      return x < 128 ? kBackground : kFront;
    return x < 128 ? 0x32323264u : 0u;
  };
  auto icon = Compose();
  ASSERT_EQ(icon->Width(), 320);
  ASSERT_EQ(icon->Height(), 320);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(PixelAt(*icon, x, y), expected(x, y)) << x << "," << y;
}
