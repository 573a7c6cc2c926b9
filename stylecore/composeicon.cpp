#include "composeicon.h"

#include "colour.h"
#include "compositionsource.h"
#include "geometry.h"
#include "tagg2d.h"
#include "tpvbitmap.h"
#include "tpvstyleitem.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kThumbnailSize = 48;
constexpr int kIconSize = 256;
constexpr uint8_t kPerspectiveKind = 1;
constexpr uint8_t kRotateKind = 2;
constexpr float kTextureNeutral = 128;  // the 48-pixel texture's byte 1 that shifts nothing

TpvRect wholeRect(const TpvBitmap& bitmap)
{
  return {0, 0, float(bitmap.Width()), float(bitmap.Height())};
}

// Stage 1: the crop square drawn from the picture into the S x S cache,
// filling it with the crop's proportions; parts beyond the picture stay
// transparent.
void redrawCache(const TCompositionSource& source, TpvBitmap& cache, int S)
{
  cache.SetSize(S, S);
  cache.Clear(0);
  const TpvBitmap& picture = source.SourcePicture();
  const float pictureWidth = float(picture.Width());
  const float pictureHeight = float(picture.Height());

  const float k = pictureWidth / source.SourceDisplayWidth();
  const TpvRect bounds = source.SelectionBounds();
  TpvRect src{bounds.Left * k, bounds.Top * k, bounds.Right * k, bounds.Bottom * k};

  const TpvRect box{0, 0, float(S), float(S)};
  TpvRect fitted = src;
  const float r = FitRect(fitted, box);
  const float sx = S / fitted.Width();
  const float sy = S / fitted.Height();
  const float s = sx > sy ? sx : sy;
  TpvRect dst{0, 0, fitted.Width() * s, fitted.Height() * s};
  RectCenter(dst, box);

  // The overhang beyond the picture, in cache pixels, is left undrawn.
  if (src.Left < 0) {
    dst.Left += std::fabs(src.Left) / r;
    src.Left = 0;
  }
  if (src.Right > pictureWidth) {
    dst.Right -= (src.Right - pictureWidth) / r;
    src.Right = pictureWidth;
  }
  if (src.Top < 0) {
    dst.Top += std::fabs(src.Top) / r;
    src.Top = 0;
  }
  if (src.Bottom > pictureHeight) {
    dst.Bottom -= (src.Bottom - pictureHeight) / r;
    src.Bottom = pictureHeight;
  }
  cache.Canvas().DrawBitmap(picture, src, dst);
}

// Sets a matrix on a canvas for one scope and the identity back afterwards.
class MatrixScope {
public:
  MatrixScope(TpvCanvas& canvas, const TpvMatrix& m) : FCanvas(canvas) { FCanvas.SetMatrix(m); }
  ~MatrixScope() { FCanvas.SetMatrix(IdentityMatrix()); }
  MatrixScope(const MatrixScope&) = delete;
  MatrixScope& operator=(const MatrixScope&) = delete;

private:
  TpvCanvas& FCanvas;
};

// Stage 2: the cache shaped into the destination by the item's Kind.
void shape(const TpvBitmap& cache, TpvBitmap& destination, const TpvStyleItem& item, int S)
{
  switch (item.Kind) {
  case kRotateKind: {
    destination.SetSize(S, S);
    destination.Clear(0);
    TpvMatrix translation = IdentityMatrix();
    translation.m31 = S * item.TranslateX;
    translation.m32 = S * item.TranslateY;
    const TpvMatrix m = MatrixProduct(RotationMatrix(DegToRad(item.Angle)), translation);
    MatrixScope scope(destination.Canvas(), m);
    destination.Canvas().DrawBitmap(cache, wholeRect(cache), {0, 0, float(S), float(S)});
    break;
  }
  case kPerspectiveKind: {
    destination.SetSize(S, S);
    destination.Clear(0);
    const double W = destination.Width();
    const double H = destination.Height();
    const float* q = item.Quad;
    TAgg2D renderer;
    renderer.Attach(destination.Bits(), destination.Width(), destination.Height(), false);
    renderer.ImageResample(TAgg2D::ResampleAlways);
    renderer.TransformImage(cache.Bits(), cache.Width(), cache.Height(), 0, 0, cache.Width(),
                            cache.Height(), W * q[0], H * q[1], W * q[2], H * q[3], W * q[4],
                            H * q[5], W * q[6], H * q[7]);
    break;
  }
  default:
    destination.Assign(cache);
    break;
  }
}

// Runs op(destinationPixel, layerPixel) on every destination pixel that the
// layer covers.
template <typename Op>
void forEachLayerPixel(TpvBitmap& destination, const TpvBitmap& layer, Op op)
{
  const int width = std::min(destination.Width(), layer.Width());
  const int height = std::min(destination.Height(), layer.Height());
  for (int y = 0; y < height; ++y) {
    uint8_t* row = destination.Scanline(y);
    const uint8_t* layerRow = layer.Scanline(y);
    for (int x = 0; x < width; ++x)
      op(row + 4 * x, layerRow + 4 * x);
  }
}

// A lightness shift per pixel: at 48 pixels by byte 1 of the texture against
// 128, at 256 by byte 0 against the texture's own byte 0 at (0, 0). A
// reference of 0 gives +inf (white) or NaN (black), by design.
void applyTexture(TpvBitmap& destination, const TpvBitmap& texture, int S)
{
  if (S == kThumbnailSize) {
    forEachLayerPixel(destination, texture, [](uint8_t* pixel, const uint8_t* t) {
      ShiftLightness(pixel, (float(t[1]) - kTextureNeutral) / kTextureNeutral);
      PremultiplyPixel(pixel);
    });
    return;
  }
  const float reference = texture.Scanline(0)[0];
  forEachLayerPixel(destination, texture, [reference](uint8_t* pixel, const uint8_t* t) {
    ShiftLightness(pixel, (float(t[0]) - reference) / reference);
    PremultiplyPixel(pixel);
  });
}

// Alpha scaled by byte 2 of the mask, then the colour premultiplied again.
void applyMask(TpvBitmap& destination, const TpvBitmap& mask)
{
  forEachLayerPixel(destination, mask, [](uint8_t* pixel, const uint8_t* m) {
    pixel[3] = uint8_t((pixel[3] * m[2] + 127) / 255);
    PremultiplyPixel(pixel);
  });
}

// The destination drawn over a copy of the background, which it then becomes.
void applyBackground(TpvBitmap& destination, const TpvBitmap& background)
{
  TpvBitmap under;
  under.Assign(background);
  under.Canvas().DrawBitmap(destination, wholeRect(destination), wholeRect(destination));
  destination.Assign(under);
}

void applyFront(TpvBitmap& destination, const TpvBitmap& front)
{
  destination.Canvas().DrawBitmap(front, wholeRect(destination), wholeRect(destination));
}

const TpvBitmap* findLayer(const TpvStyleItem& item, QStringView fullName, QStringView smallName,
                           int S)
{
  const TpvImage* image = item.FindImage(S == kThumbnailSize ? smallName : fullName);
  return image ? &image->Bitmap : nullptr;
}

}  // namespace

void ComposeIcon(TCompositionSource& source, TpvBitmap& destination, const TpvStyleItem& item)
{
  const int S = destination.Width() == kThumbnailSize ? kThumbnailSize : kIconSize;
  std::unique_ptr<TpvBitmap>& cache = S == kThumbnailSize ? source.F48Crop : source.F256Crop;
  if (source.FSourceChanged || !cache) {
    if (!cache)
      cache = std::make_unique<TpvBitmap>(S, S);
    redrawCache(source, *cache, S);
    if (S == kIconSize)
      source.FSourceChanged = false;
  }

  shape(*cache, destination, item, S);

  if (const TpvBitmap* texture = findLayer(item, u"texture", u"texture_style", S))
    applyTexture(destination, *texture, S);
  if (const TpvBitmap* mask = findLayer(item, u"mask", u"mask_style", S))
    applyMask(destination, *mask);
  if (const TpvBitmap* background = findLayer(item, u"style", u"style_style", S))
    applyBackground(destination, *background);
  if (const TpvBitmap* front = findLayer(item, u"top", u"top_style", S))
    applyFront(destination, *front);
}
