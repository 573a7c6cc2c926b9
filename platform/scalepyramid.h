#pragma once

#include <QImage>

#include <vector>

// Halved copies of one picture, for drawing it reduced without reading every
// pixel again: level n is the picture reduced 2^n times on both axes, each
// pixel the rounded average of a 2 x 2 block of level n - 1 (an odd last
// column or row is averaged with itself). Level n pixel (x, y) thus covers
// picture pixels [x * 2^n, (x + 1) * 2^n) on each axis. Levels are made on
// first request and kept; the owner drops the pyramid when the picture's
// pixels change. Format_RGBA8888_Premultiplied throughout.
class TpvScalePyramid {
public:
  // Level n (n >= 1) of picture, made from the deepest level kept so far.
  // picture must be the one every earlier call passed.
  const QImage& Level(const QImage& picture, int n);

  // The deepest useful level: the one at which the picture is 1 x 1.
  static int DeepestLevel(const QImage& picture);

private:
  std::vector<QImage> FLevels;  // FLevels[i] is level i + 1
};
