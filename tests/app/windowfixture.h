#pragma once

// Builds folders of styles and pictures for main window tests, and drives
// the window as a user would.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>

#include "clicklabel.h"
#include "cropselection.h"
#include "exceptionhandler.h"
#include "imageview.h"
#include "mainwindow.h"
#include "popupbox.h"
#include "sizeframe.h"
#include "sourcescrollbox.h"
#include "stylefile.h"
#include "stylelistbox.h"

// A style without layers: kind 1 warps onto a quadrilateral, kind 2 turns by
// angle; the turn leaves the icon's corners transparent.
inline void WriteSampleStyle(const QString& path, uint8_t kind, float angle = 0)
{
  TpvStyleItem item;
  item.Kind = kind;
  item.Angle = angle;
  const float quad[8] = {0.1f, 0.15f, 0.9f, 0.1f, 0.85f, 0.9f, 0.15f, 0.85f};
  std::copy(std::begin(quad), std::end(quad), item.Quad);
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QVERIFY(WriteStyleFile(file, item));
}

// A picture whose halves and top row tell turns and mirrors apart: left half
// red, right half blue, the top-left pixel green.
inline QImage SamplePicture(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height, Qt::red);
  painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
  painter.end();
  image.setPixel(0, 0, qRgb(0, 255, 0));
  return image;
}

inline QString SavePicture(const QTemporaryDir& dir, const QString& name, int width, int height)
{
  const QString path = dir.filePath(name);
  SamplePicture(width, height).save(path);
  return path;
}

// Offers drag data to a drop target as a drag would; returns whether the
// target accepted. With drop, drops it when accepted.
inline bool OfferDrag(QWidget* target, const QMimeData& mime, bool drop)
{
  const QPoint point = target->rect().center();
  QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted() || !drop)
    return enter.isAccepted();
  QDropEvent dropEvent(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &dropEvent);
  return dropEvent.isAccepted();
}

// Offers files to a drop target as a drag from the file manager would.
inline bool DragFiles(QWidget* target, const QStringList& paths, bool drop)
{
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& path : paths)
    urls.append(QUrl::fromLocalFile(path));
  mime.setUrls(urls);
  return OfferDrag(target, mime, drop);
}

// Makes every Qt warning of the current test function a failure (call it in
// init()): a handler that a stored layout names but the window lacks only
// warns. The offscreen platform's notes on what it does not support (size
// hints, raise(), keyboard grabs of popups) are no fault of ours.
inline void FailOnQtWarnings()
{
  QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support )")));
}

// The window nearest above object, or null.
inline const QObject* OwningWindow(const QObject& object)
{
  const QObject* owner = object.parent();
  while (owner && !(owner->isWidgetType() && static_cast<const QWidget*>(owner)->isWindow()))
    owner = owner->parent();
  return owner;
}

// The control (widget, action or layout) that window's stored layout names
// name. Windows it owns are not searched: the editor, a child of the main
// window, repeats some of its names.
template <typename T>
T* Control(const QWidget& window, const char* name)
{
  for (T* control : window.findChildren<T*>(QString::fromLatin1(name)))
    if (OwningWindow(*control) == &window)
      return control;
  qFatal("%s has no control %s", qPrintable(window.objectName()), name);
}

// Records what the default exception handler shows, while it lives. A
// failure is shown only after the event that raised it, from the event loop:
// Deliver() lets it show what is queued.
struct ShownFailures {
  QStringList Messages;
  ShownFailures()
  {
    SetExceptionDialog([this](const QString& m) { Messages.append(m); });
  }
  ~ShownFailures()
  {
    Deliver();  // never to a real dialog once the test is over
    SetExceptionDialog({});
  }
  static void Deliver() { QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall); }
};

inline std::unique_ptr<TfrmMain> OpenWindow(const QString& stylesFolder)
{
  auto window = std::make_unique<TfrmMain>(stylesFolder);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get()))
    return nullptr;
  return window;
}
