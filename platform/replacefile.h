#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file FileName with Content, all or nothing: the bytes go to a
// temporary file of a short name of its own in the same folder, which is
// renamed over FileName only once it is complete, so every name the folder
// takes works. A symbolic link the caller names is followed (the user aimed
// at it): the file it finally leads to is replaced and the link stays. A new
// file gets the mode 0666 less the umask; a replaced file keeps its mode and
// owner, and its new content is flushed to disk before the rename, so that a
// crash leaves either the old content or the new. Raises
// EFCreateError(FileName) when the file cannot be created (a missing or
// read-only folder, a read-only file of that name, a name the folder does not
// take, or anything but a regular file at the name: a folder, FIFO, device or
// socket; nothing is made or changed) and EWriteError(FileName) when the bytes
// cannot be written (the previous file stays as it was).
void ReplaceFile(const QString& FileName, const QByteArray& Content);

// ReplaceFile for callers that go on after a failure: whether it succeeded.
bool TryReplaceFile(const QString& FileName, const QByteArray& Content);

// A folder held open, so that the files the program makes in it are reached
// by name within this folder and never through a link. A link at the folder's
// own path is followed: the caller chose the folder.
class TFolderHandle {
public:
  explicit TFolderHandle(const QString& Path);
  ~TFolderHandle();
  TFolderHandle(const TFolderHandle&) = delete;
  TFolderHandle& operator=(const TFolderHandle&) = delete;

  // Whether Path was a folder that could be opened.
  bool IsOpen() const { return FHandle >= 0; }
  // The descriptor, for the *at() calls; -1 when not open.
  int Handle() const { return FHandle; }

private:
  int FHandle = -1;
};

// Replaces or creates the file Name (one path component) inside Folder as
// ReplaceFile does, but follows no link: a link at Name, or anything else
// that is not a regular file, is left alone and nothing is written. Whether
// the file was written.
bool TryReplaceFileIn(const TFolderHandle& Folder, const QByteArray& Name, const QByteArray& Content);
