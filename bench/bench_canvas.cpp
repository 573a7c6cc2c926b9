// Canvas draws of the crop caches: a 2000 x 2000 region of a 6000 x 4000
// picture into 48 x 48 and 256 x 256, after the picture's first draw.
#include <benchmark/benchmark.h>

#include "tpvbitmap.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace {

constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4000;
constexpr TpvRect kRegion{2000, 1000, 4000, 3000};

// A photo-sized picture with detail at every scale: smooth gradients plus noise.
const TpvBitmap& picture()
{
  static TpvBitmap* p = [] {
    auto* b = new TpvBitmap(kPictureWidth, kPictureHeight);
    std::mt19937 rng(42);
    for (int y = 0; y < kPictureHeight; ++y) {
      uint8_t* row = b->Scanline(y);
      for (int x = 0; x < kPictureWidth; ++x) {
        const uint8_t noise = uint8_t(rng() & 31);
        row[4 * x] = uint8_t(x * 200 / kPictureWidth + noise);
        row[4 * x + 1] = uint8_t(y * 200 / kPictureHeight + noise);
        row[4 * x + 2] = uint8_t((x + y) % 224 + noise);
        row[4 * x + 3] = 255;
      }
    }
    return b;
  }();
  return *p;
}

// Peak resident memory of the process so far, in MB.
double peakResidentMB()
{
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f)
    return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0)
      kb = std::atof(line + 6);
  std::fclose(f);
  return kb / 1024;
}

void drawCrop(benchmark::State& state)
{
  const int size = int(state.range(0));
  const TpvBitmap& source = picture();
  TpvBitmap cache(size, size);
  const TpvRect dst{0, 0, float(size), float(size)};
  cache.Canvas().DrawBitmap(source, kRegion, dst);  // the first draw makes the halved copies
  for (auto _ : state) {
    cache.Clear(0);
    cache.Canvas().DrawBitmap(source, kRegion, dst);
    benchmark::DoNotOptimize(cache.Bits());
  }
  state.counters["peak_MB"] = peakResidentMB();
}

// The first reduced draw of a freshly loaded picture, halved copies included.
void firstDraw(benchmark::State& state)
{
  TpvBitmap source;
  TpvBitmap cache(48, 48);
  for (auto _ : state) {
    state.PauseTiming();
    source.Assign(picture());  // new pixels: no halved copies yet
    state.ResumeTiming();
    cache.Canvas().DrawBitmap(source, kRegion, {0, 0, 48, 48});
  }
}

// The same region at the size of the full picture's reduction, for comparison.
void wholePicture(benchmark::State& state)
{
  const TpvBitmap& source = picture();
  TpvBitmap view(600, 400);
  view.Canvas().DrawBitmap(source, {0, 0, kPictureWidth, kPictureHeight}, {0, 0, 600, 400});
  for (auto _ : state) {
    view.Clear(0);
    view.Canvas().DrawBitmap(source, {0, 0, kPictureWidth, kPictureHeight}, {0, 0, 600, 400});
  }
}

// A rotated style's shaping: the crop cache drawn turned by 8 degrees.
void rotatedCrop(benchmark::State& state)
{
  const int size = int(state.range(0));
  const TpvRect whole{0, 0, float(size), float(size)};
  TpvBitmap cache(size, size);
  cache.Canvas().DrawBitmap(picture(), kRegion, whole);
  TpvBitmap shaped(size, size);
  shaped.Canvas().SetMatrix(RotationMatrix(DegToRad(8)));
  for (auto _ : state) {
    shaped.Clear(0);
    shaped.Canvas().DrawBitmap(cache, whole, whole);
    benchmark::DoNotOptimize(shaped.Bits());
  }
}

}  // namespace

BENCHMARK(rotatedCrop)->Arg(48)->Arg(256)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(drawCrop)->Arg(48)->Arg(256)->Unit(benchmark::kMicrosecond)->Repetitions(9)->DisplayAggregatesOnly(true);
BENCHMARK(firstDraw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(wholePicture)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
