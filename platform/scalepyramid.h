#pragma once

#include <QImage>

#include <array>
#include <atomic>
#include <mutex>

// Halved copies of one picture, for drawing it reduced without reading every
// pixel again: level n is the picture reduced 2^n times on both axes, each
// pixel the rounded average of a 2 x 2 block of level n - 1 (an odd last
// column or row is averaged with itself). Level n pixel (x, y) thus covers
// picture pixels [x * 2^n, (x + 1) * 2^n) on each axis. Levels are made on
// first request and kept; the owner drops them when the picture's pixels
// change, and their buffers serve again when the levels are made anew for a
// picture of the same size. Format_RGBA8888_Premultiplied throughout.
class TpvScalePyramid {
public:
  // Level n (n >= 1) of picture, made from the deepest level kept so far.
  // picture must be the one every earlier call passed. Several threads may
  // ask at once: each level is made once, by one of them, and stays as it is
  // until Clear.
  const QImage& Level(const QImage& picture, int n);

  // Drops every level, keeping their buffers for the next levels of the same
  // sizes. Not while another thread asks for one.
  void Clear();
  // Drops every level and frees their buffers: for a picture of another size.
  void Release();
  // Exchanges levels and buffers with other, as the pictures are exchanged.
  // Not while another thread asks either for a level.
  void Swap(TpvScalePyramid& other);

  // The deepest useful level: the one at which the picture is 1 x 1.
  static int DeepestLevel(const QImage& picture);

private:
  // A side below 2^32 pixels halves to 1 within this many levels.
  static constexpr int kMaxLevels = 32;

  // FLevels[i] is level i + 1 while i < FMade; beyond, a spare buffer or null.
  std::array<QImage, kMaxLevels> FLevels;
  // Levels made so far. Stored only once the level is complete, so a reader
  // that sees n made may read the first n without the lock.
  std::atomic<int> FMade{0};
  std::mutex FMaking;  // held while levels are made
};
