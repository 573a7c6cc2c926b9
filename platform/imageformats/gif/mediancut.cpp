/*
 * Reduces 0xRRGGBB colours to at most maxColours palette entries plus one index per colour.
 * Colours are counted into a histogram of 6 bits per channel. The occupied bins are then split,
 * always in the box whose bin means spread widest, at its weighted median along that channel. A
 * few rounds of means and nearest-colour reassignment refine the palette, and each input colour
 * takes its bin's index.
 */
#include "mediancut.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr int kBits = 6;  // histogram precision per channel
constexpr int kBins = 1 << (3 * kBits);
constexpr int kRefinements = 2;

inline int binOf(quint32 rgb)
{
  const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
  constexpr int shift = 8 - kBits;
  // Example: 0xFF8040 gives 63, 32 and 16, so the bin is 63 << 12 | 32 << 6 | 16 = 260112.
  return (r >> shift) << (2 * kBits) | (g >> shift) << kBits | (b >> shift);
}

// The colours that fell into one histogram bin: how many and their sums.
struct Bin {
  int index;
  quint64 count;
  std::array<quint64, 3> sum;
  // Rounds half up; only bins with a nonzero count reach it, since empty bins are dropped first.
  int mean(int channel) const { return int((sum[size_t(channel)] + count / 2) / count); }
};

struct Box {
  size_t begin, end;  // range of bins
  int widestChannel;
  int range;  // of the bins' mean colours along that channel
};

Box measure(const std::vector<Bin>& bins, size_t begin, size_t end)
{
  Box box{begin, end, 0, 0};
  for (int c = 0; c < 3; ++c) {
    int lo = 255, hi = 0;
    for (size_t i = begin; i < end; ++i) {
      lo = std::min(lo, bins[i].mean(c));
      hi = std::max(hi, bins[i].mean(c));
    }
    // Strict > keeps the earlier channel on a tie; a box of one bin has range 0.
    if (hi - lo > box.range)
      box.range = hi - lo, box.widestChannel = c;
  }
  return box;
}

int distance(const Bin& bin, const std::array<int, 3>& colour)
{
  int d = 0;
  for (int c = 0; c < 3; ++c) {
    const int e = bin.mean(c) - colour[size_t(c)];
    d += e * e;
  }
  return d;
}

}  // namespace

ColourReduction ReduceColours(const std::vector<quint32>& colours, int maxColours)
{
  std::vector<Bin> table(kBins);
  for (int i = 0; i < kBins; ++i)
    table[size_t(i)] = {i, 0, {0, 0, 0}};
  for (quint32 rgb : colours) {
    Bin& bin = table[size_t(binOf(rgb))];
    ++bin.count;
    bin.sum[0] += (rgb >> 16) & 0xFF, bin.sum[1] += (rgb >> 8) & 0xFF, bin.sum[2] += rgb & 0xFF;
  }
  std::vector<Bin> bins;
  for (const Bin& bin : table)
    if (bin.count)
      bins.push_back(bin);
  ColourReduction result;
  if (bins.empty())
    return result;

  // Split the widest box until there are enough boxes or none can be split.
  std::vector<Box> boxes = {measure(bins, 0, bins.size())};
  while (int(boxes.size()) < maxColours) {
    const auto widest =
      std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.range < b.range; });
    // A widest range of 0 means no box holds two distinct bin means, so none can be split.
    if (widest->range == 0)
      break;
    const Box box = *widest;
    const int c = box.widestChannel;
    // Only this box's slice is reordered, so the other boxes' ranges stay valid.
    std::sort(bins.begin() + ptrdiff_t(box.begin), bins.begin() + ptrdiff_t(box.end),
              [c](const Bin& a, const Bin& b) { return a.mean(c) < b.mean(c); });
    quint64 total = 0, half = 0;
    for (size_t i = box.begin; i < box.end; ++i)
      total += bins[i].count;
    // The split falls after the first bin where the running count reaches half, yet never past end
    // - 1, so both halves keep a bin. Example: counts 5, 1, 1 split after the first bin, and 1, 1,
    // 5 after the second.
    size_t split = box.begin + 1;
    for (size_t i = box.begin; i < box.end - 1; ++i) {
      half += bins[i].count;
      split = i + 1;
      if (2 * half >= total)
        break;
    }
    *widest = measure(bins, box.begin, split);
    boxes.push_back(measure(bins, split, box.end));
  }

  std::vector<std::array<int, 3>> palette(boxes.size());
  std::vector<int> assigned(bins.size());
  for (size_t k = 0; k < boxes.size(); ++k)
    for (size_t i = boxes[k].begin; i < boxes[k].end; ++i)
      assigned[i] = int(k);
  // There are kRefinements + 1 rounds of means but only kRefinements reassignments, so the final
  // palette is the mean of the final assignment.
  for (int round = 0; round <= kRefinements; ++round) {
    // Each palette colour becomes the weighted mean of its bins ...
    std::vector<std::array<quint64, 4>> sums(palette.size(), {0, 0, 0, 0});
    for (size_t i = 0; i < bins.size(); ++i) {
      auto& s = sums[size_t(assigned[i])];
      for (int c = 0; c < 3; ++c)
        s[size_t(c)] += bins[i].sum[size_t(c)];
      s[3] += bins[i].count;
    }
    // An entry that lost all its bins keeps its previous colour; in round 0 every box has bins.
    for (size_t k = 0; k < palette.size(); ++k)
      if (sums[k][3])
        for (int c = 0; c < 3; ++c)
          palette[k][size_t(c)] = int((sums[k][size_t(c)] + sums[k][3] / 2) / sums[k][3]);
    if (round == kRefinements)
      break;
    // ... and each bin moves to its nearest palette colour.
    for (size_t i = 0; i < bins.size(); ++i) {
      int best = std::numeric_limits<int>::max();
      for (size_t k = 0; k < palette.size(); ++k)
        if (const int d = distance(bins[i], palette[k]); d < best)
          best = d, assigned[i] = int(k);
    }
  }

  std::vector<uchar> indexOfBin(kBins, 0);
  for (size_t i = 0; i < bins.size(); ++i)
    indexOfBin[size_t(bins[i].index)] = uchar(assigned[i]);
  for (const auto& p : palette)
    result.palette.push_back(quint32(p[0]) << 16 | quint32(p[1]) << 8 | quint32(p[2]));
  result.indices.resize(colours.size());
  for (size_t i = 0; i < colours.size(); ++i)
    result.indices[i] = indexOfBin[size_t(binOf(colours[i]))];
  return result;
}
