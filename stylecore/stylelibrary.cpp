#include "stylelibrary.h"

#include "fileerrors.h"
#include "stylefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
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
std::vector<StyleFileName> styleFiles(const TFolderHandle& folder, bool (*wanted)(const QString&))
{
  std::vector<std::pair<QString, StyleFileName>> keyed;
  const int listing = folder.IsOpen() ? ::openat(folder.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(listing >= 0 ? ::fdopendir(listing) : nullptr, ::closedir);
  if (!directory) {
    if (listing >= 0)
      ::close(listing);
    return {};
  }
  while (const dirent* entry = ::readdir(directory.get())) {
    StyleFileName name{QByteArray(entry->d_name), QFile::decodeName(entry->d_name)};
    struct stat status;
    if (!wanted(name.Name) || ::fstatat(folder.Handle(), name.Native.constData(), &status, 0) != 0 ||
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

// Opens the regular file of the folder by its bytes for reading and gives
// its identity; raises EFOpenError with path when it cannot be opened, or is
// no longer a regular file (a pipe put in its place is not waited on).
TFileIdentity openStyleFile(QFile& file, const TFolderHandle& folder, const QByteArray& native, const QString& path)
{
  const int handle = ::openat(folder.Handle(), native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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

// The layers of one style file and its thumbnail image.
TpvStyleItem::ImageList makeChildImages(const TStyleFileContent& content)
{
  TpvStyleItem made;
  AddStyleLayers(made, content);
  AddThumbnailImage(made);
  return made.TakeChildren();
}

// The child images of one style, made by whichever thread comes first: a
// decode worker, or the thread that uses the style. After a failure the
// encoded layers are kept, so that the style can try again.
class LayerJob {
public:
  explicit LayerJob(TStyleFileContent content) : FContent(std::move(content)), FResult(FPromise.get_future()) {}

  // Makes the images unless another thread has begun to.
  void RunOnce()
  {
    if (FClaimed.test_and_set())
      return;
    try {
      TpvStyleItem::ImageList images = makeChildImages(FContent);
      FContent = {};
      FPromise.set_value(std::move(images));
    } catch (...) {
      FPromise.set_exception(std::current_exception());
    }
  }

  // Whether a thread has begun to make the images.
  bool Begun() const { return FClaimed.test(); }

  // The images, made here unless a worker has begun them (then waits for
  // it); after a failure, made here once more. Only on the thread that uses
  // the style.
  TpvStyleItem::ImageList Take()
  {
    if (FTaken)
      return makeChildImages(FContent);
    FTaken = true;
    RunOnce();
    return FResult.get();
  }

private:
  std::atomic_flag FClaimed;
  // Only the thread that claimed the job touches it, until the result is
  // taken; then only the thread that uses the style.
  TStyleFileContent FContent;
  std::promise<TpvStyleItem::ImageList> FPromise;
  std::future<TpvStyleItem::ImageList> FResult;
  bool FTaken = false;  // by the thread that uses the style
};

qint64 encodedBytes(const TStyleFileContent& content)
{
  qint64 bytes = 0;
  for (const TStyleFileContent::Layer& layer : content.Layers)
    bytes += layer.Encoded.size();
  return bytes;
}

// Threads of their own that make the queued jobs, oldest first: one for each
// core but the caller's, from the first time a style is wanted before its
// job has begun.
// Jobs pass through a mutex and results through their futures: hand-offs
// that ThreadSanitizer sees. The queue holds the jobs weakly: the job of a
// style that has gone is never run. The threads stop when the application
// object goes (or at exit without one), dropping the jobs not yet begun.
class DecodeWorkers {
public:
  static DecodeWorkers& Instance()
  {
    static DecodeWorkers workers;
    return workers;
  }
  DecodeWorkers(const DecodeWorkers&) = delete;
  DecodeWorkers& operator=(const DecodeWorkers&) = delete;

  void Queue(const std::shared_ptr<LayerJob>& job, qint64 bytes)
  {
    {
      const std::lock_guard lock(FMutex);
      if (FStopping)
        return;  // the style makes its layers when it is used
      FJobs.push_back({job, bytes});
      FQueuedBytes += bytes;
    }
    FWake.notify_one();
    const std::lock_guard lock(FThreadsMutex);
    if (FBegun)
      startThreads();
  }

  // Starts the threads, once a style is wanted before any thread has begun
  // to make it: until then the thread that builds the window has the cores
  // to itself, and a scan's own thread makes what it needs.
  void Begin()
  {
    const std::lock_guard lock(FThreadsMutex);
    FBegun = true;
    startThreads();
  }

  // Makes the oldest queued jobs on the calling thread while the queue holds
  // more than bytes of encoded layers (-1: until it is empty), unless asked
  // to stop.
  void RunWhileQueued(qint64 bytes, const std::stop_token& stop = {})
  {
    while (!stop.stop_requested())
      if (std::shared_ptr<LayerJob> job = next(false, bytes))
        job->RunOnce();
      else
        return;
  }

  // Drops the jobs not yet begun and joins the threads.
  void Stop()
  {
    {
      const std::lock_guard lock(FMutex);
      FStopping = true;
      FJobs.clear();
      FQueuedBytes = 0;
    }
    FWake.notify_all();
    const std::lock_guard lock(FThreadsMutex);
    FThreads.clear();
  }

private:
  DecodeWorkers()
  {
    qAddPostRoutine([] { Instance().Stop(); });
  }
  ~DecodeWorkers() { Stop(); }

  static size_t threadLimit() { return size_t(std::max(QThread::idealThreadCount() - 1, 1)); }

  void startThreads()  // FThreadsMutex held
  {
    while (FThreads.size() < threadLimit()) {
      try {
        FThreads.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        return;  // no thread to be had: each style makes its layers when it is used
      }
    }
  }

  // The oldest job still wanted while more than above bytes are queued;
  // null when there is none or the workers stop. Waits for one when asked.
  std::shared_ptr<LayerJob> next(bool wait, qint64 above = -1)
  {
    std::unique_lock lock(FMutex);
    for (;;) {
      if (wait)
        FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
      if (FStopping || FJobs.empty() || FQueuedBytes <= above)
        return nullptr;
      Queued queued = std::move(FJobs.front());
      FJobs.pop_front();
      FQueuedBytes -= queued.Bytes;
      if (std::shared_ptr<LayerJob> job = queued.Job.lock())
        return job;
    }
  }

  void work()
  {
    while (std::shared_ptr<LayerJob> job = next(true))
      job->RunOnce();
  }

  struct Queued {
    std::weak_ptr<LayerJob> Job;
    qint64 Bytes = 0;
  };

  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<Queued> FJobs;  // guarded by FMutex
  qint64 FQueuedBytes = 0;   // guarded by FMutex
  bool FStopping = false;    // guarded by FMutex
  std::mutex FThreadsMutex;
  bool FBegun = false;                 // guarded by FThreadsMutex
  std::vector<std::jthread> FThreads;  // guarded by FThreadsMutex
};

// Encoded layers waiting in the queue beyond this are decoded by the scan.
constexpr qint64 kMaxQueuedBytes = qint64(64) << 20;

// Appends the style of content to list, its layers made on the decode
// workers; a user style is marked with its file.
void addStyle(TStyleList& list, const TStyleFolder& folder, TStyleFileContent content,
              const std::optional<std::pair<QByteArray, TFileIdentity>>& user)
{
  std::unique_ptr<TpvStyleItem> item = MakeStyleShape(content);
  if (user)
    MarkUserStyle(*item, folder, user->first, user->second);
  const qint64 bytes = encodedBytes(content);
  auto job = std::make_shared<LayerJob>(std::move(content));
  item->SetChildrenLater([job] {
    if (!job->Begun())  // wanted before anyone got to it: more threads help
      DecodeWorkers::Instance().Begin();
    return job->Take();
  });
  list.push_back(std::move(item));
  DecodeWorkers& workers = DecodeWorkers::Instance();
  workers.Queue(job, bytes);
  workers.RunWhileQueued(kMaxQueuedBytes);
}

// Reads every file in turn and appends its style. A file that cannot be
// opened or read stops the scan and its failure is raised.
void loadStyleFiles(TStyleList& list, const TStyleFolder& folder, const TFolderHandle& handle,
                    const std::vector<StyleFileName>& names, bool user)
{
  for (const StyleFileName& name : names) {
    const QString path = QDir(folder.Path()).filePath(name.Name);
    QFile file;
    const TFileIdentity identity = openStyleFile(file, handle, name.Native, path);
    if (std::optional<TStyleFileContent> content = ReadStyleFileContent(file, path))
      addStyle(list, folder, std::move(*content),
               user ? std::optional(std::pair(name.Native, identity)) : std::nullopt);
  }
}

}  // namespace

void LoadStyles(TStyleList& list, const QString& stylesFolder, const TStyleFolder& userStyles)
{
  const TStyleFolder beside{stylesFolder, {}};
  const TFolderHandle folder = beside.Open();
  const auto builtIn = [](const QString& name) {
    return isStyleName(name) && !name.startsWith(kUserPrefix, Qt::CaseSensitive);
  };
  // The codec's cap is set for Qt's readers once, before they run in parallel.
  allocationlimit::ApplyToQt();
  loadStyleFiles(list, beside, folder, styleFiles(folder, builtIn), false);
  loadStyleFiles(list, beside, folder, styleFiles(folder, isUserStyleName), true);
  if (!userStyles.Base.isEmpty() && userStyles != beside) {
    const TFolderHandle user = userStyles.Open();
    loadStyleFiles(list, userStyles, user, styleFiles(user, isUserStyleName), true);
  }
}

TStyleScan::TStyleScan(const QString& stylesFolder, const TStyleFolder& userStyles) : FResult(FPromise.get_future())
{
  const auto scan = [this, stylesFolder, userStyles] {
    Result result;
    try {
      LoadStyles(result.Styles, stylesFolder, userStyles);
    } catch (...) {
      result.Failure = std::current_exception();
    }
    FPromise.set_value(std::move(result));
  };
  try {
    FThread = std::jthread([scan](const std::stop_token& stop) {
      scan();
      // Then the layers, first style first, until every one is made or the
      // scan goes.
      DecodeWorkers::Instance().RunWhileQueued(-1, stop);
    });
  } catch (const std::system_error&) {
    scan();  // no thread to be had: the files are read here
  }
}

void TStyleScan::TakeInto(TStyleList& list)
{
  Result result = FResult.get();
  for (std::unique_ptr<TpvStyleItem>& item : result.Styles)
    list.push_back(std::move(item));
  if (result.Failure)
    std::rethrow_exception(result.Failure);
}

void MarkUserStyle(TpvStyleItem& item, const TStyleFolder& folder, const QByteArray& fileName,
                   const TFileIdentity& identity)
{
  item.TagText = UserStyleTag;
  item.BindingName = QDir(folder.Path()).filePath(QFile::decodeName(fileName));
  item.Folder = folder;
  item.FileName = fileName;
  item.FileIdentity = identity;
}
