#pragma once

#include <QtGlobal>

#include <vector>

// Palette reduction for pictures with more colours than a palette holds:
// median cut over a histogram of 6 bits a channel, each box split at its
// weighted median along its widest channel, then refined by a few rounds of
// nearest-colour reassignment (k-means).
struct ColourReduction {
  std::vector<quint32> palette;  // 0xRRGGBB, at most the number asked for
  std::vector<uchar> indices;    // one per input colour, into palette
};

// colours: 0xRRGGBB; maxColours from 1 to 256.
ColourReduction ReduceColours(const std::vector<quint32>& colours, int maxColours);
