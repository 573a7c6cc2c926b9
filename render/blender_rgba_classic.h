#pragma once
// Blender of plain (non-premultiplied) colours into a 32-bit buffer, with the
// integer formulas of the classic AGG 2.4 blender_rgba. The AGG release at hand
// rounds differently (lerp with multiply rounding), so the rule is spelled out
// here to keep every blended byte reproducible.

#include <agg_basics.h>

namespace agg {
//=====================================================blender_rgba_classic
template <class ColorT, class Order>
struct blender_rgba_classic {
  typedef ColorT color_type;
  typedef Order order_type;
  typedef typename color_type::value_type value_type;
  typedef typename color_type::calc_type calc_type;
  typedef typename color_type::long_type long_type;

  // alpha := (a * (cover + 1)) >> 8; alpha 0 leaves the pixel alone,
  // alpha 255 stores the colour; otherwise
  //   C := ((c - C) * alpha + 256 * C) >> 8 for R, G, B and
  //   A := alpha + A - ((alpha * A + 255) >> 8).
  static AGG_INLINE void blend_pix(value_type* p, value_type cr, value_type cg, value_type cb, value_type a,
                                   cover_type cover)
  {
    const int alpha = (int(a) * (int(cover) + 1)) >> 8;
    if (alpha == 0)
      return;
    if (alpha == 255) {
      p[Order::R] = cr;
      p[Order::G] = cg;
      p[Order::B] = cb;
      p[Order::A] = 255;
      return;
    }
    const int r = p[Order::R];
    const int g = p[Order::G];
    const int b = p[Order::B];
    const int da = p[Order::A];
    p[Order::R] = value_type(((int(cr) - r) * alpha + (r << 8)) >> 8);
    p[Order::G] = value_type(((int(cg) - g) * alpha + (g << 8)) >> 8);
    p[Order::B] = value_type(((int(cb) - b) * alpha + (b << 8)) >> 8);
    p[Order::A] = value_type(alpha + da - ((alpha * da + 255) >> 8));
  }

  static AGG_INLINE void blend_pix(value_type* p, value_type cr, value_type cg, value_type cb, value_type a)
  {
    blend_pix(p, cr, cg, cb, a, cover_full);
  }
};
}  // namespace agg
