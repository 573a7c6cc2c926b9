#pragma once
// Resampling span generator for any interpolator at scale 1.0 on both axes:
// each pixel is filtered over the filter table's own diameter. AGG's resampling
// generators read their scale from an affine transformation; a perspective
// transformation has no such scale, so this one serves in their place.
//
// For a position (x, y) in 1/256 pixel and a table of diameter d (weights of
// 16 bits, 16384 standing for 1.0):
//   x' := x + 128 - 128 d; the columns from x' >> 8 on weigh
//   W[255 - (x' & 255)], W[511 - (x' & 255)], ... (d of them), rows alike;
//   a sample weighs (row weight * column weight + 8192) >> 14;
//   channel := (8192 + sum of weight * value) / (sum of weights), an integer
//   division toward zero, then negatives become 0, alpha is capped at 255 and
//   R, G, B at alpha. A sample outside the source adds the background colour
//   with its weight.

#include <agg_basics.h>
#include <agg_image_filters.h>
#include <agg_span_image_filter.h>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace agg {
//==========================================span_image_resample_rgba_unit
template <class PixFmt, class Interpolator>
class span_image_resample_rgba_unit : public span_image_filter<PixFmt, Interpolator> {
public:
  typedef PixFmt source_type;
  typedef typename source_type::color_type color_type;
  typedef typename source_type::order_type order_type;
  typedef Interpolator interpolator_type;
  typedef span_image_filter<source_type, interpolator_type> base_type;
  typedef typename color_type::value_type value_type;
  typedef typename color_type::long_type long_type;

  // Channels are summed in memory order and stored as r, g, b, a.
  static_assert(order_type::R == 0 && order_type::G == 1 && order_type::B == 2 && order_type::A == 3,
                "span_image_resample_rgba_unit works on R, G, B, A pixels");

  // Reads the pixel format itself; a sample outside it takes the
  // background colour (what image_accessor_clip gives).
  span_image_resample_rgba_unit(source_type& src, const color_type& background, interpolator_type& inter,
                                image_filter_lut& filter)
    : base_type(src, inter, &filter)
  {
    source_type::make_pix(m_background, background);
    if (filter.diameter() == 2) {
      const int16* weight_array = filter.weight_array();
      for (int f = 0; f < image_subpixel_scale; ++f) {
        m_weight_pairs[f] =
          int32((unsigned(uint16_t(weight_array[image_subpixel_mask + image_subpixel_scale - f])) << 16) |
                unsigned(uint16_t(weight_array[image_subpixel_mask - f])));
      }
    }
  }

  void generate(color_type* span, int x, int y, unsigned len)
  {
    base_type::interpolator().begin(x + base_type::filter_dx_dbl(), y + base_type::filter_dy_dbl(), len);
    if (base_type::filter().diameter() == 2)
      generate_2x2(span, len);
    else
      generate_any(span, len);
  }

private:
  // Two columns by two rows, the bilinear table's case.
  void generate_2x2(color_type* span, unsigned len)
  {
    const int offset_x = base_type::filter_dx_int() - image_subpixel_scale;
    const int offset_y = base_type::filter_dy_int() - image_subpixel_scale;
    // Blocks of 2 x 2 pixels that start here lie wholly inside.
    const unsigned inner_width = base_type::source().width() - 1;
    const unsigned inner_height = base_type::source().height() - 1;
    const int stride = base_type::source().stride();
    interpolator_type interpolator = base_type::interpolator();
    do {
      int x, y;
      interpolator.coordinates(&x, &y);
      x += offset_x;
      y += offset_y;

      const int32 column_weights = m_weight_pairs[x & image_subpixel_mask];
      const int32 row_weights = m_weight_pairs[y & image_subpixel_mask];
      const int x_lr = x >> image_subpixel_shift;
      const int y_lr = y >> image_subpixel_shift;
      if (unsigned(x_lr) < inner_width && unsigned(y_lr) < inner_height) {
        const int8u* top = base_type::source().pix_ptr(x_lr, y_lr);
        const int8u* bottom = top + stride;
        blend_2x2(span, top, top + pix_width, bottom, bottom + pix_width, column_weights, row_weights);
      } else {
        blend_2x2(span, sample(x_lr, y_lr), sample(x_lr + 1, y_lr), sample(x_lr, y_lr + 1), sample(x_lr + 1, y_lr + 1),
                  column_weights, row_weights);
      }

      ++span;
      ++interpolator;
    } while (--len);
  }

  // Any diameter: columns and rows from the filter's start on.
  void generate_any(color_type* span, unsigned len)
  {
    const int diameter = base_type::filter().diameter();
    const int filter_scale = diameter << image_subpixel_shift;
    const int radius = filter_scale >> 1;
    const int16* weight_array = base_type::filter().weight_array();
    interpolator_type interpolator = base_type::interpolator();
    do {
      int x, y;
      interpolator.coordinates(&x, &y);
      x += base_type::filter_dx_int() - radius;
      y += base_type::filter_dy_int() - radius;

      long_type fg[4];
      fg[0] = fg[1] = fg[2] = fg[3] = image_filter_scale / 2;

      int y_hr = image_subpixel_mask - (y & image_subpixel_mask);
      const int x_hr_first = image_subpixel_mask - (x & image_subpixel_mask);
      int total_weight = 0;

      const int x_lr = x >> image_subpixel_shift;
      int y_lr = y >> image_subpixel_shift;
      for (;;) {
        const int weight_y = weight_array[y_hr];
        int x_hr = x_hr_first;
        int x_at = x_lr;
        for (;;) {
          const int weight = (weight_y * weight_array[x_hr] + image_filter_scale / 2) >> image_filter_shift;
          add(fg, sample(x_at, y_lr), weight);
          total_weight += weight;
          x_hr += image_subpixel_scale;
          if (x_hr >= filter_scale)
            break;
          ++x_at;
        }
        y_hr += image_subpixel_scale;
        if (y_hr >= filter_scale)
          break;
        ++y_lr;
      }
      store(span, fg, total_weight);

      ++span;
      ++interpolator;
    } while (--len);
  }

#ifdef __SSE2__
  static AGG_INLINE __m128i load_pixel(const int8u* p)
  {
    int v;
    std::memcpy(&v, p, sizeof(v));
    return _mm_cvtsi32_si128(v);
  }

  // Column weights (c, c + 1) and row weights (r, r + 1) come as pairs
  // of 16-bit lanes; a table two pixels wide keeps them within 0..16384.
  // The four samples' weighted sums are the same integers as add() and
  // store() below give.
  static AGG_INLINE void blend_2x2(color_type* span, const int8u* p00, const int8u* p10, const int8u* p01,
                                   const int8u* p11, int32 column_weights, int32 row_weights)
  {
    const __m128i zero = _mm_setzero_si128();
    // Sample weights (row weight * column weight + 8192) >> 14 in the
    // lanes w00, w10, w01, w11.
    const __m128i columns = _mm_shuffle_epi32(_mm_cvtsi32_si128(column_weights), 0);
    const __m128i rows = _mm_unpacklo_epi16(_mm_cvtsi32_si128(row_weights), _mm_cvtsi32_si128(row_weights));
    __m128i weights = _mm_unpacklo_epi16(_mm_mullo_epi16(columns, rows), _mm_mulhi_epi16(columns, rows));
    weights = _mm_srai_epi32(_mm_add_epi32(weights, _mm_set1_epi32(image_filter_scale / 2)), image_filter_shift);
    __m128i total = _mm_add_epi32(weights, _mm_shuffle_epi32(weights, _MM_SHUFFLE(1, 0, 3, 2)));
    total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
    const int total_weight = _mm_cvtsi128_si32(total);
    const __m128i packed = _mm_packs_epi32(weights, weights);

    const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load_pixel(p00), load_pixel(p10)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load_pixel(p01), load_pixel(p11)), zero);
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(top, _mm_shuffle_epi32(packed, _MM_SHUFFLE(0, 0, 0, 0))),
                                _mm_madd_epi16(bottom, _mm_shuffle_epi32(packed, _MM_SHUFFLE(1, 1, 1, 1))));
    sum = _mm_add_epi32(sum, _mm_set1_epi32(image_filter_scale / 2));

    if (total_weight == image_filter_scale && _mm_movemask_ps(_mm_castsi128_ps(sum)) == 0)  // no lane negative
    {
      sum = _mm_srai_epi32(sum, image_filter_shift);
    } else if (total_weight != 0) {
      // Integers below 2^53 divided in double precision truncate
      // to the integer quotient: the rounding error of the quotient
      // stays below 1 / |total|, its least distance to an integer.
      const __m128d total = _mm_set1_pd(total_weight);
      const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(sum), total));
      const __m128i high =
        _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2))), total));
      sum = _mm_unpacklo_epi64(low, high);
    } else {
      sum = zero;  // as store() does for weights that cancel out
    }

    // Negatives to 0, alpha at most 255, R, G, B at most alpha.
    __m128i v = _mm_max_epi16(_mm_packs_epi32(sum, sum), zero);
    const __m128i alpha =
      _mm_min_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _mm_set1_epi16(color_type::base_mask));
    v = _mm_min_epi16(v, alpha);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    static_assert(sizeof(color_type) == sizeof(bytes), "r, g, b, a bytes");
    std::memcpy(static_cast<void*>(span), &bytes, sizeof(bytes));
  }
#else
  static AGG_INLINE void blend_2x2(color_type* span, const int8u* p00, const int8u* p10, const int8u* p01,
                                   const int8u* p11, int32 column_weights, int32 row_weights)
  {
    const int wx0 = int16(column_weights & 0xFFFF), wx1 = int16(column_weights >> 16);
    const int wy0 = int16(row_weights & 0xFFFF), wy1 = int16(row_weights >> 16);
    const int w00 = (wy0 * wx0 + image_filter_scale / 2) >> image_filter_shift;
    const int w10 = (wy0 * wx1 + image_filter_scale / 2) >> image_filter_shift;
    const int w01 = (wy1 * wx0 + image_filter_scale / 2) >> image_filter_shift;
    const int w11 = (wy1 * wx1 + image_filter_scale / 2) >> image_filter_shift;
    long_type fg[4];
    fg[0] = fg[1] = fg[2] = fg[3] = image_filter_scale / 2;
    add(fg, p00, w00);
    add(fg, p10, w10);
    add(fg, p01, w01);
    add(fg, p11, w11);
    store(span, fg, w00 + w10 + w01 + w11);
  }
#endif

  AGG_INLINE const int8u* sample(int x, int y) const
  {
    const source_type& src = base_type::source();
    if (unsigned(x) < src.width() && unsigned(y) < src.height())
      return src.pix_ptr(x, y);
    return m_background;
  }

  static AGG_INLINE void add(long_type* fg, const int8u* p, int weight)
  {
    const value_type* v = (const value_type*)p;
    fg[0] += long_type(v[0]) * weight;
    fg[1] += long_type(v[1]) * weight;
    fg[2] += long_type(v[2]) * weight;
    fg[3] += long_type(v[3]) * weight;
  }

  // Divides the sums by the total weight, clamps and stores the colour.
  static AGG_INLINE void store(color_type* span, long_type* fg, int total_weight)
  {
    if (total_weight == 0) {
      // Only a table whose weights cancel out gets here: nothing to draw.
      fg[0] = fg[1] = fg[2] = fg[3] = 0;
    } else {
      divide(fg, total_weight);
    }

    if (fg[0] < 0)
      fg[0] = 0;
    if (fg[1] < 0)
      fg[1] = 0;
    if (fg[2] < 0)
      fg[2] = 0;
    if (fg[3] < 0)
      fg[3] = 0;

    if (fg[order_type::A] > color_type::base_mask)
      fg[order_type::A] = color_type::base_mask;
    if (fg[order_type::R] > fg[order_type::A])
      fg[order_type::R] = fg[order_type::A];
    if (fg[order_type::G] > fg[order_type::A])
      fg[order_type::G] = fg[order_type::A];
    if (fg[order_type::B] > fg[order_type::A])
      fg[order_type::B] = fg[order_type::A];

    span->r = value_type(fg[order_type::R]);
    span->g = value_type(fg[order_type::G]);
    span->b = value_type(fg[order_type::B]);
    span->a = value_type(fg[order_type::A]);
  }

  // fg[i] / total toward zero. The bilinear table mostly gives a total
  // of exactly 1.0 (image_filter_scale), where a shift gives the same
  // quotient for the sums that are not negative.
  static AGG_INLINE void divide(long_type* fg, int total)
  {
    if (total == image_filter_scale && (fg[0] | fg[1] | fg[2] | fg[3]) >= 0) {
      fg[0] >>= image_filter_shift;
      fg[1] >>= image_filter_shift;
      fg[2] >>= image_filter_shift;
      fg[3] >>= image_filter_shift;
      return;
    }
    fg[0] /= total;
    fg[1] /= total;
    fg[2] /= total;
    fg[3] /= total;
  }

  enum pix_width_e { pix_width = source_type::pix_width };
  int8u m_background[pix_width];
  // For a table two pixels wide, per phase f of a position: the weight
  // of the lower pixel, W[255 - f], in the low 16 bits and of the upper
  // one, W[511 - f], in the high 16 bits.
  int32 m_weight_pairs[image_subpixel_scale];
};
}  // namespace agg
