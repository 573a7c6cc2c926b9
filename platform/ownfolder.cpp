/*
 * Makes and opens per-user folders. makePath creates each prefix of a path in turn,
 * UserCanWriteFolder tests an existing folder, and OpenOwnFolder opens Base by path, then opens
 * each name of Below relative to the descriptor before it.
 */
#include "ownfolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kOwnFolderMode = 0700;

// Makes the folder at path and its missing parents, mode 0700 each.
bool makePath(const QByteArray& path)
{
  // The search starts at index 1 so a leading '/' gives no empty prefix: "/a/b" tries "/a", then
  // "/a/b". EEXIST counts as success, even for a non-folder; the later O_DIRECTORY open then
  // fails.
  for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? path : path.left(slash);
    if (::mkdir(part.constData(), kOwnFolderMode) != 0 && errno != EEXIST)
      return false;
    if (slash < 0)
      return true;
  }
}

}  // namespace

bool UserCanWriteFolder(const QString& Path)
{
  struct stat status {};
  const QByteArray native = QFile::encodeName(Path);
  return ::stat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
         ::access(native.constData(), W_OK | X_OK) == 0;
}

TFolderHandle OpenOwnFolder(const QString& Base, const QStringList& Below, bool Create)
{
  const QByteArray base = QFile::encodeName(Base);
  if (base.isEmpty() || (Create && !makePath(base)))
    return TFolderHandle::Adopt(-1);
  // O_PATH needs no read permission; the descriptor serves only as a base for the *at calls.
  TFolderHandle folder = TFolderHandle::Adopt(::open(base.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (const QString& part : Below) {
    if (!folder.IsOpen())
      break;
    const QByteArray name = QFile::encodeName(part);
    if (Create && ::mkdirat(folder.Handle(), name.constData(), kOwnFolderMode) != 0 && errno != EEXIST)
      return TFolderHandle::Adopt(-1);
    // O_NOFOLLOW makes openat fail on a link. Move assignment closes the previous descriptor, and
    // a failed open ends the loop at the IsOpen check.
    folder =
      TFolderHandle::Adopt(::openat(folder.Handle(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return folder;
}
