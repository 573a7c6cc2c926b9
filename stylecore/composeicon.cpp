#include "composeicon.h"

#include "colour.h"
#include "compositionsource.h"
#include "geometry.h"
#include "tagg2d.h"
#include "tpvbitmap.h"
#include "tpvstyleitem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr uint8_t kPerspectiveKind = 1;
constexpr uint8_t kRotateKind = 2;
constexpr float kTextureNeutral = 128;  // the 48-pixel texture's byte 1 that shifts nothing

TpvRect wholeRect(const TpvBitmap& bitmap)
{
  return {0, 0, float(bitmap.Width()), float(bitmap.Height())};
}

// One axis of the crop: source edges beyond [0, extent] move to it, and the
// destination edges move in by the overhang over r (picture pixels a cache pixel).
void trimOverhang(float& srcLow, float& srcHigh, float& dstLow, float& dstHigh, float extent, float r)
{
  if (srcLow < 0) {
    dstLow += std::fabs(srcLow) / r;
    srcLow = 0;
  }
  if (srcHigh > extent) {
    dstHigh -= (srcHigh - extent) / r;
    srcHigh = extent;
  }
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
  trimOverhang(src.Left, src.Right, dst.Left, dst.Right, pictureWidth, r);
  trimOverhang(src.Top, src.Bottom, dst.Top, dst.Bottom, pictureHeight, r);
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
    renderer.TransformImage(cache.Bits(), cache.Width(), cache.Height(), 0, 0, cache.Width(), cache.Height(), W * q[0],
                            H * q[1], W * q[2], H * q[3], W * q[4], H * q[5], W * q[6], H * q[7]);
    break;
  }
  default: destination.Assign(cache); break;
  }
}

// Runs op(destinationRow, layerRow, width) on every row that the layer
// covers, width being the pixels it covers.
template <typename Op>
void forEachLayerRow(TpvBitmap& destination, const TpvBitmap& layer, Op op)
{
  const int width = std::min(destination.Width(), layer.Width());
  const int height = std::min(destination.Height(), layer.Height());
  for (int y = 0; y < height; ++y)
    op(destination.Scanline(y), layer.Scanline(y), width);
}

// A lightness shift per pixel, then the colour premultiplied: at 48 pixels by
// byte 1 of the texture against 128, at 256 by byte 0 against the texture's
// own byte 0 at (0, 0). A reference of 0 gives +inf (white) or NaN (black), by
// design. A transparent pixel comes out all zero whatever the shift.
void applyTexture(TpvBitmap& destination, const TpvBitmap& texture, int S)
{
  const bool thumbnail = S == ThumbnailSize;
  const int channel = thumbnail ? 1 : 0;
  const float reference = thumbnail ? kTextureNeutral : texture.Scanline(0)[0];
  std::array<float, 256> shiftOfByte;
  for (int b = 0; b < 256; ++b)
    shiftOfByte[b] = (float(b) - reference) / reference;
  std::vector<float> shifts(std::min(destination.Width(), texture.Width()));
  forEachLayerRow(destination, texture, [&](uint8_t* row, const uint8_t* textureRow, int width) {
    for (int x = 0; x < width; ++x)
      shifts[x] = shiftOfByte[textureRow[4 * x + channel]];
    ShiftLightnessPixels(row, shifts.data(), width);
    PremultiplyPixels(row, width);
  });
}

// Alpha scaled by byte 2 of the mask, then the colour premultiplied again.
void applyMask(TpvBitmap& destination, const TpvBitmap& mask)
{
  forEachLayerRow(destination, mask, [](uint8_t* row, const uint8_t* maskRow, int width) {
    for (int x = 0; x < width; ++x)
      row[4 * x + 3] = uint8_t((row[4 * x + 3] * maskRow[4 * x + 2] + 127) / 255);
    PremultiplyPixels(row, width);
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

// The layer itself at IconSize, its copy at ThumbnailSize.
const TpvBitmap* findLayer(const TpvStyleItem& item, const QString& name, int S)
{
  const TpvImage* image = item.FindImage(S == ThumbnailSize ? name + LayerCopySuffix : name);
  return image ? &image->Bitmap : nullptr;
}

}  // namespace

void ComposeIcon(TCompositionSource& source, TpvBitmap& destination, const TpvStyleItem& item)
{
  const int S = destination.Width() == ThumbnailSize ? ThumbnailSize : IconSize;
  std::unique_ptr<TpvBitmap>& cache = S == ThumbnailSize ? source.F48Crop : source.F256Crop;
  if (source.FSourceChanged || !cache) {
    if (!cache)
      cache = std::make_unique<TpvBitmap>(S, S);
    redrawCache(source, *cache, S);
    if (S == IconSize)
      source.FSourceChanged = false;
  }

  shape(*cache, destination, item, S);

  if (const TpvBitmap* texture = findLayer(item, TextureLayerName, S))
    applyTexture(destination, *texture, S);
  if (const TpvBitmap* mask = findLayer(item, MaskLayerName, S))
    applyMask(destination, *mask);
  if (const TpvBitmap* background = findLayer(item, BackgroundLayerName, S))
    applyBackground(destination, *background);
  if (const TpvBitmap* front = findLayer(item, FrontLayerName, S))
    applyFront(destination, *front);
}
