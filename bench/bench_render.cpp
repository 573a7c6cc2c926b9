// Perspective warp as the composition calls it: create, attach, resample
// always, draw the whole source onto a general quadrilateral.
#include <benchmark/benchmark.h>

#include "tagg2d.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Picture(int size)
{
  std::vector<uint8_t> pixels(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t(y * 5);
      p[2] = uint8_t(x ^ y);
      p[3] = 255;
    }
  return pixels;
}

void BM_Warp(benchmark::State& state)
{
  const int size = int(state.range(0));
  const uint8_t resample = uint8_t(state.range(1));
  std::vector<uint8_t> source = Picture(size);
  std::vector<uint8_t> destination(size_t(size) * size * 4, 0);
  // A style-like quadrilateral: a picture leaning back, in fractions of the edge.
  const double s = size;
  for (auto _ : state) {
    TAgg2D agg;
    agg.Attach(destination.data(), size, size, false);
    agg.ImageResample(resample);
    agg.TransformImage(source.data(), size, size, 0, 0, size, size, 0.12 * s, 0.18 * s, 0.86 * s, 0.07 * s, 0.93 * s,
                       0.91 * s, 0.05 * s, 0.82 * s);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(size) * size);
}

}  // namespace

BENCHMARK(BM_Warp)
  ->ArgNames({"size", "resample"})
  ->Args({256, TAgg2D::ResampleAlways})
  ->Args({48, TAgg2D::ResampleAlways})
  ->Args({256, TAgg2D::NoResample})
  ->Args({48, TAgg2D::NoResample})
  ->Unit(benchmark::kMicrosecond);
