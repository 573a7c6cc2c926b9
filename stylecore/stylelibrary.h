#pragma once

#include <QString>

#include <exception>
#include <future>
#include <thread>

#include "stylefolder.h"
#include "tpvstyleitem.h"

// Appends the styles of stylesFolder to list: first every built-in style file
// (a regular file whose name ends in ".qfsp" and does not begin with
// "custom_"), then every user style file ("custom_*.qfsp"), then, when
// userStyles is another folder, the user style files of that one (not when
// it is missing or reached through a link), each pass in name
// order (by character code, runs of digits by value), both tests
// case-sensitive. Names are bytes: one that is not valid UTF-8 is read too,
// and shown as QFile::decodeName gives it. Each style read from a user style
// file is marked as one (MarkUserStyle) with the file read. Directories and
// other entries are skipped; a missing folder adds nothing. Files are read
// one after another on the caller's thread and the styles are appended in
// scan order at once, their shape set; their child images (the layers, then
// the "result" thumbnail image, there but not composed: AddThumbnailImage)
// are made later, in scan order, by worker threads (one for each core but
// the caller's) that start the first time a style is used before any
// thread has begun its images; the caller makes the oldest itself while
// more than 64 MB of encoded layers wait. The first
// use of a style's child images, on the thread that uses the list, takes
// them: it makes them itself when no worker has begun them, or waits for
// the worker. When they cannot be made (out of memory), that first use
// raises the failure and the style keeps its encoded layers: it has no
// child images until TpvStyleItem::MakeChildren makes them once more. The
// caller composes each thumbnail from its picture before it is shown. A file that cannot be opened, or whose reading
// fails, raises EFOpenError with its path and stops the scan; the styles of
// the files before it stay in the list.
void LoadStyles(TStyleList& list, const QString& stylesFolder, const TStyleFolder& userStyles = {});

// LoadStyles into a list of its own, on a thread of its own from the moment
// it is made, so that the files are read while the caller does other work;
// the thread then makes the styles' child images, first style first, until
// none is left or the scan goes.
class TStyleScan {
public:
  explicit TStyleScan(const QString& stylesFolder, const TStyleFolder& userStyles = {});
  // Waits for the files to be read, appends their styles to list, then
  // raises the scan's failure as LoadStyles does. Once only.
  void TakeInto(TStyleList& list);

private:
  struct Result {
    TStyleList Styles;
    std::exception_ptr Failure;
  };
  std::promise<Result> FPromise;
  std::future<Result> FResult;
  std::jthread FThread;  // last member: joined first
};

// Marks item as a user style read from, or just written to, the file
// fileName of folder: TagText UserStyleTag, BindingName the file's path, and
// the folder, the file's name bytes and its identity.
void MarkUserStyle(TpvStyleItem& item, const TStyleFolder& folder, const QByteArray& fileName,
                   const TFileIdentity& identity);
