#include "stylelibrary.h"

#include "fileerrors.h"
#include "stylefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "allocationlimit.h"

namespace {

const QString kStyleSuffix = QStringLiteral(".qfsp");
const QString kUserPrefix = QStringLiteral("custom_");

// "*.qfsp", matched against the whole name, case-sensitively.
bool isStyleName(const QString& name)
{
  return name.endsWith(kStyleSuffix, Qt::CaseSensitive);
}

// "custom_*.qfsp": the prefix and the suffix must not overlap.
bool isUserStyleName(const QString& name)
{
  return name.size() >= kUserPrefix.size() + kStyleSuffix.size() && name.startsWith(kUserPrefix, Qt::CaseSensitive) &&
         isStyleName(name);
}

bool isAsciiDigit(QChar c)
{
  return c >= u'0' && c <= u'9';
}

// A key that orders names by character code, with runs of digits compared
// by value (custom_2 before custom_10): each run becomes its length without
// leading zeros, in four digits, followed by its digits.
QString nameOrderKey(const QString& name)
{
  QString key;
  for (qsizetype i = 0; i < name.size();) {
    if (!isAsciiDigit(name[i])) {
      key += name[i++];
      continue;
    }
    qsizetype end = i;
    while (end < name.size() && isAsciiDigit(name[end]))
      ++end;
    while (i + 1 < end && name[i] == u'0')
      ++i;
    key += QStringLiteral("%1").arg(end - i, 4, 10, QChar(u'0')) + name.mid(i, end - i);
    i = end;
  }
  return key;
}

// One style file of the folder: its name as the file system holds it (any
// bytes) and as text.
struct StyleFileName {
  QByteArray Native;
  QString Name;
};

// The names of the folder's regular files (links followed) that pass the
// test, in name order. Names are read as bytes, so a name that is not valid
// UTF-8 is listed too. Directories, and entries such as pipes that could
// block a read, are skipped.
std::vector<StyleFileName> styleFiles(const QByteArray& folder, bool (*wanted)(const QString&))
{
  std::vector<std::pair<QString, StyleFileName>> keyed;
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.constData()), ::closedir);
  if (!directory)
    return {};
  while (const dirent* entry = ::readdir(directory.get())) {
    StyleFileName name{QByteArray(entry->d_name), QFile::decodeName(entry->d_name)};
    struct stat status;
    if (!wanted(name.Name) || ::stat((folder + '/' + name.Native).constData(), &status) != 0 ||
        !S_ISREG(status.st_mode))
      continue;
    keyed.emplace_back(nameOrderKey(name.Name), std::move(name));
  }
  // Names that differ only in bytes that are not UTF-8 are ordered by those.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first, a.second.Native) < std::tie(b.first, b.second.Native);
  });
  std::vector<StyleFileName> names;
  for (auto& entry : keyed)
    names.push_back(std::move(entry.second));
  return names;
}

// Opens the regular file by its bytes for reading and gives its identity;
// raises EFOpenError with path when it cannot be opened, or is no longer a
// regular file (a pipe put in its place is not waited on).
TFileIdentity openStyleFile(QFile& file, const QByteArray& native, const QString& path)
{
  const int handle = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0)
    throw EFOpenError(path);
  struct stat status;
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) ||
      !file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(handle);
    throw EFOpenError(path);
  }
  return FileIdentityOf(status);
}

using MakeItemTask = std::packaged_task<std::unique_ptr<TpvStyleItem>()>;

// Threads of their own that run the tasks handed to them, oldest first; a
// thread is started for each task until there is one for each core. Tasks
// pass through a mutex and results through their futures: hand-offs that
// ThreadSanitizer sees. Going away drops the tasks not yet begun (their
// futures then hold broken promises) and joins the threads.
class DecodeWorkers {
public:
  DecodeWorkers() = default;
  ~DecodeWorkers()
  {
    {
      const std::lock_guard lock(FMutex);
      FStopping = true;
    }
    FWake.notify_all();
  }
  DecodeWorkers(const DecodeWorkers&) = delete;
  DecodeWorkers& operator=(const DecodeWorkers&) = delete;

  static size_t ThreadLimit() { return size_t(std::max(QThread::idealThreadCount(), 1)); }

  void Start(MakeItemTask task)
  {
    {
      const std::lock_guard lock(FMutex);
      FTasks.push_back(std::move(task));
    }
    FWake.notify_one();
    if (FThreads.size() >= ThreadLimit())
      return;
    try {
      FThreads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      if (FThreads.empty())
        runNext();  // no thread to be had: the caller decodes
    }
  }

private:
  // Runs the oldest task; false once the workers stop.
  bool runNext(bool wait = false)
  {
    MakeItemTask task;
    {
      std::unique_lock lock(FMutex);
      if (wait)
        FWake.wait(lock, [this] { return FStopping || !FTasks.empty(); });
      if (FStopping || FTasks.empty())
        return false;
      task = std::move(FTasks.front());
      FTasks.pop_front();
    }
    task();
    return true;
  }

  void work()
  {
    while (runNext(true)) {
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<MakeItemTask> FTasks;     // guarded by FMutex
  bool FStopping = false;              // guarded by FMutex
  std::vector<std::jthread> FThreads;  // last member: joined first
};

// The styles of files read, made by the decode workers and appended to the
// list in the order of the scan, each with its thumbnail image not yet
// composed.
class StyleQueue {
public:
  StyleQueue(TStyleList& list, const QString& folder) : FList(list), FFolder(folder)
  {
    // The codec's cap is set for Qt's readers once, before they run in parallel.
    allocationlimit::ApplyToQt();
  }

  // The file a user style was read from.
  struct UserFile {
    QByteArray Name;
    TFileIdentity Identity;
  };

  // Queues the style of content; a user style is marked with its file.
  void Add(TStyleFileContent content, std::optional<UserFile> user)
  {
    MakeItemTask make([content = std::move(content)] { return MakeStyleItem(content); });
    FPending.push_back({make.get_future(), std::move(user)});
    FWorkers.Start(std::move(make));
    while (FPending.size() > maxPending() ||
           (!FPending.empty() && FPending.front().Item.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
      appendFirst();
  }

  // Appends every queued style.
  void Finish()
  {
    while (!FPending.empty())
      appendFirst();
  }

private:
  struct Pending {
    std::future<std::unique_ptr<TpvStyleItem>> Item;
    std::optional<UserFile> User;  // none for a built-in style
  };

  // Enough to keep every worker busy; bounds the memory of styles in flight.
  static size_t maxPending() { return DecodeWorkers::ThreadLimit() * 4; }

  void appendFirst()
  {
    Pending pending = std::move(FPending.front());
    FPending.pop_front();
    std::unique_ptr<TpvStyleItem> item = pending.Item.get();
    AddThumbnailImage(*item);
    if (pending.User)
      MarkUserStyle(*item, FFolder, pending.User->Name, pending.User->Identity);
    FList.push_back(std::move(item));
  }

  TStyleList& FList;
  QString FFolder;
  std::deque<Pending> FPending;
  DecodeWorkers FWorkers;  // joined before the pending futures go
};

// Reads every file in turn and queues its style. A file that cannot be opened
// or read stops the scan: the styles of the files before it are appended, and
// its failure is raised.
void loadStyleFiles(StyleQueue& queue, const QString& folder, const QByteArray& nativeFolder,
                    const std::vector<StyleFileName>& names, bool user)
{
  for (const StyleFileName& name : names) {
    const QString path = QDir(folder).filePath(name.Name);
    QFile file;
    const TFileIdentity identity = openStyleFile(file, nativeFolder + '/' + name.Native, path);
    if (std::optional<TStyleFileContent> content = ReadStyleFileContent(file, path))
      queue.Add(std::move(*content),
                user ? std::optional<StyleQueue::UserFile>({name.Native, identity}) : std::nullopt);
  }
}

}  // namespace

QString StylesFolder()
{
  return QCoreApplication::applicationDirPath() + QStringLiteral("/styles");
}

void LoadStyles(TStyleList& list, const QString& stylesFolder)
{
  const QByteArray nativeFolder = QFile::encodeName(stylesFolder);
  const auto builtIn = [](const QString& name) {
    return isStyleName(name) && !name.startsWith(kUserPrefix, Qt::CaseSensitive);
  };
  StyleQueue queue(list, stylesFolder);
  try {
    loadStyleFiles(queue, stylesFolder, nativeFolder, styleFiles(nativeFolder, builtIn), false);
    loadStyleFiles(queue, stylesFolder, nativeFolder, styleFiles(nativeFolder, isUserStyleName), true);
  } catch (...) {
    queue.Finish();
    throw;
  }
  queue.Finish();
}

void MarkUserStyle(TpvStyleItem& item, const QString& stylesFolder, const QByteArray& fileName,
                   const TFileIdentity& identity)
{
  item.TagText = UserStyleTag;
  item.BindingName = QDir(stylesFolder).filePath(QFile::decodeName(fileName));
  item.FileName = fileName;
  item.FileIdentity = identity;
}
