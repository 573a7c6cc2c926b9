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

namespace agg
{
    //==========================================span_image_resample_rgba_unit
    template<class Source, class Interpolator>
    class span_image_resample_rgba_unit :
        public span_image_filter<Source, Interpolator>
    {
    public:
        typedef Source source_type;
        typedef typename source_type::color_type color_type;
        typedef typename source_type::order_type order_type;
        typedef Interpolator interpolator_type;
        typedef span_image_filter<source_type, interpolator_type> base_type;
        typedef typename color_type::value_type value_type;
        typedef typename color_type::long_type long_type;

        span_image_resample_rgba_unit(source_type& src,
                                      interpolator_type& inter,
                                      image_filter_lut& filter) :
            base_type(src, inter, &filter)
        {}

        void generate(color_type* span, int x, int y, unsigned len)
        {
            base_type::interpolator().begin(x + base_type::filter_dx_dbl(),
                                            y + base_type::filter_dy_dbl(), len);
            if(base_type::filter().diameter() == 2)
                generate_2x2(span, len);
            else
                generate_any(span, len);
        }

    private:
        // Two columns by two rows, the bilinear table's case.
        void generate_2x2(color_type* span, unsigned len)
        {
            const int16* weight_array = base_type::filter().weight_array();
            const int offset_x = base_type::filter_dx_int() - image_subpixel_scale;
            const int offset_y = base_type::filter_dy_int() - image_subpixel_scale;
            do
            {
                int x, y;
                base_type::interpolator().coordinates(&x, &y);
                x += offset_x;
                y += offset_y;

                const int fx = x & image_subpixel_mask;
                const int fy = y & image_subpixel_mask;
                const int wx0 = weight_array[image_subpixel_mask - fx];
                const int wx1 = weight_array[image_subpixel_mask + image_subpixel_scale - fx];
                const int wy0 = weight_array[image_subpixel_mask - fy];
                const int wy1 = weight_array[image_subpixel_mask + image_subpixel_scale - fy];
                const int w00 = (wy0 * wx0 + image_filter_scale / 2) >> image_filter_shift;
                const int w10 = (wy0 * wx1 + image_filter_scale / 2) >> image_filter_shift;
                const int w01 = (wy1 * wx0 + image_filter_scale / 2) >> image_filter_shift;
                const int w11 = (wy1 * wx1 + image_filter_scale / 2) >> image_filter_shift;

                long_type fg[4];
                fg[0] = fg[1] = fg[2] = fg[3] = image_filter_scale / 2;
                add(fg, base_type::source().span(x >> image_subpixel_shift, y >> image_subpixel_shift, 2), w00);
                add(fg, base_type::source().next_x(), w10);
                add(fg, base_type::source().next_y(), w01);
                add(fg, base_type::source().next_x(), w11);
                store(span, fg, w00 + w10 + w01 + w11);

                ++span;
                ++base_type::interpolator();
            } while(--len);
        }

        // Any diameter: columns and rows from the filter's start on.
        void generate_any(color_type* span, unsigned len)
        {
            const int diameter     = base_type::filter().diameter();
            const int filter_scale = diameter << image_subpixel_shift;
            const int radius       = filter_scale >> 1;
            const int16* weight_array = base_type::filter().weight_array();

            do
            {
                int x, y;
                base_type::interpolator().coordinates(&x, &y);
                x += base_type::filter_dx_int() - radius;
                y += base_type::filter_dy_int() - radius;

                long_type fg[4];
                fg[0] = fg[1] = fg[2] = fg[3] = image_filter_scale / 2;

                int y_hr = image_subpixel_mask - (y & image_subpixel_mask);
                const int x_hr_first = image_subpixel_mask - (x & image_subpixel_mask);
                int total_weight = 0;

                const int8u* fg_ptr = base_type::source().span(x >> image_subpixel_shift,
                                                               y >> image_subpixel_shift, diameter);
                for(;;)
                {
                    const int weight_y = weight_array[y_hr];
                    int x_hr = x_hr_first;
                    for(;;)
                    {
                        const int weight = (weight_y * weight_array[x_hr] +
                                            image_filter_scale / 2) >> image_filter_shift;
                        add(fg, fg_ptr, weight);
                        total_weight += weight;
                        x_hr += image_subpixel_scale;
                        if(x_hr >= filter_scale) break;
                        fg_ptr = base_type::source().next_x();
                    }
                    y_hr += image_subpixel_scale;
                    if(y_hr >= filter_scale) break;
                    fg_ptr = base_type::source().next_y();
                }
                store(span, fg, total_weight);

                ++span;
                ++base_type::interpolator();
            } while(--len);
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
            if(total_weight == 0)
            {
                // Only a table whose weights cancel out gets here: nothing to draw.
                fg[0] = fg[1] = fg[2] = fg[3] = 0;
            }
            else
            {
                divide(fg, total_weight);
            }

            if(fg[0] < 0) fg[0] = 0;
            if(fg[1] < 0) fg[1] = 0;
            if(fg[2] < 0) fg[2] = 0;
            if(fg[3] < 0) fg[3] = 0;

            if(fg[order_type::A] > color_type::base_mask) fg[order_type::A] = color_type::base_mask;
            if(fg[order_type::R] > fg[order_type::A]) fg[order_type::R] = fg[order_type::A];
            if(fg[order_type::G] > fg[order_type::A]) fg[order_type::G] = fg[order_type::A];
            if(fg[order_type::B] > fg[order_type::A]) fg[order_type::B] = fg[order_type::A];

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
            if(total == image_filter_scale &&
               (fg[0] | fg[1] | fg[2] | fg[3]) >= 0)
            {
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
    };
}
