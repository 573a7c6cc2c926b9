#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file FileName with Content, all or nothing: the bytes go to a
// temporary file in the same folder, which is renamed over FileName only once
// it is complete. A symbolic link stays and its target is replaced. A new file
// gets the mode 0666 less the umask; a replaced file keeps its mode and owner,
// and its new content is flushed to disk before the rename, so that a crash
// leaves either the old content or the new. Raises EFCreateError(FileName)
// when the file cannot be created (a missing or read-only folder, a folder or
// a read-only file of that name; nothing is made or changed) and
// EWriteError(FileName) when the bytes cannot be written (the previous file
// stays as it was).
void ReplaceFile(const QString& FileName, const QByteArray& Content);

// ReplaceFile for callers that go on after a failure: whether it succeeded.
bool TryReplaceFile(const QString& FileName, const QByteArray& Content);
