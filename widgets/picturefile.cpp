/*
 * Tests whether dropped paths name a picture: the first path must exist and its lower-cased
 * extension must be among TpvBitmap's readable file types.
 */
#include "picturefile.h"

#include <QFileInfo>

#include "tpvbitmap.h"

QString LowerCaseExtension(const QString& Path)
{
  const qsizetype dot = Path.lastIndexOf(u'.');
  if (dot < 0)
    return {};
  QString extension = Path.mid(dot);
  // A separator after the dot means the dot lies in a directory name, so "a.b/c" has no extension.
  if (extension.contains(u'/') || extension.contains(u'\\'))
    return {};
  for (QChar& c : extension) {
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + ('a' - 'A'));
  }
  return extension;
}

bool IsPictureFileDrag(const QStringList& Paths)
{
  if (Paths.isEmpty())
    return false;
  const QString& first = Paths.first();
  // Any kind of entry will do; a dangling link is not accessible.
  if (first.isEmpty() || !QFileInfo::exists(first))
    return false;
  const QString extension = LowerCaseExtension(first);
  return !extension.isEmpty() && TpvBitmap::GetFileTypes().contains(extension);
}
