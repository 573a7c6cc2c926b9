#pragma once
// Coordinate conversion for the scanline rasterizer that truncates toward zero
// to 1/256 pixel (AGG's own conversions round to nearest) and saturates: a
// coordinate beyond AGG's poly_max_coord, or not a number, cannot overflow the
// clipper's integer arithmetic.

#include <agg_basics.h>
#include <agg_rasterizer_sl_clip.h>

namespace agg {
//-----------------------------------------------------ras_conv_int_trunc
struct ras_conv_int_trunc {
  typedef int coord_type;
  static AGG_INLINE int mul_div(double a, double b, double c) { return iround(a * b / c); }
  static int xi(int v) { return v; }
  static int yi(int v) { return v; }
  static int upscale(double v)
  {
    const double s = v * double(poly_subpixel_scale);
    if (s != s)
      return 0;  // not a number
    if (s >= double(poly_max_coord))
      return poly_max_coord;
    if (s <= -double(poly_max_coord))
      return -poly_max_coord;
    return int(s);
  }
  static int downscale(int v) { return v; }
};

typedef rasterizer_sl_clip<ras_conv_int_trunc> rasterizer_sl_clip_int_trunc;
}  // namespace agg
