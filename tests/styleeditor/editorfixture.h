#pragma once

// Drives the custom style editor as a user would, beside the main window
// fixtures: handle drags and in-program drags of layer images.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QTest>

#include <memory>

#include "app/windowfixture.h"
#include "application.h"
#include "customstyle.h"
#include "dragobject.h"
#include "layerimage.h"
#include "scenebackground.h"
#include "selectionpoint.h"
#include "stylecore/testsource.h"
#include "tabcontrol.h"
#include "wastebin.h"

inline std::unique_ptr<TfrmCustomStyle> OpenEditor()
{
  auto editor = std::make_unique<TfrmCustomStyle>(frmMain, frmMain->EditorHost());
  editor->show();
  if (!QTest::qWaitForWindowExposed(editor.get()))
    return nullptr;
  return editor;
}

// Presses the mouse on the handle's point, moves it to the point to in the
// handle's parent's coordinates and releases it there.
inline void DragHandle(QWidget* handle, QPoint to)
{
  QWidget* parent = handle->parentWidget();
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
  const QPoint local = to - handle->pos();
  const QPointF global = parent->mapToGlobal(QPointF(to));
  QMouseEvent move(QEvent::MouseMove, QPointF(local), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &release);
}

// Drags object inside the program onto target, as a layer image's own drag
// does; returns whether the target accepted. With drop, drops it there.
inline bool DragObject(QWidget* target, QObject* object, bool drop)
{
  return OfferDrag(target, TpvSceneDragData(object), drop);
}
