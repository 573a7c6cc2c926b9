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

// The file a path finally names, following symbolic links.
QString FinalTarget(const QString& path)
{
  QFileInfo info(path);
  for (int depth = 0; depth < kMaxLinkDepth && info.isSymLink(); ++depth)
    info.setFile(info.symLinkTarget());
  return info.filePath();
}

// A new file beside the target, removed again unless it was renamed.
class TemporaryFile {
public:
  explicit TemporaryFile(const QByteArray& target)
  {
    for (int attempt = 0; attempt < kNameAttempts && FHandle < 0; ++attempt) {
      FPath = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
      FHandle = ::open(FPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
      ::unlink(FPath.constData());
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

  bool CloseAndRename(const QByteArray& target)
  {
    const int handle = FHandle;
    FHandle = -1;
    FRenamed = ::close(handle) == 0 && ::rename(FPath.constData(), target.constData()) == 0;
    return FRenamed;
  }

private:
  QByteArray FPath;
  int FHandle = -1;
  bool FCreated = false;
  bool FRenamed = false;
};

}  // namespace

void ReplaceFile(const QString& FileName, const QByteArray& Content)
{
  if (FileName.isEmpty())
    throw EFCreateError(FileName);
  const QByteArray target = QFile::encodeName(FinalTarget(FileName));
  struct stat previous {};
  const bool replacing = ::stat(target.constData(), &previous) == 0;
  // A folder, or a file this process may not write, is not replaced.
  if (replacing && (S_ISDIR(previous.st_mode) || ::access(target.constData(), W_OK) != 0))
    throw EFCreateError(FileName);

  TemporaryFile file(target);  // 0666 less the umask
  if (!file.IsOpen())
    throw EFCreateError(FileName);
  if (replacing) {
    // Best effort: only root may give a file away.
    [[maybe_unused]] const int owned = ::fchown(file.Handle(), previous.st_uid, previous.st_gid);
    ::fchmod(file.Handle(), previous.st_mode & 07777);
  }
  // A new file has nothing to lose; a replaced one only goes once the new
  // content is on disk.
  if (!file.WriteAll(Content) || (replacing && ::fdatasync(file.Handle()) != 0) ||
      !file.CloseAndRename(target))
    throw EWriteError(FileName);
}

bool TryReplaceFile(const QString& FileName, const QByteArray& Content)
{
  try {
    ReplaceFile(FileName, Content);
    return true;
  } catch (const EFileError&) {
    return false;
  }
}
