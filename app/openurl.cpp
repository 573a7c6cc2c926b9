/*
 * Parses the address strictly and opens only a valid URL.
 */
#include "openurl.h"

#include <QDesktopServices>
#include <QUrl>

void OpenURL(const QString& address)
{
  const QUrl url(address, QUrl::StrictMode);
  if (url.isValid())
    QDesktopServices::openUrl(url);
}
