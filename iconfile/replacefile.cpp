#include "replacefile.h"

#include "fileerrors.h"

#include <QSaveFile>

void ReplaceFile(const QString& FileName, const QByteArray& Content)
{
  // QSaveFile writes to a temporary file beside the target and renames it on
  // commit(); until then the target is untouched, and destroying an
  // uncommitted QSaveFile removes the temporary file.
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EFCreateError(FileName);
  if (file.write(Content) != Content.size() || !file.commit())
    throw EWriteError(FileName);
}
