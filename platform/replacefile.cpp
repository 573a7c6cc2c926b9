#include "replacefile.h"

#include "fileerrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A new file in a folder, created there and never through a link, removed
// again unless it was renamed.
class TemporaryFile {
public:
  explicit TemporaryFile(int folder) : FFolder(folder)
  {
    for (int attempt = 0; attempt < kNameAttempts && FHandle < 0; ++attempt) {
      FName = kTemporaryPrefix + QByteArray::number(QRandomGenerator::global()->generate(), 36);
      FHandle = ::openat(FFolder, FName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (FHandle < 0 && errno != EEXIST)
        break;
    }
    FCreated = FHandle >= 0;
  }
  ~TemporaryFile()
  {
    if (FHandle >= 0)
      ::close(FHandle);
    if (FCreated && !FRenamed)
      ::unlinkat(FFolder, FName.constData(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return FHandle >= 0; }
  int Handle() const { return FHandle; }

  bool WriteAll(const QByteArray& content) const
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
    return true;
  }

  // The rename replaces whatever is at name by then, a link itself rather
  // than its target: nothing is ever written through a link.
  bool CloseAndRename(const QByteArray& name)
  {
    const int handle = FHandle;
    FHandle = -1;
    FRenamed = ::close(handle) == 0 && ::renameat(FFolder, FName.constData(), FFolder, name.constData()) == 0;
    return FRenamed;
  }

private:
  int FFolder;
  QByteArray FName;
  int FHandle = -1;
  bool FCreated = false;
  bool FRenamed = false;
};

// Replaces or creates the entry name of folder, which must be missing or a
// regular file this process may write; a link there is not followed. The
// errors name shownName.
void ReplaceInFolder(int folder, const QByteArray& name, const QByteArray& content, const QString& shownName)
{
  if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
    throw EFCreateError(shownName);
  struct stat previous {};
  const bool replacing = ::fstatat(folder, name.constData(), &previous, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replacing && errno != ENOENT)
    throw EFCreateError(shownName);  // a name too long, a folder that cannot be searched
  if (replacing && (!S_ISREG(previous.st_mode) || ::faccessat(folder, name.constData(), W_OK, 0) != 0))
    throw EFCreateError(shownName);

  TemporaryFile file(folder);  // 0666 less the umask
  if (!file.IsOpen())
    throw EFCreateError(shownName);
  if (replacing) {
    // Best effort: only root may give a file away.
    [[maybe_unused]] const int owned = ::fchown(file.Handle(), previous.st_uid, previous.st_gid);
    ::fchmod(file.Handle(), previous.st_mode & 07777);
  }
  // A new file has nothing to lose; a replaced one only goes once the new
  // content is on disk.
  if (!file.WriteAll(content) || (replacing && ::fdatasync(file.Handle()) != 0) || !file.CloseAndRename(name))
    throw EWriteError(shownName);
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

TFolderHandle::~TFolderHandle()
{
  if (FHandle >= 0)
    ::close(FHandle);
}

bool TryReplaceFileIn(const TFolderHandle& Folder, const QByteArray& Name, const QByteArray& Content)
{
  return Folder.IsOpen() && Succeeds([&] { ReplaceInFolder(Folder.Handle(), Name, Content, QFile::decodeName(Name)); });
}
