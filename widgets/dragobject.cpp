#include "dragobject.h"

#include <QMimeData>
#include <QUrl>

// A format of its own, so that no other drop target takes it for something.
TpvSceneDragData::TpvSceneDragData(QObject* object) : FObject(object)
{
  setData(QStringLiteral("application/x-foldwright-scene-object"), QByteArray());
}

TpvDragObject DragObjectOf(const QDropEvent& event)
{
  TpvDragObject data;
  const auto* scene = qobject_cast<const TpvSceneDragData*>(event.mimeData());
  data.Source = scene ? scene->Object() : event.source();
  if (const QMimeData* mime = event.mimeData(); mime && mime->hasUrls()) {
    for (const QUrl& url : mime->urls()) {
      if (url.isLocalFile())
        data.Files.append(url.toLocalFile());
    }
  }
  return data;
}
