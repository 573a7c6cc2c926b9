#include "scaledraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Filter weights are fixed point: kWeightOne is a weight of 1. Rows filtered
// along x are kept as 8.8 fixed point, so both passes fit 32-bit sums.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;
constexpr int kRowShift = kWeightBits - 8;          // x-pass sum to 8.8
constexpr int kColumnShift = kWeightBits + 8;       // y-pass sum to 8 bits
constexpr int kCoverageBits = 16;
constexpr int32_t kCoverageOne = 1 << kCoverageBits;

// The taps of one target pixel along one axis.
struct Taps {
  int FirstSource = 0;  // source pixel of the first weight
  int Offset = 0;       // index of the first weight in AxisFilter::Weights
  int Count = 0;
};

// The filter of one axis: for target pixels [FirstTarget, FirstTarget + size),
// their taps and the fraction of each pixel that the destination covers.
struct AxisFilter {
  int FirstTarget = 0;
  std::vector<Taps> Pixels;
  std::vector<int32_t> Weights;
  std::vector<double> Coverage;
  int MaxTaps = 0;
};

// Weights of the source pixels under [u0, u1), each the overlap length.
void boxWeights(double u0, double u1, int first, int last, std::vector<double>& w, int& k0)
{
  const int lo = std::clamp(int(std::floor(u0)), first, last - 1);
  const int hi = std::clamp(int(std::ceil(u1)) - 1, first, last - 1);
  k0 = lo;
  w.assign(hi - lo + 1, 0.0);
  for (int k = int(std::floor(u0)); k < u1; ++k) {
    const double overlap = std::min(k + 1.0, u1) - std::max(double(k), u0);
    if (overlap > 0)
      w[std::clamp(k, lo, hi) - lo] += overlap;
  }
}

// Weights of linear interpolation at source position u (pixel centres at k + 0.5).
void tentWeights(double u, int first, int last, std::vector<double>& w, int& k0)
{
  const double p = u - 0.5;
  const double k = std::floor(p);
  const double f = p - k;
  const int a = std::clamp(int(k), first, last - 1);
  const int b = std::clamp(int(k) + 1, first, last - 1);
  k0 = std::min(a, b);
  w.assign(std::max(a, b) - k0 + 1, 0.0);
  w[a - k0] += 1 - f;
  w[b - k0] += f;
}

AxisFilter buildFilter(const TpvAxisMap& map, int targetSize)
{
  AxisFilter filter;
  const bool mirrored = map.Dest1 < map.Dest0;
  const double d0 = std::min(map.Dest0, map.Dest1);
  const double d1 = std::max(map.Dest0, map.Dest1);
  const double scale = (map.Source1 - map.Source0) / (d1 - d0);  // source pixels per target pixel
  const int first = int(std::clamp(std::floor(d0), 0.0, double(targetSize)));
  const int last = int(std::clamp(std::ceil(d1), 0.0, double(targetSize)));
  filter.FirstTarget = first;

  std::vector<double> w;
  for (int i = first; i < last; ++i) {
    const double a = std::max(double(i), d0);
    const double b = std::min(i + 1.0, d1);
    Taps taps;
    taps.Offset = int(filter.Weights.size());
    if (b > a) {
      // The covered part [a, b) of the pixel, as a source interval.
      double u0 = (a - d0) * scale, u1 = (b - d0) * scale;
      if (mirrored) {
        u0 = map.Source1 - u0;
        u1 = map.Source1 - u1;
        std::swap(u0, u1);
      } else {
        u0 += map.Source0;
        u1 += map.Source0;
      }
      int k0 = 0;
      if (scale > 1 && u1 > u0)
        boxWeights(u0, u1, map.First, map.Last, w, k0);
      else
        tentWeights((u0 + u1) / 2, map.First, map.Last, w, k0);

      double total = 0;
      for (double v : w)
        total += v;
      if (!(total > 0)) {  // a footprint too thin to weigh: its first pixel
        w.assign(1, 1.0);
        total = 1;
      }
      // Fixed-point weights summing to exactly one; the rounding rest goes to the largest.
      std::vector<int32_t> fixed(w.size());
      int32_t sum = 0;
      size_t largest = 0;
      for (size_t j = 0; j < w.size(); ++j) {
        fixed[j] = int32_t(std::lround(w[j] / total * kWeightOne));
        sum += fixed[j];
        if (w[j] > w[largest])
          largest = j;
      }
      fixed[largest] += kWeightOne - sum;
      // Drop zero weights at both ends.
      size_t lo = 0, hi = fixed.size();
      while (lo < hi && fixed[lo] == 0)
        ++lo;
      while (hi > lo && fixed[hi - 1] == 0)
        --hi;
      taps.FirstSource = k0 + int(lo);
      taps.Count = int(hi - lo);
      filter.Weights.insert(filter.Weights.end(), fixed.begin() + lo, fixed.begin() + hi);
      filter.MaxTaps = std::max(filter.MaxTaps, taps.Count);
    }
    filter.Pixels.push_back(taps);
    filter.Coverage.push_back(std::max(b - a, 0.0));
  }
  return filter;
}

// Source row sy filtered along x into 8.8 fixed point, four channels per target pixel.
void filterRow(const uint8_t* row, const AxisFilter& fx, uint16_t* out)
{
  const int32_t* weights = fx.Weights.data();
  for (const Taps& t : fx.Pixels) {
    int32_t acc[4] = {0, 0, 0, 0};
    const uint8_t* p = row + 4 * t.FirstSource;
    const int32_t* w = weights + t.Offset;
    for (int k = 0; k < t.Count; ++k, p += 4)
      for (int c = 0; c < 4; ++c)
        acc[c] += w[k] * p[c];
    for (int c = 0; c < 4; ++c)
      out[c] = uint16_t((acc[c] + (1 << (kRowShift - 1))) >> kRowShift);
    out += 4;
  }
}

// Rounded x / 255 for 0 <= x <= 255 * 255.
inline uint32_t div255(uint32_t x)
{
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Source-over of one premultiplied source pixel s, scaled by coverage (kCoverageOne = 1), onto d.
inline void blendPixel(const uint32_t* s, int32_t coverage, uint8_t* d)
{
  uint32_t src[4];
  if (coverage >= kCoverageOne) {
    for (int c = 0; c < 4; ++c)
      src[c] = s[c];
  } else {
    for (int c = 0; c < 4; ++c)
      src[c] = (s[c] * uint32_t(coverage) + (1u << (kCoverageBits - 1))) >> kCoverageBits;
  }
  const uint32_t alpha = src[3];
  if (alpha == 255) {
    for (int c = 0; c < 4; ++c)
      d[c] = uint8_t(src[c]);
    return;
  }
  const uint32_t keep = 255 - alpha;
  for (int c = 0; c < 4; ++c)
    d[c] = uint8_t(std::min<uint32_t>(src[c] + div255(d[c] * keep), 255));
}

}  // namespace

void DrawScaledImage(QImage& target, const QImage& source, const TpvAxisMap& x,
                     const TpvAxisMap& y, float opacity)
{
  const AxisFilter fx = buildFilter(x, target.width());
  const AxisFilter fy = buildFilter(y, target.height());
  const int width = int(fx.Pixels.size());
  if (width == 0 || fy.Pixels.empty())
    return;

  // Rows filtered along x, kept in a ring: the rows a target row reads form a
  // run that moves one way only, so a ring one longer than the longest run
  // filters every source row once.
  const int ringSize = fy.MaxTaps + 1;
  std::vector<uint16_t> ring(size_t(ringSize) * width * 4);
  std::vector<int> ringRow(ringSize, -1);
  std::vector<uint32_t> column(size_t(width) * 4);
  std::vector<uint32_t> colour(size_t(width) * 4);

  for (size_t j = 0; j < fy.Pixels.size(); ++j) {
    const Taps& ty = fy.Pixels[j];
    if (ty.Count == 0)
      continue;
    std::fill(column.begin(), column.end(), 0u);
    for (int k = 0; k < ty.Count; ++k) {
      const int sy = ty.FirstSource + k;
      const int slot = sy % ringSize;
      uint16_t* filtered = ring.data() + size_t(slot) * width * 4;
      if (ringRow[slot] != sy) {
        filterRow(source.constScanLine(sy), fx, filtered);
        ringRow[slot] = sy;
      }
      const uint32_t w = uint32_t(fy.Weights[ty.Offset + k]);
      for (int i = 0; i < width * 4; ++i)
        column[i] += w * filtered[i];
    }
    for (int i = 0; i < width * 4; ++i)
      colour[i] = (column[i] + (1u << (kColumnShift - 1))) >> kColumnShift;

    uint8_t* out = target.scanLine(fy.FirstTarget + int(j)) + 4 * fx.FirstTarget;
    const double rowCoverage = fy.Coverage[j] * opacity;
    for (int i = 0; i < width; ++i, out += 4) {
      if (fx.Pixels[i].Count == 0)
        continue;
      const double cov = rowCoverage * fx.Coverage[i];
      const int32_t coverage = cov >= 1 ? kCoverageOne : int32_t(std::lround(cov * kCoverageOne));
      if (coverage > 0)
        blendPixel(&colour[4 * size_t(i)], coverage, out);
    }
  }
}
