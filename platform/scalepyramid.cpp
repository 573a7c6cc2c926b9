/*
 * Builds successive 2 x 2 averaged reductions of a picture on demand and keeps them for reuse.
 * Level reads first check the atomic count without locking. Missing levels are made under the
 * mutex, each from the level above it. Each new level is written into the old buffer at its slot
 * when that buffer fits. Clear only resets the count, Release also frees the buffers, and Swap
 * exchanges both under the two locks.
 */
#include "scalepyramid.h"

#include "pixelbuffer.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// One level down: each pixel the rounded average of a 2 x 2 block. Written
// into spare when it has the size and format and no other owner.
QImage halve(const QImage& in, QImage&& spare)
{
  const int w = in.width(), h = in.height();
  // Rounds up, so an odd side keeps its last pixel: width 5 gives 3.
  const QSize size((w + 1) / 2, (h + 1) / 2);
  QImage out = spare.size() == size && spare.format() == in.format() && spare.isDetached()
                 ? std::move(spare)
                 : NewPixelImage(size.width(), size.height(), in.format());
  if (out.isNull())
    throw std::bad_alloc();
  const int outW = out.width();
  for (int y = 0; y < out.height(); ++y) {
    const uint8_t* r0 = in.constScanLine(2 * y);
    // With an odd height the last row pairs with itself: h = 3, y = 1 reads row 2 twice.
    const uint8_t* r1 = in.constScanLine(std::min(2 * y + 1, h - 1));
    uint8_t* o = out.scanLine(y);
    const int pairs = w / 2;  // columns with two source pixels
    for (int x = 0; x < pairs; ++x) {
      const uint8_t* a = r0 + 8 * x;
      const uint8_t* b = r1 + 8 * x;
      for (int c = 0; c < 4; ++c)
        o[4 * x + c] = uint8_t((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) >> 2);
    }
    if (pairs < outW) {  // odd width: the last column pairs with itself
      const uint8_t* a = r0 + 8 * pairs;
      const uint8_t* b = r1 + 8 * pairs;
      for (int c = 0; c < 4; ++c)
        o[4 * pairs + c] = uint8_t((2 * a[c] + 2 * b[c] + 2) >> 2);
    }
  }
  return out;
}

}  // namespace

const QImage& TpvScalePyramid::Level(const QImage& picture, int n)
{
  // A 1 x 1 picture has deepest level 0, so the max still allows level 1, a 1 x 1 copy.
  n = std::clamp(n, 1, std::max(DeepestLevel(picture), 1));
  if (FMade.load(std::memory_order_acquire) < n) {
    const std::lock_guard<std::mutex> making(FMaking);
    // Re-read under the lock, since another thread may have made these levels meanwhile.
    for (int made = FMade.load(std::memory_order_relaxed); made < n; ++made) {
      FLevels[made] = halve(made == 0 ? picture : FLevels[made - 1], std::move(FLevels[made]));
      // Release order publishes the finished pixels to readers that acquire the count.
      FMade.store(made + 1, std::memory_order_release);
    }
  }
  return FLevels[n - 1];
}

void TpvScalePyramid::Clear()
{
  FMade.store(0, std::memory_order_relaxed);
}

void TpvScalePyramid::Release()
{
  Clear();
  for (QImage& level : FLevels)
    level = QImage();
}

void TpvScalePyramid::Swap(TpvScalePyramid& other)
{
  if (&other == this)
    return;
  const std::scoped_lock making(FMaking, other.FMaking);
  FLevels.swap(other.FLevels);
  const int made = FMade.load(std::memory_order_relaxed);
  FMade.store(other.FMade.load(std::memory_order_relaxed), std::memory_order_relaxed);
  other.FMade.store(made, std::memory_order_relaxed);
}

int TpvScalePyramid::DeepestLevel(const QImage& picture)
{
  int n = 0;
  // Example: 5 x 3 becomes 3 x 2, 2 x 1, then 1 x 1, giving 3.
  for (int w = picture.width(), h = picture.height(); w > 1 || h > 1; ++n) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  return n;
}
