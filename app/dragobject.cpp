/*
 * Builds a drag object from a drop event: the event's source and the local file paths among its
 * URLs, skipping URLs that are not local files.
 */
#include "dragobject.h"

#include <QMimeData>
#include <QUrl>

TpvDragObject DragObjectOf(const QDropEvent& event)
{
  TpvDragObject data;
  data.Source = event.source();
  if (const QMimeData* mime = event.mimeData(); mime && mime->hasUrls()) {
    for (const QUrl& url : mime->urls()) {
      if (url.isLocalFile())
        data.Files.append(url.toLocalFile());
    }
  }
  return data;
}
