// The texture step's lightness shift over a 256 x 256 layer: one pixel at a
// time and a row at a time.
#include <benchmark/benchmark.h>

#include "colour.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 256;

// Pixels holds four bytes per pixel. Shifts holds one value per pixel, so Shifts.size() is the
// pixel count.
struct Layer {
  std::vector<uint8_t> Pixels;
  std::vector<float> Shifts;
};

// Photo-like colours and texture shifts of (byte - 128) / 128.
Layer MakeLayer()
{
  Layer layer{std::vector<uint8_t>(size_t(kSize) * kSize * 4), std::vector<float>(size_t(kSize) * kSize)};
  // The fixed seed gives both benchmarks the same layer.
  std::mt19937 random(5);
  for (size_t i = 0; i < layer.Shifts.size(); ++i) {
    for (int c = 0; c < 4; ++c)
      layer.Pixels[4 * i + c] = uint8_t(random());
    // A byte of 0 gives -1 and a byte of 255 gives 0.9921875, so shifts lie in [-1, 127/128].
    layer.Shifts[i] = (float(random() & 0xFF) - 128) / 128;
  }
  return layer;
}

void BM_ShiftLightnessEach(benchmark::State& state)
{
  const Layer layer = MakeLayer();
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    // The copy restores the unshifted pixels, so each pass shifts the same input rather than
    // shifting earlier results again. The copy is timed in both benchmarks alike.
    pixels = layer.Pixels;
    for (size_t i = 0; i < layer.Shifts.size(); ++i)
      ShiftLightness(&pixels[4 * i], layer.Shifts[i]);
    benchmark::DoNotOptimize(pixels.data());
  }
  // Items are pixels: 65,536 for each iteration.
  state.SetItemsProcessed(state.iterations() * int64_t(layer.Shifts.size()));
}
BENCHMARK(BM_ShiftLightnessEach)->Unit(benchmark::kMicrosecond);

void BM_ShiftLightnessRows(benchmark::State& state)
{
  const Layer layer = MakeLayer();
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    pixels = layer.Pixels;
    for (int y = 0; y < kSize; ++y)
      ShiftLightnessPixels(&pixels[size_t(y) * kSize * 4], &layer.Shifts[size_t(y) * kSize], kSize);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(layer.Shifts.size()));
}
BENCHMARK(BM_ShiftLightnessRows)->Unit(benchmark::kMicrosecond);

}  // namespace
