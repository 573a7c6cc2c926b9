#pragma once

#include <QDropEvent>
#include <QMetaType>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QStringList>

// What a drag carries: the dragged object when it comes from inside the
// program (none for files), and the local paths of dragged files (empty for
// an object).
struct TpvDragObject {
  QObject* Source = nullptr;
  QStringList Files;
};
Q_DECLARE_METATYPE(TpvDragObject)

// The drag data of an object dragged inside the program: it names the object
// itself, so a drop target in the same program finds it whoever runs the drag.
class TpvSceneDragData : public QMimeData {
  Q_OBJECT
public:
  explicit TpvSceneDragData(QObject* object);
  QObject* Object() const { return FObject; }

private:
  QPointer<QObject> FObject;
};

// The dragged object is the one named by TpvSceneDragData, else the drag's
// source in this program, if any.
TpvDragObject DragObjectOf(const QDropEvent& event);

// Drag and drop as the controls' owner sees it: a drop target is asked first
// (drag-over with an accept flag); only a target that accepted gets the drop,
// and a disabled target takes none. Widget emits
//   DragOver(QObject* Sender, const TpvDragObject& Data, QPointF Point, bool& Accept)
//   DragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point)
// Returns whether the event was a drag event.
template <class Widget>
bool ForwardDragEvent(Widget* target, QEvent* event)
{
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    auto* drag = static_cast<QDropEvent*>(event);
    bool accept = false;
    if (target->isEnabled())
      emit target->DragOver(target, DragObjectOf(*drag), drag->position(), accept);
    if (accept)
      drag->acceptProposedAction();
    else
      drag->ignore();
    return true;
  }
  case QEvent::Drop: {
    auto* drop = static_cast<QDropEvent*>(event);
    if (!target->isEnabled()) {
      drop->ignore();
      return true;
    }
    bool accept = false;  // asked again at the drop point: only an accepting target gets it
    const TpvDragObject data = DragObjectOf(*drop);
    emit target->DragOver(target, data, drop->position(), accept);
    if (!accept) {
      drop->ignore();
      return true;
    }
    drop->acceptProposedAction();
    emit target->DragDrop(target, data, drop->position());
    return true;
  }
  default: return false;
  }
}
