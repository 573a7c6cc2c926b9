// The style core's two speed goals: the main window's update (every thumbnail
// at 48 pixels, then the selected style at 256) and the start-up scan of the
// styles folder.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <random>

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
// for PNG decoding).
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
  TPictureSource source;
  FillPhoto(source.Picture, 1600, 1200, 2);
  source.DisplayWidth = 800;
  source.Selection = {100, 100, 500, 500};

  for (auto _ : state) {
    TStyleList list;
    source.FSourceChanged = true;
    LoadStyles(list, source, folder.path());
    if (list.size() != 40)
      state.SkipWithError("styles missing");
  }
}
BENCHMARK(BM_LoadStyles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
