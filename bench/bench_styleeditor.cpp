// The custom style editor offscreen: one step of a corner handle's drag
// (move and repaint of the outline's area), a handle's release (quadrilateral,
// 256-pixel composition, repaint), a drop of a 24-megapixel JPEG on a layer
// beside the codec's own decode of that file, and opening the editor.
#include <benchmark/benchmark.h>

#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "benchapplication.h"
#include "customstyle.h"
#include "mainwindow.h"
#include "stylefile.h"
#include "tpvbitmap.h"

namespace {

QImage gradientPicture(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, QColor(40, 90, 160));
  gradient.setColorAt(0.5, QColor(200, 60, 90));
  gradient.setColorAt(1, QColor(230, 180, 60));
  painter.fillRect(image.rect(), gradient);
  for (int i = 0; i < 40; ++i)  // some detail for the coder
    painter.fillRect(QRect(i * width / 40, (i * 37 % 40) * height / 40, width / 50, height / 20),
                     QColor::fromHsv(i * 9, 200, 220));
  return image;
}

// A main window over a folder with one built-in style and a 1600 x 1200
// default picture, shown, with an editor open on top.
struct EditorOnWindow {
  QTemporaryDir Folder;
  std::unique_ptr<TfrmMain> Window;
  std::unique_ptr<TfrmCustomStyle> Editor;

  EditorOnWindow()
  {
    TpvStyleItem item;
    item.Kind = 2;
    item.Angle = 10;
    QFile file(Folder.filePath(QStringLiteral("a.qfsp")));
    if (!file.open(QIODevice::WriteOnly) || !WriteStyleFile(file, item))
      qFatal("cannot write the style");
    file.close();
    gradientPicture(1600, 1200).save(Folder.filePath(QStringLiteral("default.jpg")), "JPEG", 90);
    Window = std::make_unique<TfrmMain>(Folder.path());
    Window->show();
    Editor = std::make_unique<TfrmCustomStyle>(Window.get(), Window->EditorHost());
    Editor->show();
    QCoreApplication::processEvents();
  }
};

void sendMouse(QWidget* handle, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
  const QPoint local = at - handle->pos();
  QMouseEvent event(type, QPointF(local), handle->parentWidget()->mapToGlobal(QPointF(at)), button, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &event);
}

// One mouse move of a held handle and the repaint it asks for.
void BM_HandleDragStep(benchmark::State& state)
{
  EnsureBenchApplication();
  EditorOnWindow scene;
  QWidget* handle = scene.Editor->findChild<QWidget*>(QStringLiteral("spTopLeft"));
  QWidget* layout = scene.Editor->findChild<QWidget*>(QStringLiteral("DistortLayout"));
  const QPoint start(65, 93);
  sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    ++step;
    sendMouse(handle, QEvent::MouseMove, start + QPoint(step % 40, step % 23), Qt::NoButton, Qt::LeftButton);
    layout->repaint();
  }
  sendMouse(handle, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_HandleDragStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A press and release on a handle: the quadrilateral from all four handles,
// the preview composed at 256 pixels and repainted.
void BM_HandleRelease(benchmark::State& state)
{
  EnsureBenchApplication();
  EditorOnWindow scene;
  QWidget* handle = scene.Editor->findChild<QWidget*>(QStringLiteral("spTopRight"));
  QWidget* result = scene.Editor->findChild<QWidget*>(QStringLiteral("resultImage"));
  int step = 0;
  for (auto _ : state) {
    ++step;
    const QPoint at(300 + step % 20, 90 + step % 11);
    sendMouse(handle, QEvent::MouseButtonPress, handle->pos() + handle->rect().center(), Qt::LeftButton,
              Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    result->repaint();
  }
}
BENCHMARK(BM_HandleRelease)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A 6000 x 4000 JPEG, made once per run.
const QString& bigJpeg()
{
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("photo24mp.jpg"));
    gradientPicture(6000, 4000).save(file, "JPEG", 90);
    return file;
  }();
  return path;
}

// The reference: the codec's own decode of the file, nothing else.
void BM_DecodeJpeg24MP(benchmark::State& state)
{
  const QString& path = bigJpeg();
  for (auto _ : state) {
    TpvBitmap bitmap;
    benchmark::DoNotOptimize(bitmap.LoadFromFile(path));
  }
}
BENCHMARK(BM_DecodeJpeg24MP)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same file dropped on the texture layer: decode, fit, draw, copy into
// the style, compose the preview.
void BM_LayerDropJpeg24MP(benchmark::State& state)
{
  EnsureBenchApplication();
  const QString& path = bigJpeg();
  EditorOnWindow scene;
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  QWidget* target = scene.Editor->findChild<QWidget*>(QStringLiteral("imageTexture"));
  for (auto _ : state) {
    QDragEnterEvent enter(QPoint(128, 128), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(128, 128), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    if (!drop.isAccepted())
      state.SkipWithError("drop refused");
  }
}
BENCHMARK(BM_LayerDropJpeg24MP)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// From creating the editor out of its stored layout to its being shown.
void BM_OpenEditor(benchmark::State& state)
{
  EnsureBenchApplication();
  EditorOnWindow scene;
  scene.Editor.reset();
  for (auto _ : state) {
    TfrmCustomStyle editor(scene.Window.get(), scene.Window->EditorHost());
    editor.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(editor.isVisible());
  }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
