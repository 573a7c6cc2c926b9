// The icon file writers from composed bitmaps: whole files and their costliest
// parts. Run with --benchmark_repetitions to read the median.
#include <benchmark/benchmark.h>

#include "icnsfile.h"
#include "icofile.h"
#include "jpeg2000.h"
#include "tpvbitmap.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// A composed icon as the composition leaves it: a shaded disc with a soft,
// half-transparent edge on a transparent square, premultiplied.
std::unique_ptr<TpvBitmap> ComposedIcon(int edge)
{
  auto bitmap = std::make_unique<TpvBitmap>(edge, edge);
  const double centre = edge / 2.0, radius = edge * 0.45;
  for (int y = 0; y < edge; ++y) {
    uint8_t* row = bitmap->Scanline(y);
    for (int x = 0; x < edge; ++x) {
      const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
      const double distance = std::sqrt(dx * dx + dy * dy);
      // Coverage ramps over edge / 32 pixels and is 0.5 exactly at the radius. For edge 256 the
      // ramp is 8 pixels wide, running from 4 pixels inside the radius to 4 pixels outside it.
      const double coverage = std::clamp((radius - distance) / (edge / 32.0) + 0.5, 0.0, 1.0);
      const int alpha = int(std::lround(coverage * 255));
      const int colour[3] = {int(255.0 * x / edge), int(255.0 * y / edge), int(128 + 127 * std::sin(x * 0.1))};
      for (int c = 0; c < 3; ++c)
        row[4 * x + c] = uint8_t((colour[c] * alpha + 127) / 255);
      row[4 * x + 3] = uint8_t(alpha);
    }
  }
  return bitmap;
}

struct Icon {
  // Each of the six sizes is built once, when the Icon is made.
  std::unique_ptr<TpvBitmap> b16 = ComposedIcon(16), b32 = ComposedIcon(32), b48 = ComposedIcon(48),
                             b64 = ComposedIcon(64), b128 = ComposedIcon(128), b256 = ComposedIcon(256);
};

const Icon& TheIcon()
{
  // The icon is built on first use and then shared by every benchmark below, so building it is
  // never timed.
  static const Icon icon;
  return icon;
}

// state.range(0): 0 writes a new file each time, 1 replaces the file of the
// time before (which is first made durable on disk).
void WriteRepeatedly(benchmark::State& state, const QString& path, const std::function<void(const QString&)>& write)
{
  const bool replace = state.range(0) != 0;
  // This untimed first write makes the file that replace mode then overwrites on every iteration.
  write(path);
  for (auto _ : state) {
    if (!replace) {
      state.PauseTiming();
      // Only the removal is paused, so each timed iteration in new-file mode writes to a path that
      // no longer exists.
      QFile::remove(path);
      state.ResumeTiming();
    }
    write(path);
  }
}

void BM_WriteIcnsFile(benchmark::State& state)
{
  const Icon& icon = TheIcon();
  QTemporaryDir dir;
  WriteRepeatedly(state, dir.filePath("icon.icns"), [&icon](const QString& path) {
    // The ICNS writer gets five sizes without the 64-pixel one; the ICO writer below gets all six.
    WriteIcnsFile(*icon.b16, *icon.b32, *icon.b48, *icon.b128, *icon.b256, path);
  });
}
BENCHMARK(BM_WriteIcnsFile)->ArgName("replace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteIcoFile(benchmark::State& state)
{
  const Icon& icon = TheIcon();
  QTemporaryDir dir;
  WriteRepeatedly(state, dir.filePath("icon.ico"), [&icon](const QString& path) {
    WriteIcoFile(*icon.b16, *icon.b32, *icon.b48, *icon.b64, *icon.b128, *icon.b256, path);
  });
}
BENCHMARK(BM_WriteIcoFile)->ArgName("replace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeIcns256(benchmark::State& state)
{
  const Icon& icon = TheIcon();
  for (auto _ : state)
    benchmark::DoNotOptimize(EncodeIcns256(*icon.b256));
}
BENCHMARK(BM_EncodeIcns256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeIcns128(benchmark::State& state)
{
  const Icon& icon = TheIcon();
  for (auto _ : state)
    benchmark::DoNotOptimize(EncodeIcns128(*icon.b128));
}
BENCHMARK(BM_EncodeIcns128)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EncodeIcns128FromLarger(benchmark::State& state)
{
  const Icon& icon = TheIcon();
  // The same encoder as above, given the 256-pixel bitmap in place of the 128-pixel one.
  for (auto _ : state)
    benchmark::DoNotOptimize(EncodeIcns128(*icon.b256));
}
BENCHMARK(BM_EncodeIcns128FromLarger)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
