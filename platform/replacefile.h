#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "fileidentity.h"

// Replaces the file FileName with Content, all or nothing: the bytes go to a
// temporary file of a short name of its own in the same folder, which is
// renamed over FileName only once it is complete and on disk, and the folder
// is flushed after the rename, so that a crash leaves either the old content
// or the new, for a new file as for a replaced one. Every name the folder
// takes works. A symbolic link the caller names is followed (the user aimed
// at it): the file it finally leads to is replaced and the link stays. A new
// file gets the mode 0666 less the umask; a replaced file keeps its mode and
// owner. Raises EFCreateError(FileName) when the file cannot be created (a
// missing or read-only folder, a read-only file of that name, a name the
// folder does not take, or anything but a regular file at the name: a
// folder, FIFO, device or socket; nothing is made or changed) and
// EWriteError(FileName) when the bytes cannot be written (the previous file
// stays as it was).
void ReplaceFile(const QString& FileName, const QByteArray& Content);

// ReplaceFile for callers that go on after a failure: whether it succeeded.
bool TryReplaceFile(const QString& FileName, const QByteArray& Content);

// A folder held open, so that the files the program makes in it are reached
// by name within this folder and never through a link. A link at the folder's
// own path is followed: the caller chose the folder.
class TFolderHandle {
public:
  explicit TFolderHandle(const QString& Path);
  // Takes over Handle, a folder's descriptor opened by the caller (or -1).
  static TFolderHandle Adopt(int Handle);
  ~TFolderHandle();
  TFolderHandle(TFolderHandle&& Other) noexcept;
  TFolderHandle& operator=(TFolderHandle&& Other) noexcept;

  // Whether Path was a folder that could be opened.
  bool IsOpen() const { return FHandle >= 0; }
  // The descriptor, for the *at() calls; -1 when not open.
  int Handle() const { return FHandle; }

private:
  TFolderHandle() = default;

  int FHandle = -1;
};

// Replaces or creates the file Name (one path component) inside Folder as
// ReplaceFile does, but follows no link: a link at Name, or anything else
// that is not a regular file, is left alone and nothing is written. Whether
// the file was written.
bool TryReplaceFileIn(const TFolderHandle& Folder, const QByteArray& Name, const QByteArray& Content);

// A file just made, by its name in its folder.
struct TNewFile {
  QByteArray Name;
  TFileIdentity Identity;
};

// Writes Content, complete and on disk, as a new file of Folder under the
// first of NameFor(1), NameFor(2), ... that nothing has at the moment the
// file takes it: nothing is ever replaced, so writers that run at once, in
// this process or others, each get a name of their own. Raises
// EFCreateError(ShownName) when the folder cannot be opened or the file not
// be made, EWriteError(ShownName) when the bytes cannot be written; nothing
// is left behind then.
TNewFile CreateNumberedFileIn(const TFolderHandle& Folder, const std::function<QByteArray(int)>& NameFor,
                              const QByteArray& Content, const QString& ShownName);

// Replaces the file Name of Folder with Content as TryReplaceFileIn does, but
// only while Name still holds the regular file Expected, not following links;
// what it held is checked once more as it is swapped out, and put back when
// it was not that file. Returns the identity of the new file. Raises
// EFCreateError(ShownName) when Name holds anything else (a changed or
// another file, a link, a FIFO, a folder, nothing) or is read-only, and
// EWriteError(ShownName) when the bytes cannot be written; Name is left as
// it was then.
TFileIdentity ReplaceSameFileIn(const TFolderHandle& Folder, const QByteArray& Name, const TFileIdentity& Expected,
                                const QByteArray& Content, const QString& ShownName);

// Removes the file Name of Folder only while it is the regular file Expected,
// not following links: it is first moved aside to a name of its own, checked
// there, and put back when it was not that file. Whether it was removed.
bool RemoveSameFileIn(const TFolderHandle& Folder, const QByteArray& Name, const TFileIdentity& Expected);
