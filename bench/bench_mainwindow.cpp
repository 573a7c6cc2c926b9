// The main window offscreen: one update after a crop move with 40 styles on
// a 6000 x 4000 picture, one zoom step with and without styles, and the
// start-up until the window is shown with 0, 40, 200 and 1,000 styles whose
// layers are photo-like (noisy, the costliest to decode), beside the same for
// an empty QMainWindow of the same size, the reference.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <random>

#include "benchapplication.h"
#include "cropselection.h"
#include "emptywindow.h"
#include "mainwindow.h"
#include "sourcescrollbox.h"
#include "stylefile.h"

namespace {

constexpr int kStyleCount = 40;

QImage gradientPicture(int width, int height, QColor from, QColor to, bool opaque)
{
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  if (opaque)
    painter.fillRect(image.rect(), gradient);
  else
    painter.fillRect(QRect(width / 8, height / 8, width * 3 / 4, height * 3 / 4), gradient);
  return image;
}

// A style with all four 256-pixel layers, of the kind the styles folder holds.
void writeStyle(const QString& path, int index)
{
  TpvStyleItem item;
  item.Kind = uint8_t(index % 3);
  item.Angle = float(index * 7 % 40 - 20);
  item.TranslateX = 0.02f;
  const float quad[8] = {0.12f, 0.2f, 0.88f, 0.12f, 0.84f, 0.9f, 0.16f, 0.82f};
  std::copy(std::begin(quad), std::end(quad), item.Quad);
  const QColor tint = QColor::fromHsv(index * 9 % 360, 160, 220);
  const int n = LayerSize;
  item.AddImage(TextureLayerName, false).Bitmap.SetImage(gradientPicture(n, n, tint, Qt::white, true));
  item.AddImage(MaskLayerName, false).Bitmap.SetImage(gradientPicture(n, n, Qt::black, Qt::black, false));
  item.AddImage(BackgroundLayerName, false).Bitmap.SetImage(gradientPicture(n, n, Qt::gray, tint, true));
  item.AddImage(FrontLayerName, false)
    .Bitmap.SetImage(gradientPicture(n, n, QColor(255, 255, 255, 90), Qt::transparent, false));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !WriteStyleFile(file, item))
    qFatal("cannot write %s", qPrintable(path));
}

// A 256-pixel layer with smooth colours and grain, like a photo.
QImage photoPicture(unsigned variant)
{
  constexpr int kEdge = 256, kGrain = 15;
  QImage image(kEdge, kEdge, QImage::Format_RGBA8888);
  std::mt19937 random(variant);
  std::uniform_int_distribution<int> noise(0, kGrain);
  for (int y = 0; y < kEdge; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < kEdge; ++x) {
      row[4 * x] = uchar(x * 200 / kEdge + noise(random));
      row[4 * x + 1] = uchar(y * 200 / kEdge + noise(random));
      row[4 * x + 2] = uchar((x + y) * 100 / (2 * kEdge) + 80);
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

// A style with four photo-like layers.
void writePhotoStyle(const QString& path, int index)
{
  TpvStyleItem item;
  item.Kind = uint8_t(index % 3);
  item.Angle = float(index * 7 % 40 - 20);
  const float quad[8] = {0.12f, 0.2f, 0.88f, 0.12f, 0.84f, 0.9f, 0.16f, 0.82f};
  std::copy(std::begin(quad), std::end(quad), item.Quad);
  unsigned variant = unsigned(index) * 4;
  for (const char* name : {"texture", "mask", "style", "top"})
    item.AddImage(QString::fromLatin1(name), false).Bitmap.SetImage(photoPicture(variant++));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !WriteStyleFile(file, item))
    qFatal("cannot write %s", qPrintable(path));
}

// A styles folder with styleCount styles and a default picture of the size
// given. Photo-like styles are slow to encode: a few are made and copied.
std::unique_ptr<QTemporaryDir> stylesFolder(int styleCount, QSize picture, bool photoLayers = false)
{
  constexpr int kDistinctPhotoStyles = 16;
  auto dir = std::make_unique<QTemporaryDir>();
  for (int i = 0; i < styleCount; ++i) {
    const QString path = dir->filePath(QStringLiteral("style%1.qfsp").arg(i, 2, 10, QChar(u'0')));
    if (!photoLayers)
      writeStyle(path, i);
    else if (i < kDistinctPhotoStyles)
      writePhotoStyle(path, i);
    else
      QFile::copy(dir->filePath(QStringLiteral("style%1.qfsp").arg(i % kDistinctPhotoStyles, 2, 10, QChar(u'0'))),
                  path);
  }
  gradientPicture(picture.width(), picture.height(), QColor(40, 90, 160), QColor(230, 180, 60), true)
    .save(dir->filePath(QStringLiteral("default.jpg")), "JPEG", 90);
  return dir;
}

void BM_UpdateAfterCropMove(benchmark::State& state)
{
  EnsureBenchApplication();
  const auto folder = stylesFolder(kStyleCount, QSize(6000, 4000));
  TfrmMain window(folder->path());
  window.show();
  QCoreApplication::processEvents();
  auto* crop = window.findChild<TCropSelection*>(QStringLiteral("selectionSource"));
  const TpvRect start = crop->Bounds();
  int step = 0;
  for (auto _ : state) {
    ++step;
    crop->SetBounds(start.Left + float(step % 7), start.Top + float(step % 5), start.Width(), start.Height());
    window.selectionSourceChange(crop);
  }
}
BENCHMARK(BM_UpdateAfterCropMove)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One press of "+" or "-" in turn; with the second argument 1 the picture
// view is also painted at its new scale.
void BM_ZoomStep(benchmark::State& state)
{
  EnsureBenchApplication();
  const auto folder = stylesFolder(int(state.range(0)), QSize(6000, 4000));
  const bool painted = state.range(1) != 0;
  TfrmMain window(folder->path());
  window.show();
  QCoreApplication::processEvents();
  QWidget* view = window.findChild<TSourceScrollBox*>(QStringLiteral("scrollSource"))->viewport();
  bool in = true;
  for (auto _ : state) {
    if (in)
      window.btnZoomInClick();
    else
      window.btnZoomOutClick();
    in = !in;
    if (painted)
      view->repaint();
  }
}
BENCHMARK(BM_ZoomStep)
  ->ArgNames({"styles", "painted"})
  ->Args({0, 0})
  ->Args({kStyleCount, 0})
  ->Args({0, 1})
  ->Args({kStyleCount, 1})
  ->Unit(benchmark::kMicrosecond);

void BM_StartUpToWindowShown(benchmark::State& state)
{
  EnsureBenchApplication();
  const auto folder = stylesFolder(int(state.range(0)), QSize(1600, 1200), true);
  for (auto _ : state) {
    TfrmMain window(folder->path());
    window.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.isVisible());
  }
}
BENCHMARK(BM_StartUpToWindowShown)
  ->ArgName("styles")
  ->Arg(0)
  ->Arg(kStyleCount)
  ->Arg(200)
  ->Arg(1000)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(3)
  ->Repetitions(3);

// The reference of BM_StartUpToWindowShown: an empty main window of the same
// size, made and shown in the same way.
void BM_EmptyWindowShown(benchmark::State& state)
{
  EnsureBenchApplication();
  for (auto _ : state) {
    QMainWindow window;
    ShowEmptyWindow(window);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.isVisible());
  }
}
BENCHMARK(BM_EmptyWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

}  // namespace
