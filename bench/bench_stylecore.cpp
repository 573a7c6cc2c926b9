// The style core's speed goals: the main window's update (every thumbnail at
// 48 pixels, then the selected style at 256), the start-up scan of the styles
// folder, and that scan over a file whose layers declare far more than any
// layer can take.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <random>

#include <sys/resource.h>

#include "composeicon.h"
#include "compositionsource.h"
#include "stylefile.h"
#include "stylelibrary.h"
#include "tpvstyleitem.h"

namespace {

// Smooth colours with some noise, like a photo or a drawn layer.
void FillPhoto(TpvBitmap& b, int width, int height, unsigned variant, int grain = 15)
{
  b.SetSize(width, height);
  std::mt19937 random(variant);
  std::uniform_int_distribution<int> noise(0, grain);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.Scanline(y);
    for (int x = 0; x < width; ++x) {
      row[4 * x] = uint8_t(x * 200 / width + noise(random));
      row[4 * x + 1] = uint8_t(y * 200 / height + noise(random));
      row[4 * x + 2] = uint8_t((x + y) * 100 / (width + height) + 80);
      row[4 * x + 3] = 255;
    }
  }
}

// A style with all four layers, at full size and as 48-pixel copies.
std::unique_ptr<TpvStyleItem> MakeStyle(uint8_t kind, unsigned variant)
{
  auto item = std::make_unique<TpvStyleItem>();
  item->Kind = kind;
  const float quad[8] = {0.1f, 0.15f, 0.9f, 0.05f, 0.95f, 0.9f, 0.05f, 0.85f};
  std::copy_n(quad, 8, item->Quad);
  item->Angle = 8;
  item->TranslateX = 0.05f;
  for (const QString& name : {TextureLayerName, MaskLayerName, BackgroundLayerName, FrontLayerName}) {
    // Drawn layers are smoother than photos: a grain of 3.
    FillPhoto(item->AddImage(name + LayerCopySuffix, false).Bitmap, ThumbnailSize, ThumbnailSize, variant, 3);
    FillPhoto(item->AddImage(name, false).Bitmap, LayerSize, LayerSize, variant++, 3);
  }
  item->AddImage(ThumbnailImageName, true).Bitmap.SetSize(ThumbnailSize, ThumbnailSize);
  return item;
}

// 40 thumbnails with the flag set (each redraws the 48 cache from a
// 6000 x 4000 picture, crop 2000 x 2000), then one perspective style at 256.
void BM_UpdateWorkload(benchmark::State& state)
{
  TPictureSource source;
  FillPhoto(source.Picture, 6000, 4000, 1);
  source.DisplayWidth = 1500;               // shown at a quarter
  source.Selection = {250, 200, 750, 700};  // 2000 x 2000 picture pixels
  TStyleList styles;
  for (int i = 0; i < 40; ++i)
    styles.push_back(MakeStyle(uint8_t(i % 3), unsigned(i)));
  const auto selected = MakeStyle(1, 99);
  TpvBitmap icon256(IconSize, IconSize);

  for (auto _ : state) {
    source.FSourceChanged = true;
    for (const auto& item : styles)
      ComposeIcon(source, item->FindImage(ThumbnailImageName)->Bitmap, *item);
    ComposeIcon(source, icon256, *selected);
    benchmark::DoNotOptimize(icon256.Bits());
  }
}
BENCHMARK(BM_UpdateWorkload)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A layer as the built-in styles draw them: a soft shape over transparency,
// a smooth gradient inside.
void FillDrawnLayer(TpvBitmap& b, int size, unsigned variant)
{
  b.SetSize(size, size);
  const double c = size / 2.0, r = size * (0.3 + 0.02 * (variant % 5));
  for (int y = 0; y < size; ++y) {
    uint8_t* row = b.Scanline(y);
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      const int a = d < r ? 255 : d < r + 12 ? int(255 * (r + 12 - d) / 12) : 0;
      row[4 * x] = uint8_t((x * 180 / size + 40) * a / 255);
      row[4 * x + 1] = uint8_t((y * 150 / size + 60) * a / 255);
      row[4 * x + 2] = uint8_t((variant * 37 % 200) * a / 255);
      row[4 * x + 3] = uint8_t(a);
    }
  }
}

// LoadStyles on 40 style files, each with four 256 x 256 PNG layers: drawn
// layers (argument 0) or photo-like ones with grain (argument 1, the worst case
// for PNG decoding), until every style's layers are decoded.
void BM_LoadStyles(benchmark::State& state)
{
  const bool photoLayers = state.range(0) == 1;
  QTemporaryDir folder;
  for (int i = 0; i < 40; ++i) {
    auto item = std::make_unique<TpvStyleItem>();
    item->Kind = uint8_t(i % 3);
    for (const QString& name : {TextureLayerName, MaskLayerName, BackgroundLayerName, FrontLayerName}) {
      TpvBitmap& layer = item->AddImage(name, false).Bitmap;
      if (photoLayers)
        FillPhoto(layer, LayerSize, LayerSize, unsigned(i), 3);
      else
        FillDrawnLayer(layer, LayerSize, unsigned(i));
    }
    QFile file(QDir(folder.path()).filePath(QStringLiteral("style_%1.qfsp").arg(i)));
    file.open(QIODevice::WriteOnly);
    WriteStyleFile(file, *item);
  }
  for (auto _ : state) {
    TStyleList list;
    LoadStyles(list, folder.path());
    if (list.size() != 40)
      state.SkipWithError("styles missing");
    for (const auto& item : list)
      benchmark::DoNotOptimize(item->Children().data());
  }
}
BENCHMARK(BM_LoadStyles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

namespace {

// A style file of a few kilobytes on disk whose record 7 holds five layers
// that each declare declared bytes, all of them a hole.
void writeSparseStyle(const QString& path, uint32_t declared)
{
  QByteArray bytes;
  const auto u32 = [&bytes](uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    bytes.append(b, 4);
  };
  const auto emptyRecord = [&u32] {
    for (int i = 0; i < 1 + 5 + 12; ++i)  // header, five absent layers, kind and shape
      u32(0);
  };
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  u32(15);
  bytes.append("QF_STYLE_FILE_4");
  for (int i = 0; i < 5; ++i)  // reserved fields, no table
    u32(0);
  for (int record = 1; record <= 6; ++record)
    emptyRecord();
  u32(0);
  for (int layer = 0; layer < 5; ++layer) {
    u32(0xFFFFFFFF);
    u32(0);  // empty name
    u32(declared);
    file.write(std::exchange(bytes, {}));
    file.seek(file.pos() + declared);
  }
  emptyRecord();  // record 7's shape, then record 8
  emptyRecord();
  file.write(bytes);
}

// LoadStyles over one such file of 5 x 900 MB beside an ordinary one: the
// goal is under a second and under 100 MB more than the ordinary file alone
// (argument 0). Counter: the process's peak memory so far.
void BM_LoadStylesWithHugeDeclaredLayers(benchmark::State& state)
{
  QTemporaryDir folder;
  TpvStyleItem plain;
  QFile file(QDir(folder.path()).filePath(QStringLiteral("a.qfsp")));
  file.open(QIODevice::WriteOnly);
  WriteStyleFile(file, plain);
  file.close();
  const bool huge = state.range(0) == 1;
  if (huge)
    writeSparseStyle(QDir(folder.path()).filePath(QStringLiteral("b.qfsp")), 900'000'000);
  for (auto _ : state) {
    TStyleList list;
    LoadStyles(list, folder.path());
    if (list.size() != (huge ? 2u : 1u))
      state.SkipWithError("styles missing");
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_LoadStylesWithHugeDeclaredLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
