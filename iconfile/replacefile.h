#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file FileName with Content, all or nothing: the bytes go to a
// temporary file in the same folder, which is renamed over FileName only once
// it is complete. A new file gets the mode 0666 less the umask; an existing
// file keeps its own mode. Raises EFCreateError(FileName) when the file cannot
// be created (no file is made or changed) and EWriteError(FileName) when the
// bytes cannot be written (the previous file stays as it was).
void ReplaceFile(const QString& FileName, const QByteArray& Content);
