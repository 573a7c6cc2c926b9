#include "replacefile.h"

#include "fileerrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

constexpr int kMaxLinkDepth = 40;
constexpr int kNameAttempts = 100;
// Temporary names: this prefix and a random number in base 36, at most 11
// bytes in all, so that any name the folder takes can be replaced.
constexpr char kTemporaryPrefix[] = ".fw";

// The file a path finally names, following symbolic links.
QString FinalTarget(const QString& path)
{
  QFileInfo info(path);
  for (int depth = 0; depth < kMaxLinkDepth && info.isSymLink(); ++depth)
    info.setFile(info.symLinkTarget());
  return info.filePath();
}

QByteArray temporaryName()
{
  return kTemporaryPrefix + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// Whether renameat2 failed for want of the flag asked (a file system without
// it: EINVAL) or of the call itself (an older kernel, or a sandbox that
// refuses it: ENOSYS); the caller then does without.
bool renameFlagUnsupported(int error)
{
  return error == EINVAL || error == ENOSYS;
}

// One entry of a folder, never a path.
bool isPlainName(const QByteArray& name)
{
  return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

// Whether the entry name of folder is, not following links, the regular
// file expected; its status goes to status when given.
bool holdsFile(int folder, const QByteArray& name, const TFileIdentity& expected, struct stat* status = nullptr)
{
  struct stat entry {};
  if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode) ||
      FileIdentityOf(entry) != expected)
    return false;
  if (status)
    *status = entry;
  return true;
}

// Flushes the folder's entries, so that a rename or removal survives a crash.
// Best effort: a folder that may be written but not read cannot be flushed,
// and the change is made all the same.
void syncFolder(int folder)
{
  const int handle = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0)
    return;
  ::fsync(handle);
  ::close(handle);
}

// A new file in a folder, created there and never through a link. Its name
// is removed again when the file goes, unless the file was given a name of
// the caller's, and only while the name still holds this very file.
class TemporaryFile {
public:
  explicit TemporaryFile(int folder) : FFolder(folder)
  {
    for (int attempt = 0; attempt < kNameAttempts && FHandle < 0; ++attempt) {
      FName = temporaryName();
      FHandle = ::openat(FFolder, FName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (FHandle < 0 && errno != EEXIST)
        break;
    }
  }
  ~TemporaryFile()
  {
    if (FHandle < 0)
      return;
    if (!FPlaced && holdsFile(FFolder, FName, Identity()))
      ::unlinkat(FFolder, FName.constData(), 0);
    ::close(FHandle);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return FHandle >= 0; }
  int Handle() const { return FHandle; }
  const QByteArray& Name() const { return FName; }

  // The bytes, complete and on disk.
  bool Write(const QByteArray& content) const
  {
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
      const ssize_t written = ::write(FHandle, data, size_t(left));
      if (written < 0 && errno == EINTR)
        continue;
      if (written <= 0)
        return false;
      data += written;
      left -= written;
    }
    return ::fsync(FHandle) == 0;
  }

  TFileIdentity Identity() const
  {
    struct stat status {};
    return ::fstat(FHandle, &status) == 0 ? FileIdentityOf(status) : TFileIdentity();
  }

  // The rename replaces whatever is at name by then, a link itself rather
  // than its target: nothing is ever written through a link.
  bool RenameOver(const QByteArray& name)
  {
    FPlaced = ::renameat(FFolder, FName.constData(), FFolder, name.constData()) == 0;
    return FPlaced;
  }

  // Gives the file the name only while nothing has it; errno is EEXIST when
  // something does.
  bool RenameToFree(const QByteArray& name)
  {
    if (::renameat2(FFolder, FName.constData(), FFolder, name.constData(), RENAME_NOREPLACE) == 0)
      return FPlaced = true;
    if (!renameFlagUnsupported(errno))
      return false;
    // No rename without replacing here: a new link to the file never
    // replaces either.
    if (::linkat(FFolder, FName.constData(), FFolder, name.constData(), 0) != 0)
      return false;
    ::unlinkat(FFolder, FName.constData(), 0);
    return FPlaced = true;
  }

  // Swaps the file with the entry name, which must turn out to have been the
  // file expected; anything else is swapped back. The file swapped out is
  // removed.
  bool SwapWith(const QByteArray& name, const TFileIdentity& expected)
  {
    if (::renameat2(FFolder, FName.constData(), FFolder, name.constData(), RENAME_EXCHANGE) != 0)
      return renameFlagUnsupported(errno) && RenameOver(name);  // no exchange here: name was checked just before
    if (!holdsFile(FFolder, FName, expected)) {
      ::renameat2(FFolder, FName.constData(), FFolder, name.constData(), RENAME_EXCHANGE);
      return false;
    }
    ::unlinkat(FFolder, FName.constData(), 0);
    return FPlaced = true;
  }

private:
  int FFolder;
  QByteArray FName;
  int FHandle = -1;
  bool FPlaced = false;
};

// A new temporary file of folder holding content, for a replacement of
// previous when given: its mode and, where allowed, its owner.
void writeTemporary(TemporaryFile& file, const QByteArray& content, const struct stat* previous,
                    const QString& shownName)
{
  if (!file.IsOpen())
    throw EFCreateError(shownName);
  if (previous) {
    // Best effort: only root may give a file away.
    [[maybe_unused]] const int owned = ::fchown(file.Handle(), previous->st_uid, previous->st_gid);
    ::fchmod(file.Handle(), previous->st_mode & 07777);
  }
  if (!file.Write(content))
    throw EWriteError(shownName);
}

// Replaces or creates the entry name of folder, which must be missing or a
// regular file this process may write; a link there is not followed. The
// errors name shownName.
void ReplaceInFolder(int folder, const QByteArray& name, const QByteArray& content, const QString& shownName)
{
  if (!isPlainName(name))
    throw EFCreateError(shownName);
  struct stat previous {};
  const bool replacing = ::fstatat(folder, name.constData(), &previous, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replacing && errno != ENOENT)
    throw EFCreateError(shownName);  // a name too long, a folder that cannot be searched
  if (replacing && (!S_ISREG(previous.st_mode) || ::faccessat(folder, name.constData(), W_OK, 0) != 0))
    throw EFCreateError(shownName);

  TemporaryFile file(folder);  // 0666 less the umask
  writeTemporary(file, content, replacing ? &previous : nullptr, shownName);
  if (!file.RenameOver(name))
    throw EWriteError(shownName);
  syncFolder(folder);
}

template <class Replace>
bool Succeeds(Replace replace)
{
  try {
    replace();
    return true;
  } catch (const EFileError&) {
    return false;
  }
}

}  // namespace

void ReplaceFile(const QString& FileName, const QByteArray& Content)
{
  if (FileName.isEmpty())
    throw EFCreateError(FileName);
  const QFileInfo target(FinalTarget(FileName));
  const TFolderHandle folder(target.path());
  if (!folder.IsOpen())
    throw EFCreateError(FileName);
  ReplaceInFolder(folder.Handle(), QFile::encodeName(target.fileName()), Content, FileName);
}

bool TryReplaceFile(const QString& FileName, const QByteArray& Content)
{
  return Succeeds([&] { ReplaceFile(FileName, Content); });
}

TFolderHandle::TFolderHandle(const QString& Path)
{
  if (!Path.isEmpty())
    FHandle = ::open(QFile::encodeName(Path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

TFolderHandle TFolderHandle::Adopt(int Handle)
{
  TFolderHandle folder;
  folder.FHandle = Handle;
  return folder;
}

TFolderHandle::~TFolderHandle()
{
  if (FHandle >= 0)
    ::close(FHandle);
}

TFolderHandle::TFolderHandle(TFolderHandle&& Other) noexcept : FHandle(std::exchange(Other.FHandle, -1)) {}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& Other) noexcept
{
  if (this != &Other) {
    if (FHandle >= 0)
      ::close(FHandle);
    FHandle = std::exchange(Other.FHandle, -1);
  }
  return *this;
}

bool TryReplaceFileIn(const TFolderHandle& Folder, const QByteArray& Name, const QByteArray& Content)
{
  return Folder.IsOpen() && Succeeds([&] { ReplaceInFolder(Folder.Handle(), Name, Content, QFile::decodeName(Name)); });
}

TNewFile CreateNumberedFileIn(const TFolderHandle& Folder, const std::function<QByteArray(int)>& NameFor,
                              const QByteArray& Content, const QString& ShownName)
{
  if (!Folder.IsOpen())
    throw EFCreateError(ShownName);
  TemporaryFile file(Folder.Handle());
  writeTemporary(file, Content, nullptr, ShownName);
  for (int n = 1; n < INT_MAX; ++n) {
    const QByteArray name = NameFor(n);
    if (!isPlainName(name))
      break;
    if (file.RenameToFree(name)) {
      syncFolder(Folder.Handle());
      return {name, file.Identity()};
    }
    if (errno != EEXIST)
      break;
  }
  throw EFCreateError(ShownName);
}

TFileIdentity ReplaceSameFileIn(const TFolderHandle& Folder, const QByteArray& Name, const TFileIdentity& Expected,
                                const QByteArray& Content, const QString& ShownName)
{
  struct stat previous {};
  if (!Folder.IsOpen() || !isPlainName(Name) || !holdsFile(Folder.Handle(), Name, Expected, &previous) ||
      ::faccessat(Folder.Handle(), Name.constData(), W_OK, 0) != 0)
    throw EFCreateError(ShownName);
  TemporaryFile file(Folder.Handle());
  writeTemporary(file, Content, &previous, ShownName);
  if (!file.SwapWith(Name, Expected))
    throw EFCreateError(ShownName);
  syncFolder(Folder.Handle());
  return file.Identity();
}

bool RemoveSameFileIn(const TFolderHandle& Folder, const QByteArray& Name, const TFileIdentity& Expected)
{
  if (!Folder.IsOpen() || !isPlainName(Name) || !holdsFile(Folder.Handle(), Name, Expected))
    return false;
  const int folder = Folder.Handle();
  QByteArray aside;
  for (int attempt = 0;; ++attempt) {
    if (attempt == kNameAttempts)
      return false;
    aside = temporaryName();
    if (::renameat2(folder, Name.constData(), folder, aside.constData(), RENAME_NOREPLACE) == 0)
      break;
    if (renameFlagUnsupported(errno)) {  // no such rename here: Name was checked just before
      const bool removed = ::unlinkat(folder, Name.constData(), 0) == 0;
      syncFolder(folder);
      return removed;
    }
    if (errno != EEXIST)
      return false;
  }
  if (!holdsFile(folder, aside, Expected) || ::unlinkat(folder, aside.constData(), 0) != 0) {
    ::renameat2(folder, aside.constData(), folder, Name.constData(), RENAME_NOREPLACE);
    return false;
  }
  syncFolder(folder);
  return true;
}
