#pragma once

#include <QImage>

// Axis-aligned scaled drawing of premultiplied RGBA pixels, the filter of the
// canvas for drawings without rotation or shear.

// How one axis of a source region maps onto the target.
struct TpvAxisMap {
  double Source0 = 0, Source1 = 0;  // the source interval, in source pixels, Source0 < Source1
  int First = 0, Last = 0;          // source pixels that may be read: First <= p < Last
  double Dest0 = 0, Dest1 = 0;      // where Source0 and Source1 land, in target pixels
                                    // (Dest1 < Dest0 mirrors the axis)
};

// Draws the source region described by x and y onto target, source-over on
// premultiplied pixels, at opacity (0..1). On each axis, a reduction averages
// every source pixel the target pixel covers (box filter, weighted by the
// covered length), an enlargement or a same-size draw interpolates linearly
// between pixel centres; a same-size draw at whole-pixel positions is thus an
// exact copy. A target pixel only partly inside the destination takes the
// covered fraction of the colour (anti-aliased edges). Target pixels outside
// the destination, and source pixels outside [First, Last), are never touched.
// Both images are Format_RGBA8888_Premultiplied; target must be detached.
void DrawScaledImage(QImage& target, const QImage& source, const TpvAxisMap& x, const TpvAxisMap& y, float opacity);
