#pragma once
// Span interpolator for a non-linear (perspective) transformation: the two ends
// of each span are transformed, truncated toward zero to 1/256 pixel, and the
// pixels in between are stepped linearly with AGG's dda2_line_interpolator.
// An end that is not finite, or lies too far out for the integer arithmetic of
// the span generators, makes the whole span's positions land far outside any
// source, so every sample of that span takes the background colour.

#include <agg_basics.h>
#include <agg_dda_line.h>

namespace agg {
//=================================================span_interpolator_ends
template <class Transformer, unsigned SubpixelShift = 8>
class span_interpolator_ends {
public:
  typedef Transformer trans_type;

  enum subpixel_scale_e { subpixel_shift = SubpixelShift, subpixel_scale = 1 << subpixel_shift };

  // Positions lie strictly within +-position_limit (1/256 pixel): their
  // difference fits an int, and a generator may subtract its filter
  // radius without overflow. Sources are limited to fewer pixels than
  // position_limit / subpixel_scale, so no source pixel lies beyond it.
  enum position_limit_e { position_limit = 1 << 30 };
  enum outside_e { outside = -position_limit };

  explicit span_interpolator_ends(const trans_type& trans) : m_trans(&trans) {}

  void begin(double x, double y, unsigned len)
  {
    int x1, y1, x2, y2;
    double tx = x;
    double ty = y;
    m_trans->transform(&tx, &ty);
    bool valid = to_subpixel(tx, x1) && to_subpixel(ty, y1);
    tx = x + len;
    ty = y;
    m_trans->transform(&tx, &ty);
    valid = valid && to_subpixel(tx, x2) && to_subpixel(ty, y2);
    if (!valid) {
      x1 = x2 = y1 = y2 = outside;
    }
    m_li_x = dda2_line_interpolator(x1, x2, len);
    m_li_y = dda2_line_interpolator(y1, y2, len);
  }

  void operator++()
  {
    ++m_li_x;
    ++m_li_y;
  }

  void coordinates(int* x, int* y) const
  {
    *x = m_li_x.y();
    *y = m_li_y.y();
  }

  // v in pixels to 1/256 pixel, truncated toward zero. False when v is
  // not finite or out of range.
  static bool to_subpixel(double v, int& out)
  {
    const double s = v * double(subpixel_scale);
    if (!(s > -double(position_limit) && s < double(position_limit)))
      return false;
    out = int(s);
    return true;
  }

private:
  const trans_type* m_trans;
  dda2_line_interpolator m_li_x;
  dda2_line_interpolator m_li_y;
};
}  // namespace agg
