#include "scaledraw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Filter weights are fixed point: kWeightOne is a weight of 1, and fits a
// signed 16-bit lane. Rows filtered along x are kept as 8.7 fixed point in
// 16-bit lanes, so that both passes multiply 16-bit values into 32-bit sums.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;
constexpr int kRowShift = kWeightBits - 7;     // x-pass sum to 8.7
constexpr int kColumnShift = kWeightBits + 7;  // y-pass sum to 8 bits
constexpr int kCoverageBits = 16;
constexpr int32_t kCoverageOne = 1 << kCoverageBits;

// The taps of one target pixel along one axis. Weights are stored in pairs,
// (w0 | w1 << 16) per 32-bit word; an odd last weight pairs with 0.
struct Taps {
  int FirstSource = 0;  // source pixel of the first weight
  int PairOffset = 0;   // index of the first pair in AxisFilter::Pairs
  int Count = 0;
};

// The filter of one axis: for target pixels [FirstTarget, FirstTarget + size),
// their taps and the fraction of each pixel that the destination covers.
struct AxisFilter {
  int FirstTarget = 0;
  std::vector<Taps> Pixels;
  std::vector<uint32_t> Pairs;
  std::vector<int32_t> Coverage;  // kCoverageOne: the whole pixel
  int MaxTaps = 0;
  // When every pixel's taps are one whole weight (a copy), the source pixel
  // each one copies; otherwise empty.
  std::vector<int> Picks;
  // The taps count of every pixel when evenTaps made them all alike, else 0.
  int UniformTaps = 0;
};

uint32_t weightPair(int32_t w0, int32_t w1)
{
  return uint32_t(w0) | uint32_t(w1) << 16;
}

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
  std::vector<int32_t> fixed;
  bool copies = true;
  filter.Pixels.reserve(size_t(std::max(last - first, 0)));
  filter.Coverage.reserve(size_t(std::max(last - first, 0)));
  for (int i = first; i < last; ++i) {
    int pick = -1;
    const double a = std::max(double(i), d0);
    const double b = std::min(i + 1.0, d1);
    Taps taps;
    taps.PairOffset = int(filter.Pairs.size());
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
      fixed.resize(w.size());
      int32_t sum = 0;
      size_t largest = 0;
      for (size_t j = 0; j < w.size(); ++j) {
        fixed[j] = int32_t(std::lround(w[j] / total * kWeightOne));
        sum += fixed[j];
        if (w[j] > w[largest])
          largest = j;
      }
      fixed[largest] += kWeightOne - sum;
      // Drop zero weights at both ends, then make the count even where the
      // readable pixels allow, so that the filters work on whole pairs.
      size_t lo = 0, hi = fixed.size();
      while (lo < hi && fixed[lo] == 0)
        ++lo;
      while (hi > lo && fixed[hi - 1] == 0)
        --hi;
      fixed.erase(fixed.begin() + hi, fixed.end());
      fixed.erase(fixed.begin(), fixed.begin() + lo);
      taps.FirstSource = k0 + int(lo);
      if (fixed.size() % 2 == 1) {
        if (taps.FirstSource + int(fixed.size()) < map.Last) {
          fixed.push_back(0);
        } else if (taps.FirstSource > map.First) {
          fixed.insert(fixed.begin(), 0);
          --taps.FirstSource;
        }
      }
      const auto whole = std::find(fixed.begin(), fixed.end(), kWeightOne);
      if (whole != fixed.end() && std::count(fixed.begin(), fixed.end(), 0) + 1 == ptrdiff_t(fixed.size()))
        pick = taps.FirstSource + int(whole - fixed.begin());
      else
        copies = false;
      taps.Count = int(fixed.size());
      for (size_t j = 0; j < fixed.size(); j += 2)
        filter.Pairs.push_back(weightPair(fixed[j], j + 1 < fixed.size() ? fixed[j + 1] : 0));
      filter.MaxTaps = std::max(filter.MaxTaps, taps.Count);
    }
    filter.Pixels.push_back(taps);
    filter.Coverage.push_back(b - a >= 1 ? kCoverageOne : int32_t(std::lround(std::max(b - a, 0.0) * kCoverageOne)));
    if (copies)
      filter.Picks.push_back(pick);
  }
  if (!copies)
    filter.Picks.clear();
  return filter;
}

// filter with every pixel's taps widened by zero weights to the same even
// count, so that a row is filtered by one fixed loop. Zero weights add
// nothing: the filter gives the same values. Left as it is when the readable
// pixels are too few.
AxisFilter evenTaps(AxisFilter filter, const TpvAxisMap& map)
{
  const int count = (filter.MaxTaps + 1) / 2 * 2;
  if (count == 0 || map.Last - map.First < count)
    return filter;
  std::vector<uint32_t> pairs;
  pairs.reserve(filter.Pixels.size() * size_t(count / 2));
  std::vector<int32_t> weights;
  for (Taps& taps : filter.Pixels) {
    weights.assign(size_t(count), 0);
    for (int k = 0; k < taps.Count; ++k)
      weights[k] = int16_t(filter.Pairs[size_t(taps.PairOffset + k / 2)] >> (k % 2 * 16));
    if (taps.Count == 0)
      taps.FirstSource = map.First;
    // Zeros go after the weights as far as the readable pixels allow, the rest before.
    const int before = std::max(taps.FirstSource + count - map.Last, 0);
    std::rotate(weights.begin(), weights.end() - before, weights.end());
    taps.FirstSource -= before;
    taps.Count = count;
    taps.PairOffset = int(pairs.size());
    for (int k = 0; k < count; k += 2)
      pairs.push_back(weightPair(weights[k], weights[k + 1]));
  }
  filter.Pairs = std::move(pairs);
  filter.MaxTaps = count;
  filter.UniformTaps = count;
  return filter;
}

// The filters of the last few axes drawn on this thread: the same draws come
// again and again (every thumbnail's crop, every same-size layer), and a
// filter depends on nothing but its map and target size.
class FilterCache {
public:
  // The filter of map on targetSize pixels; even, for rows, passed through evenTaps.
  std::shared_ptr<const AxisFilter> Get(const TpvAxisMap& map, int targetSize, bool even)
  {
    const Key key = keyOf(map, targetSize, even);
    for (const Entry& entry : FEntries)
      if (entry.Filter && entry.MapKey == key)
        return entry.Filter;
    Entry& slot = FEntries[FNext];
    FNext = (FNext + 1) % FEntries.size();
    slot.MapKey = key;
    AxisFilter filter = buildFilter(map, targetSize);
    slot.Filter = std::make_shared<const AxisFilter>(even ? evenTaps(std::move(filter), map) : std::move(filter));
    return slot.Filter;
  }

private:
  // The map's values bit for bit, the target size and the evenTaps choice.
  using Key = std::array<uint64_t, 7>;
  static Key keyOf(const TpvAxisMap& map, int targetSize, bool even)
  {
    return {std::bit_cast<uint64_t>(map.Source0),
            std::bit_cast<uint64_t>(map.Source1),
            uint64_t(uint32_t(map.First)),
            uint64_t(uint32_t(map.Last)),
            std::bit_cast<uint64_t>(map.Dest0),
            std::bit_cast<uint64_t>(map.Dest1),
            uint64_t(uint32_t(targetSize)) | uint64_t(even) << 32};
  }
  struct Entry {
    Key MapKey{};
    std::shared_ptr<const AxisFilter> Filter;
  };
  std::array<Entry, 8> FEntries;
  size_t FNext = 0;
};

// A source row filtered along x: four 8.7 values per target pixel. Pairs,
// when not 0, is the pairs of taps that every pixel has.
template <int Pairs>
void filterRowWith(const uint8_t* row, const AxisFilter& fx, int16_t* out)
{
  for (const Taps& t : fx.Pixels) {
    const uint8_t* p = row + 4 * t.FirstSource;
    const uint32_t* pair = fx.Pairs.data() + t.PairOffset;
    const int count = Pairs == 0 ? t.Count : 2 * Pairs;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    int k = 0;
    for (; k + 1 < count; k += 2, p += 8, ++pair) {
      // r0 r1 g0 g1 b0 b1 a0 a1 in 16-bit lanes, times (w0, w1) pairwise.
      __m128i px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      px = _mm_unpacklo_epi8(_mm_unpacklo_epi8(px, _mm_srli_si128(px, 4)), zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(px, _mm_set1_epi32(int(*pair))));
    }
    if (k < count) {
      uint32_t last;
      std::memcpy(&last, p, 4);
      const __m128i px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(last)), zero), zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(px, _mm_set1_epi32(int(*pair))));
    }
    acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kRowShift - 1))), kRowShift);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(acc, acc));
#else
    int32_t acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < count; ++k, p += 4) {
      const int32_t w = int16_t(pair[k / 2] >> (k % 2 * 16));
      for (int c = 0; c < 4; ++c)
        acc[c] += w * p[c];
    }
    for (int c = 0; c < 4; ++c)
      out[c] = int16_t((acc[c] + (1 << (kRowShift - 1))) >> kRowShift);
#endif
    out += 4;
  }
}

void filterRow(const uint8_t* row, const AxisFilter& fx, int16_t* out)
{
  switch (fx.UniformTaps) {
  case 2: filterRowWith<1>(row, fx, out); break;
  case 4: filterRowWith<2>(row, fx, out); break;
  case 6: filterRowWith<3>(row, fx, out); break;
  default: filterRowWith<0>(row, fx, out); break;
  }
}

// Filtered rows combined along y into 8-bit colour: count values (a multiple
// of 8) from each of taps.Count rows.
void combineRows(const int16_t* const* rows, const Taps& taps, const uint32_t* pairs, int count, uint8_t* colour)
{
#if defined(__SSE2__)
  const __m128i round = _mm_set1_epi32(1 << (kColumnShift - 1));
  for (int i = 0; i < count; i += 8) {
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    for (int k = 0; k < taps.Count; k += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const __m128i b =
        k + 1 < taps.Count ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i)) : _mm_setzero_si128();
      const __m128i w = _mm_set1_epi32(int(pairs[k / 2]));
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
    }
    lo = _mm_srai_epi32(_mm_add_epi32(lo, round), kColumnShift);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, round), kColumnShift);
    const __m128i words = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(colour + i), _mm_packus_epi16(words, words));
  }
#else
  for (int i = 0; i < count; ++i) {
    int32_t acc = 0;
    for (int k = 0; k < taps.Count; ++k)
      acc += int16_t(pairs[k / 2] >> (k % 2 * 16)) * rows[k][i];
    colour[i] = uint8_t(std::clamp((acc + (1 << (kColumnShift - 1))) >> kColumnShift, 0, 255));
  }
#endif
}

// Rounded x / 255 for 0 <= x <= 255 * 255.
inline uint32_t div255(uint32_t x)
{
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Source-over of one premultiplied source pixel s, scaled by coverage (kCoverageOne = 1), onto d.
inline void blendPixel(const uint8_t* s, int32_t coverage, uint8_t* d)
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
  if ((src[0] | src[1] | src[2] | alpha) == 0)
    return;
  if (alpha == 255) {
    for (int c = 0; c < 4; ++c)
      d[c] = uint8_t(src[c]);
    return;
  }
  const uint32_t keep = 255 - alpha;
  for (int c = 0; c < 4; ++c)
    d[c] = uint8_t(std::min<uint32_t>(src[c] + div255(d[c] * keep), 255));
}

// Source-over of four whole-coverage pixels, the same bytes as blendPixel:
// an all-zero source keeps d (d * 255 / 255 rounds back to d) and alpha 255
// keeps nothing of d.
inline void blendFour(const uint8_t* s, uint8_t* d)
{
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i full = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(128);
  const auto keptHalf = [&](__m128i source, __m128i target) {
    // Two pixels in 16-bit lanes: div255(target * (255 - alpha)).
    const __m128i alpha =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(target, _mm_sub_epi16(full, alpha)), half);
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
  };
  const __m128i low = keptHalf(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
  const __m128i high = keptHalf(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_adds_epu8(src, _mm_packus_epi16(low, high)));
#else
  for (int i = 0; i < 4; ++i)
    blendPixel(s + 4 * i, kCoverageOne, d + 4 * i);
#endif
}

// One target row: colour (four bytes a pixel) over out, pixel i at the row's
// coverage times its own.
void blendRow(const uint8_t* colour, const std::vector<int32_t>& coverage, int64_t rowCoverage, uint8_t* out)
{
  const int width = int(coverage.size());
  const bool rowWhole = rowCoverage >= kCoverageOne;
  for (int i = 0; i < width;) {
    if (rowWhole && i + 4 <= width && coverage[i] == kCoverageOne && coverage[i + 1] == kCoverageOne &&
        coverage[i + 2] == kCoverageOne && coverage[i + 3] == kCoverageOne) {
      blendFour(colour + 4 * i, out + 4 * i);
      i += 4;
      continue;
    }
    const int32_t c = int32_t((rowCoverage * coverage[i]) >> kCoverageBits);
    if (c > 0)
      blendPixel(colour + 4 * i, c, out + 4 * i);
    ++i;
  }
}

// Source pixels picks[i] of row, gathered into out; a run of consecutive
// pixels is read where it lies.
const uint8_t* pickRow(const uint8_t* row, const std::vector<int>& picks, bool consecutive, uint8_t* out)
{
  if (consecutive)
    return row + 4 * picks.front();
  for (size_t i = 0; i < picks.size(); ++i) {
    if (picks[i] >= 0)
      std::memcpy(out + 4 * i, row + 4 * picks[i], 4);
  }
  return out;
}

bool isConsecutive(const std::vector<int>& picks)
{
  for (size_t i = 0; i < picks.size(); ++i)
    if (picks[i] != picks.front() + int(i))
      return false;
  return !picks.empty() && picks.front() >= 0;
}

}  // namespace

void DrawScaledImage(QImage& target, const QImage& source, const TpvAxisMap& x, const TpvAxisMap& y, float opacity)
{
  thread_local FilterCache filters;
  const std::shared_ptr<const AxisFilter> xFilter = filters.Get(x, target.width(), true);
  const std::shared_ptr<const AxisFilter> yFilter = filters.Get(y, target.height(), false);
  const AxisFilter& fx = *xFilter;
  const AxisFilter& fy = *yFilter;
  const int width = int(fx.Pixels.size());
  if (width == 0 || fy.Pixels.empty())
    return;
  const int values = (width + 1) / 2 * 8;  // four per pixel, padded to whole groups of eight
  const int64_t opacityCoverage = opacity >= 1 ? kCoverageOne : std::lround(opacity * kCoverageOne);

  // Copies on both axes (same-size draws at whole pixels): the source pixels
  // themselves, as the filters would give them.
  const bool copies = !fx.Picks.empty() && !fy.Picks.empty();
  const bool consecutive = copies && isConsecutive(fx.Picks);

  // Rows filtered along x, kept in a ring: the rows a target row reads form a
  // run that moves one way only, so a ring one longer than the longest run
  // filters every source row once.
  const int ringSize = copies ? 0 : fy.MaxTaps + 1;
  std::vector<int16_t> ring(size_t(ringSize) * values, 0);
  std::vector<int> ringRow(ringSize, -1);
  std::vector<const int16_t*> rows(copies ? 0 : fy.MaxTaps);
  std::vector<uint8_t> colour(consecutive ? 0 : values);

  for (size_t j = 0; j < fy.Pixels.size(); ++j) {
    const Taps& ty = fy.Pixels[j];
    if (ty.Count == 0)
      continue;
    const uint8_t* filtered = colour.data();
    if (copies) {
      filtered = pickRow(source.constScanLine(fy.Picks[j]), fx.Picks, consecutive, colour.data());
    } else {
      for (int k = 0; k < ty.Count; ++k) {
        const int sy = ty.FirstSource + k;
        const int slot = sy % ringSize;
        int16_t* ringLine = ring.data() + size_t(slot) * values;
        if (ringRow[slot] != sy) {
          filterRow(source.constScanLine(sy), fx, ringLine);
          ringRow[slot] = sy;
        }
        rows[k] = ringLine;
      }
      combineRows(rows.data(), ty, fy.Pairs.data() + ty.PairOffset, values, colour.data());
    }

    uint8_t* out = target.scanLine(fy.FirstTarget + int(j)) + 4 * fx.FirstTarget;
    const int64_t rowCoverage = (int64_t(fy.Coverage[j]) * opacityCoverage) >> kCoverageBits;
    blendRow(filtered, fx.Coverage, rowCoverage, out);
  }
}
