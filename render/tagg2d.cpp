/*
 * Binds a caller's RGBA buffer to an AGG pipeline and warps a source picture onto a quadrilateral
 * of it. TransformImage makes the quadrilateral the current path. RenderImage rasterizes that path
 * through the curve converter and the object's affine transformation, then builds an inverted
 * perspective mapping for the interpolator. RenderImageSpans chooses a span generator from the
 * filter and resample settings, and RenderScanlines blends the spans into the destination. Attach
 * must come first: until it has bound a buffer of valid size, TransformImage draws nothing.
 */
#include "tagg2d.h"

#include "blender_rgba_classic.h"
#include "ras_conv_int_trunc.h"
#include "span_image_resample_rgba_unit.h"
#include "span_interpolator_ends.h"

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_conv_curve.h>
#include <agg_conv_transform.h>
#include <agg_gamma_functions.h>
#include <agg_image_accessors.h>
#include <agg_image_filters.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_trans_affine.h>
#include <agg_trans_perspective.h>

#include <cmath>

// Rounding: path coordinates and interpolated source positions are truncated
// toward zero to 1/256 pixel (ras_conv_int_trunc, span_interpolator_ends),
// where AGG's own conversions round to nearest. Truncation is the rule the
// warped icons are defined by.
//
// Degenerate mappings draw nothing: when no projective mapping takes the
// source rectangle onto the quadrilateral (corners 2, 3 and 4 on one line), or
// it cannot be inverted (a source rectangle without area), or a corner is not
// finite, the destination is left as it is.

namespace {

using TColor = agg::rgba8;
using TPixFmt = agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_classic<TColor, agg::order_rgba>, agg::rendering_buffer>;
using TRendererBase = agg::renderer_base<TPixFmt>;
using TRasterizer = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_int_trunc>;
using TCurve = agg::conv_curve<agg::path_storage>;
using TPathTransform = agg::conv_transform<TCurve, agg::trans_affine>;
using TSpanAllocator = agg::span_allocator<TColor>;
using TImageAccessor = agg::image_accessor_clip<TPixFmt>;
using TInterpolator = agg::span_interpolator_ends<agg::trans_perspective>;

// A row stride of -4 * width makes row 0 the last row in memory, which is how both the destination
// flip and the source flip are expressed.
constexpr int kBytesPerPixel = 4;
constexpr uint8_t DefaultLineCap = 2;   // rounded
constexpr uint8_t DefaultLineJoin = 2;  // rounded

// The source picture bound for one TransformImage call; only read.
struct TSourceImage {
  agg::rendering_buffer Buffer;
  TPixFmt PixFormat;

  // The const_cast is needed because rendering_buffer holds a non-const pointer; here the buffer
  // is only handed to the image accessor and the resampling span generator.
  TSourceImage(const uint8_t* pixels, int width, int height, bool flip)
    : Buffer(const_cast<uint8_t*>(pixels), unsigned(width), unsigned(height),
             flip ? -kBytesPerPixel * width : kBytesPerPixel * width),
      PixFormat(Buffer)
  {
  }
};

// Rejects zero and negative sizes as well as edges above MaxBufferEdge, so unsigned(width) and the
// stride 4 * width stay within int: at most 4 * 2^22 = 2^24.
bool SizeWithinLimits(int width, int height)
{
  return width > 0 && height > 0 && width <= TAgg2D::MaxBufferEdge && height <= TAgg2D::MaxBufferEdge;
}

// Clip box coordinate for the renderer base: truncated toward zero, kept
// within what an int holds (the renderer base limits it to the buffer).
int ClipCoordinate(double v)
{
  // NaN maps to 0 and infinities clamp to plus or minus Limit; int() then truncates toward zero,
  // so 10.7 gives 10 and -0.5 gives 0.
  if (std::isnan(v))
    return 0;
  // Twice the largest edge leaves room for boxes reaching past either side of a buffer while
  // staying far below the int range.
  constexpr double Limit = double(TAgg2D::MaxBufferEdge) * 2;
  return int(std::fmax(-Limit, std::fmin(Limit, v)));
}

}  // namespace

// Members are initialised in declaration order, and several refer to earlier ones: PixFormat to
// Buffer, RendererBase to PixFormat, Curve to Path, PathTransform to Curve and Transformation.
// Reordering these fields would bind them to unconstructed members.
struct TAgg2D::TState {
  agg::rendering_buffer Buffer;
  TPixFmt PixFormat;
  TRendererBase RendererBase;
  TSpanAllocator Allocator;
  double ClipX1 = 0, ClipY1 = 0, ClipX2 = 0, ClipY2 = 0;
  uint8_t BlendMode = AlphaBlend;
  agg::scanline_u8 Scanline;
  TRasterizer Rasterizer;
  TColor FillColor{255, 255, 255, 255};
  TColor LineColor{0, 0, 0, 255};
  int LineCap = DefaultLineCap;
  int LineJoin = DefaultLineJoin;
  int TextAlignX = 0, TextAlignY = 0;
  uint8_t ImageFilter = Bilinear;
  uint8_t ImageResample = NoResample;
  // Built with the normalised bilinear filter, so the table is valid before the first ImageFilter
  // call; only the resampling, 2x2 and general generators read it.
  agg::image_filter_lut FilterTable{agg::image_filter_bilinear(), true};
  double LineWidth = 1.0;
  bool EvenOdd = false;
  agg::path_storage Path;
  agg::trans_affine Transformation;
  TCurve Curve{Path};
  TPathTransform PathTransform{Curve, Transformation};
  bool ImageFlip = false;
  bool Attached = false;

  TState() : PixFormat(Buffer), RendererBase(PixFormat) {}

  void RenderImage(TSourceImage& image, int left, int top, int right, int bottom, const double* quad);
  void RenderImageSpans(TSourceImage& image, TInterpolator& interpolator);
  template <class SpanGenerator>
  void RenderScanlines(SpanGenerator& generator);
};

TAgg2D::TAgg2D() : FState(std::make_unique<TState>()) {}

TAgg2D::~TAgg2D() = default;

// A null buffer or an out-of-range size still attaches an empty 0 x 0 buffer and returns true;
// Attached stays false, so TransformImage returns early. The settings are reset in both cases.
bool TAgg2D::Attach(uint8_t* buf, int width, int height, bool flip)
{
  TState& s = *FState;
  s.Attached = buf != nullptr && SizeWithinLimits(width, height);
  if (s.Attached)
    s.Buffer.attach(buf, unsigned(width), unsigned(height), flip ? -kBytesPerPixel * width : kBytesPerPixel * width);
  else
    s.Buffer.attach(nullptr, 0, 0, 0);
  s.PixFormat.attach(s.Buffer);
  s.RendererBase.attach(s.PixFormat);
  s.RendererBase.reset_clipping(true);

  ResetTransformations();
  LineWidth(1.0);
  LineColor(0, 0, 0, 255);
  FillColor(255, 255, 255, 255);
  TextAlignment(0, 0);
  // Runs after the buffer is attached, so the clip box matches the new size; for an empty buffer
  // it is 0, 0, 0, 0.
  ClipBox(0, 0, s.Buffer.width(), s.Buffer.height());
  LineCap(DefaultLineCap);
  LineJoin(DefaultLineJoin);
  FlipText(false);
  ImageFilter(Bilinear);
  ImageResample(NoResample);
  ImageFlip(false);
  s.Rasterizer.gamma(agg::gamma_none());  // coverage values are used as computed
  FillEvenOdd(false);
  BlendMode(AlphaBlend);
  ResetPath();
  return true;
}

// The renderer base gets clamped, truncated integers while the rasterizer gets the doubles as
// given, so outlines are clipped to sub-pixel precision and spans to whole pixels.
void TAgg2D::ClipBox(double x1, double y1, double x2, double y2)
{
  TState& s = *FState;
  s.ClipX1 = x1;
  s.ClipY1 = y1;
  s.ClipX2 = x2;
  s.ClipY2 = y2;
  s.RendererBase.clip_box(ClipCoordinate(x1), ClipCoordinate(y1), ClipCoordinate(x2), ClipCoordinate(y2));
  s.Rasterizer.clip_box(x1, y1, x2, y2);
}

// Images are drawn in AlphaBlend mode only; no composite operation is wired.
void TAgg2D::BlendMode(uint8_t mode)
{
  FState->BlendMode = mode;
}

void TAgg2D::FillColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
  FState->FillColor = TColor(r, g, b, a);
}

void TAgg2D::LineColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
  FState->LineColor = TColor(r, g, b, a);
}

void TAgg2D::LineWidth(double width)
{
  FState->LineWidth = width;
}

void TAgg2D::LineCap(int cap)
{
  FState->LineCap = cap;
}

void TAgg2D::LineJoin(int join)
{
  FState->LineJoin = join;
}

void TAgg2D::FillEvenOdd(bool evenOdd)
{
  FState->EvenOdd = evenOdd;
  FState->Rasterizer.filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
}

void TAgg2D::ResetTransformations()
{
  FState->Transformation.reset();
}

void TAgg2D::FlipText(bool) {}

void TAgg2D::TextAlignment(int alignX, int alignY)
{
  FState->TextAlignX = alignX;
  FState->TextAlignY = alignY;
}

void TAgg2D::ResetPath()
{
  FState->Path.remove_all();
  FState->Path.move_to(0, 0);
}

void TAgg2D::MoveTo(double x, double y)
{
  FState->Path.move_to(x, y);
}

void TAgg2D::LineTo(double x, double y)
{
  FState->Path.line_to(x, y);
}

void TAgg2D::ClosePolygon()
{
  FState->Path.close_polygon();
}

void TAgg2D::ImageFilter(uint8_t filter)
{
  TState& s = *FState;
  s.ImageFilter = filter;
  switch (filter) {
  case Bilinear: s.FilterTable.calculate(agg::image_filter_bilinear(), true); break;
  case Hanning: s.FilterTable.calculate(agg::image_filter_hanning(), true); break;
  case Hermite: s.FilterTable.calculate(agg::image_filter_hermite(), true); break;
  case Quadric: s.FilterTable.calculate(agg::image_filter_quadric(), true); break;
  case Bicubic: s.FilterTable.calculate(agg::image_filter_bicubic(), true); break;
  case Catrom: s.FilterTable.calculate(agg::image_filter_catrom(), true); break;
  case Spline16: s.FilterTable.calculate(agg::image_filter_spline16(), true); break;
  case Spline36: s.FilterTable.calculate(agg::image_filter_spline36(), true); break;
  case Blackman144: s.FilterTable.calculate(agg::image_filter_blackman144(), true); break;
  default: break;  // NoFilter and unknown values keep the table
  }
}

void TAgg2D::ImageResample(uint8_t mode)
{
  FState->ImageResample = mode;
}

void TAgg2D::ImageFlip(bool flip)
{
  FState->ImageFlip = flip;
}

// The quadrilateral replaces whatever path was being built, and it becomes the outline that bounds
// the drawn pixels; a path made before this call is lost.
void TAgg2D::TransformImage(const uint8_t* src, int srcWidth, int srcHeight, int left, int top, int right, int bottom,
                            double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  TState& s = *FState;
  if (!s.Attached || src == nullptr || !SizeWithinLimits(srcWidth, srcHeight))
    return;
  TSourceImage image(src, srcWidth, srcHeight, s.ImageFlip);

  ResetPath();
  MoveTo(x1, y1);
  LineTo(x2, y2);
  LineTo(x3, y3);
  LineTo(x4, y4);
  ClosePolygon();

  const double quad[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  s.RenderImage(image, left, top, right, bottom, quad);
}

void TAgg2D::TState::RenderImage(TSourceImage& image, int left, int top, int right, int bottom, const double* quad)
{
  // Checked before rect_to_quad so that no NaN or infinite corner reaches the matrix solve.
  for (int i = 0; i < 8; ++i)
    if (!std::isfinite(quad[i]))
      return;
  if (BlendMode != AlphaBlend)
    return;

  // Destination pixels to source pixels.
  agg::trans_perspective mapping;
  // Built from source rectangle to quadrilateral, then inverted, because the span generators ask
  // where each destination pixel comes from. Example: source 0, 0, 256, 256 onto the square (0,
  // 0), (48, 0), (48, 48), (0, 48) inverts to x_src = x_dst * 256 / 48, so destination x = 24
  // samples source x = 128.
  if (!mapping.rect_to_quad(left, top, right, bottom, quad))
    return;
  if (!mapping.invert())
    return;

  // The outline is not passed through the mapping, only through the
  // object's own transformation.
  Rasterizer.reset();
  // The reset drops cells left from an earlier call. The curve converter passes the straight
  // quadrilateral edges through unchanged.
  Rasterizer.add_path(PathTransform);

  TInterpolator interpolator(mapping);
  RenderImageSpans(image, interpolator);
}

// A perspective mapping's scale counts as 1.0 on both axes, so "resample when
// scaling down by more than 1.125" never resamples and "always" resamples with
// the filter table's own diameter.
void TAgg2D::TState::RenderImageSpans(TSourceImage& image, TInterpolator& interpolator)
{
  // Positions outside the source read as transparent black, so samples near the quadrilateral's
  // edges fade out rather than repeat border pixels.
  const TColor background(0, 0, 0, 0);
  TImageAccessor source(image.PixFormat, background);
  // The order of the tests decides. NoFilter wins over ResampleAlways, and ResampleAlways over
  // every table filter. Bilinear without resampling uses the fixed bilinear generator and ignores
  // the table. Example: Hanning with NoResample has a table diameter of 2 and takes the 2x2
  // generator; Bicubic has a diameter of 4 and takes the general one.
  if (ImageFilter == NoFilter) {
    agg::span_image_filter_rgba_nn<TImageAccessor, TInterpolator> generator(source, interpolator);
    RenderScanlines(generator);
  } else if (ImageResample == ResampleAlways) {
    agg::span_image_resample_rgba_unit<TPixFmt, TInterpolator> generator(image.PixFormat, background, interpolator,
                                                                         FilterTable);
    RenderScanlines(generator);
  } else if (ImageFilter == Bilinear) {
    agg::span_image_filter_rgba_bilinear<TImageAccessor, TInterpolator> generator(source, interpolator);
    RenderScanlines(generator);
  } else if (FilterTable.diameter() == 2) {
    agg::span_image_filter_rgba_2x2<TImageAccessor, TInterpolator> generator(source, interpolator, FilterTable);
    RenderScanlines(generator);
  } else {
    agg::span_image_filter_rgba<TImageAccessor, TInterpolator> generator(source, interpolator, FilterTable);
    RenderScanlines(generator);
  }
}

template <class SpanGenerator>
void TAgg2D::TState::RenderScanlines(SpanGenerator& generator)
{
  // A renderer is made per call because its type depends on the generator; the shared allocator
  // keeps its span buffer from one call to the next.
  agg::renderer_scanline_aa<TRendererBase, TSpanAllocator, SpanGenerator> renderer(RendererBase, Allocator, generator);
  agg::render_scanlines(Rasterizer, Scanline, renderer);
}
