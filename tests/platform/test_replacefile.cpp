#include <gtest/gtest.h>

#include "fileerrors.h"
#include "foldersnapshot.h"
#include "icnsfile.h"
#include "icofile.h"
#include "iconfile/testsupport.h"
#include "tpvbitmap.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <barrier>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "replacefile.h"

// The program's renames and flushes bind to these, which let a test act
// just before a rename as another program could, and note in order what is
// renamed and flushed, before the system call does the work.
namespace {
std::mutex gNotesLock;
std::function<void(const char* to)> gBeforeRename;  // runs once, then is dropped
QStringList gNotes;
// When set, renameat2 with flags fails with this error, as where the call
// (ENOSYS) or its flags (EINVAL) are missing.
std::atomic<int> gRenameFlagsError{0};

void note(const QString& what)
{
  const std::lock_guard<std::mutex> lock(gNotesLock);
  gNotes.append(what);
}

void beforeRename(const char* to)
{
  std::function<void(const char*)> hook;
  {
    const std::lock_guard<std::mutex> lock(gNotesLock);
    hook = std::exchange(gBeforeRename, {});
  }
  if (hook)
    hook(to);
  note("rename");
}
}  // namespace

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept
{
  beforeRename(to);
  if (const int error = gRenameFlagsError; error != 0 && flags != 0) {
    errno = error;
    return -1;
  }
  return int(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
  beforeRename(to);
  return int(syscall(SYS_renameat, fromFolder, from, toFolder, to));
}

extern "C" int fsync(int handle)
{
  struct stat status {};
  ::fstat(handle, &status);
  note(S_ISDIR(status.st_mode) ? "flush folder" : "flush file");
  return int(syscall(SYS_fsync, handle));
}

namespace {

struct Writer {
  const char* Name;
  std::function<void(const QString&)> Write;
};

const TpvBitmap& Picture()
{
  static const auto picture = RandomBitmap(64, 64, 99);
  return *picture;
}

const Writer kWriters[] = {
  {"icns",
   [](const QString& path) {
     const TpvBitmap& p = Picture();
     WriteIcnsFile(p, p, p, p, p, path);
   }},
  {"ico",
   [](const QString& path) {
     const TpvBitmap& p = Picture();
     WriteIcoFile(p, p, p, p, p, p, path);
   }},
};

// The type of what is at path, not following a link; 0 when nothing is.
mode_t TypeOf(const QString& path)
{
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Each entry of the folder with its type, so that a FIFO or a device
// replaced by a file shows.
QStringList Entries(const QString& folder)
{
  QStringList entries;
  for (const QString& name :
       QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    entries.append(QString("%1 %2").arg(name).arg(TypeOf(QDir(folder).filePath(name)), 0, 8));
  return entries;
}

// A socket bound at path, open until the object goes.
class BoundSocket {
public:
  explicit BoundSocket(const QString& path) : FHandle(::socket(AF_UNIX, SOCK_STREAM, 0))
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (FHandle >= 0 && size_t(name.size()) < sizeof address.sun_path) {
      std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
      ::bind(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
  }
  ~BoundSocket() { ::close(FHandle); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

private:
  int FHandle;
};

// A name of exactly bytes bytes in UTF-8 ending in ".extension", of
// two-byte letters where wide is set.
QString NameOfLength(int bytes, const QString& extension, bool wide)
{
  int left = bytes - 1 - int(extension.toUtf8().size());
  QString name;
  for (; wide && left >= 2; left -= 2)
    name += QChar(0xFC);  // ü
  return name + QString(left, 'n') + '.' + extension;
}

mode_t ModeOf(const QString& path)
{
  struct stat info {};
  ::stat(QFile::encodeName(path).constData(), &info);
  return info.st_mode & 07777;
}

}  // namespace

TEST(IconFileReplacement, ReplacesALongerFileEntirely)
{
  QTemporaryDir dir;
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.Name);
    const QString fresh = dir.filePath(QString("fresh.") + writer.Name);
    const QString old = dir.filePath(QString("old.") + writer.Name);
    writer.Write(fresh);
    WriteWholeFile(old, QByteArray(2 << 20, '\xAB'));
    writer.Write(old);
    EXPECT_EQ(ReadWholeFile(old), ReadWholeFile(fresh));
  }
}

TEST(IconFileReplacement, UncreatableFileRaisesTheCreationErrorAndMakesNothing)
{
  QTemporaryDir dir;
  WriteWholeFile(dir.filePath("plain"), "a file, not a folder");
  QDir(dir.path()).mkdir("folder.icns");
  QDir(dir.path()).mkdir("locked");
  ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0555);
  const bool root = ::geteuid() == 0;  // root writes into read-only folders
  ::mkfifo(QFile::encodeName(dir.filePath("fifo.ico")).constData(), 0666);
  QFile::link(dir.filePath("fifo.ico"), dir.filePath("link-to-fifo.ico"));
  const BoundSocket socket(dir.filePath("socket.icns"));
  // Only root may make a device node: a null device of this folder's own.
  const bool device =
    ::mknod(QFile::encodeName(dir.filePath("null.ico")).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;

  const struct {
    const char* name;
    QString path;
    bool runs;
  } cases[] = {
    {"missing folder", dir.filePath("missing/icon"), true},
    {"a file where the folder should be", dir.filePath("plain/icon"), true},
    {"a folder in the file's place", dir.filePath("folder.icns"), true},
    {"a folder nobody may write to", "/proc/foldwright-icon", true},
    {"an empty name", "", true},
    {"a read-only folder", dir.filePath("locked/icon"), !root},
    {"a FIFO in the file's place", dir.filePath("fifo.ico"), true},
    {"a link to a FIFO", dir.filePath("link-to-fifo.ico"), true},
    {"a socket in the file's place", dir.filePath("socket.icns"), true},
    {"a device in the file's place", dir.filePath("null.ico"), device},
    {"a name longer than the folder takes", dir.filePath(NameOfLength(256, "ico", false)), true},
  };
  for (const Writer& writer : kWriters) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << writer.Name << ": " << c.name);
      if (!c.runs)
        continue;
      const mode_t typeBefore = TypeOf(c.path);
      const QStringList before = Entries(dir.path());
      const QStringList lockedBefore = Entries(dir.filePath("locked"));
      try {
        writer.Write(c.path);
        ADD_FAILURE() << "no error raised";
      } catch (const EFCreateError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QString("Unable to create file \"%1\"").arg(c.path));
      }
      EXPECT_FALSE(QFileInfo(c.path).isFile());
      EXPECT_EQ(TypeOf(c.path), typeBefore);
      EXPECT_EQ(Entries(dir.path()), before);
      EXPECT_EQ(Entries(dir.filePath("locked")), lockedBefore);
    }
  }
  ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0755);
}

TEST(IconFileReplacement, FailedWriteRaisesAndKeepsThePreviousFile)
{
  QTemporaryDir dir;
  // A file size limit stands in for a full disk: writes past it fail.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.Name);
    const QString path = dir.filePath(QString("icon.") + writer.Name);
    WriteWholeFile(path, "the previous icon");
    const QStringList before = Entries(dir.path());
    rlimit small = limit;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
      writer.Write(path);
      ADD_FAILURE() << "no error raised";
    } catch (const EWriteError& e) {
      EXPECT_NE(QString::fromStdString(e.what()).indexOf(path), -1) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(ReadWholeFile(path), "the previous icon");
    EXPECT_EQ(Entries(dir.path()), before) << "no temporary file is left";
  }
  std::signal(SIGXFSZ, previousHandler);
}

TEST(IconFileReplacement, NewFileTakesTheModeLessTheUmask)
{
  QTemporaryDir dir;
  for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(0)}) {
    const mode_t saved = ::umask(mask);
    for (const Writer& writer : kWriters) {
      SCOPED_TRACE(testing::Message() << writer.Name << " umask " << std::oct << mask);
      const QString path = dir.filePath(QString("new%1.").arg(mask) + writer.Name);
      writer.Write(path);
      EXPECT_EQ(ModeOf(path), 0666 & ~mask);
    }
    ::umask(saved);
  }
}

TEST(IconFileReplacement, ExistingFileKeepsItsModeAndLinks)
{
  QTemporaryDir dir;
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.Name);
    const QString target = dir.filePath(QString("target.") + writer.Name);
    const QString link = dir.filePath(QString("link.") + writer.Name);
    WriteWholeFile(target, "old");
    ::chmod(QFile::encodeName(target).constData(), 0604);
    ASSERT_TRUE(QFile::link(target, link));
    writer.Write(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    EXPECT_GT(ReadWholeFile(target).size(), 1000) << "the icon went to the link's target";
    EXPECT_EQ(ModeOf(target), mode_t(0604));
  }
}

TEST(IconFileReplacement, NamesUpToTheLongestTheFolderTakes)
{
  QTemporaryDir dir;
  const struct {
    int bytes;
    bool wide;
  } cases[] = {{248, false}, {255, false}, {255, true}};
  for (const Writer& writer : kWriters) {
    const QString reference = dir.filePath(QString("reference.") + writer.Name);
    writer.Write(reference);
    for (const auto& c : cases) {
      const QString name = NameOfLength(c.bytes, writer.Name, c.wide);
      SCOPED_TRACE(testing::Message() << writer.Name << ": " << c.bytes << " bytes"
                                      << (c.wide ? ", two-byte letters" : ""));
      ASSERT_EQ(QFile::encodeName(name).size(), c.bytes);
      const QString path = dir.filePath(name);
      writer.Write(path);
      EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(reference));
      writer.Write(path);  // and once more over the file just made
      EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(reference));
      QFile::remove(path);
      EXPECT_EQ(Entries(dir.path()).size(), 1) << "no temporary file is left";
    }
    QFile::remove(reference);
  }
}

namespace {

QStringList TakeNotes()
{
  const std::lock_guard<std::mutex> lock(gNotesLock);
  return std::exchange(gNotes, {});
}

TFileIdentity IdentityAt(const QString& path)
{
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? FileIdentityOf(status) : TFileIdentity();
}

// A folder "styles" holding the user's file "custom_1" and a built-in style
// "builtin", beside a file of the user's outside it, and what can take the
// place of "custom_1" after it was read.
class FolderFileTest : public ::testing::Test {
protected:
  QTemporaryDir FRoot;
  QString FStyles = FRoot.filePath("styles");
  QString FPath = FStyles + "/custom_1";
  QString FOutside = FRoot.filePath("outside");
  TFileIdentity FRead;  // custom_1 as it was read

  void SetUp() override
  {
    ASSERT_TRUE(QDir().mkpath(FStyles));
    ASSERT_TRUE(WriteWholeFile(FPath, "the user's style"));
    ASSERT_TRUE(WriteWholeFile(FStyles + "/builtin", "a built-in style"));
    ASSERT_TRUE(WriteWholeFile(FOutside, "a file of the user's"));
    FRead = IdentityAt(FPath);
  }

  struct Planted {
    const char* What;
    std::function<void(const QString& path)> Plant;
  };
  // What may be at custom_1 by the time the program acts on it; each moves
  // the file read away first (to "moved"), so that nothing is lost.
  std::vector<Planted> plantings() const
  {
    const QString moved = FRoot.filePath("moved");
    const QString outside = FOutside;
    const QString nothing = FRoot.filePath("nothing");
    const auto away = [=](const QString& path) { ASSERT_TRUE(QFile::rename(path, moved)); };
    return {
      {"a link to a file of the user's",
       [=](const QString& path) {
         away(path);
         ASSERT_TRUE(QFile::link(outside, path));
       }},
      {"a link to a built-in style",
       [=](const QString& path) {
         away(path);
         ASSERT_TRUE(QFile::link("builtin", path));
       }},
      {"a link to the file read",
       [=](const QString& path) {
         away(path);
         ASSERT_TRUE(QFile::link(moved, path));
       }},
      {"a dangling link",
       [=](const QString& path) {
         away(path);
         ASSERT_TRUE(QFile::link(nothing, path));
       }},
      {"a FIFO",
       [=](const QString& path) {
         away(path);
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
       }},
      {"a folder",
       [=](const QString& path) {
         away(path);
         ASSERT_TRUE(QDir().mkdir(path));
       }},
      {"another file of the same bytes",
       [=](const QString& path) {
         away(path);
         ASSERT_TRUE(WriteWholeFile(path, "the user's style"));
       }},
      {"the file rewritten in place",
       [=](const QString& path) { ASSERT_TRUE(WriteWholeFile(path, "the user's style, changed")); }},
      {"nothing", away},
    };
  }
};

}  // namespace

// Written, flushed, renamed into place, then the folder flushed: a crash
// leaves the old content or the new, for new files as for replaced ones.
TEST_F(FolderFileTest, ContentIsOnDiskBeforeTheRenameAndTheFolderAfterIt)
{
  const TFolderHandle folder(FStyles);
  const struct {
    const char* what;
    std::function<void()> run;
    QStringList notes;
  } cases[] = {
    {"a new file by path", [&] { ReplaceFile(FStyles + "/new", "new"); }, {"flush file", "rename", "flush folder"}},
    {"a file replaced by path", [&] { ReplaceFile(FPath, "replaced"); }, {"flush file", "rename", "flush folder"}},
    {"a new file in the folder",
     [&] { EXPECT_TRUE(TryReplaceFileIn(folder, "other", "new")); },
     {"flush file", "rename", "flush folder"}},
    {"a numbered file",
     [&] { CreateNumberedFileIn(folder, [](int n) { return "n" + QByteArray::number(n); }, "x", {}); },
     {"flush file", "rename", "flush folder"}},
    {"the same file replaced",
     [&] { ReplaceSameFileIn(folder, "custom_1", IdentityAt(FPath), "again", {}); },
     {"flush file", "rename", "flush folder"}},
    {"the same file removed",
     [&] { EXPECT_TRUE(RemoveSameFileIn(folder, "custom_1", IdentityAt(FPath))); },
     {"rename", "flush folder"}},
  };
  for (const auto& c : cases) {
    TakeNotes();
    c.run();
    EXPECT_EQ(TakeNotes(), c.notes) << c.what;
  }
}

// Whatever has taken the name since the file was read, the file is neither
// replaced nor removed, nothing in or outside the folder changes, and the
// replacement says it could not create the file.
TEST_F(FolderFileTest, OnlyTheFileReadIsReplacedOrRemoved)
{
  for (const Planted& planted : plantings()) {
    for (const bool removing : {false, true}) {
      SCOPED_TRACE(testing::Message() << planted.What << (removing ? ", removed" : ", replaced"));
      ASSERT_TRUE(QDir(FRoot.path()).removeRecursively());
      SetUp();
      planted.Plant(FPath);
      const std::string before = FolderSnapshot(FRoot.path());
      const TFolderHandle folder(FStyles);
      if (removing) {
        EXPECT_FALSE(RemoveSameFileIn(folder, "custom_1", FRead));
      } else {
        try {
          ReplaceSameFileIn(folder, "custom_1", FRead, "new content", "shown");
          ADD_FAILURE() << "no error raised";
        } catch (const EFCreateError& e) {
          EXPECT_STREQ(e.what(), "Unable to create file \"shown\"");
        }
      }
      EXPECT_EQ(FolderSnapshot(FRoot.path()), before);
    }
  }
}

TEST_F(FolderFileTest, TheFileReadIsReplacedAndItsNewIdentityGiven)
{
  ::chmod(QFile::encodeName(FPath).constData(), 0640);
  const TFolderHandle folder(FStyles);
  const TFileIdentity written = ReplaceSameFileIn(folder, "custom_1", FRead, "second", {});
  EXPECT_EQ(ReadWholeFile(FPath), "second");
  EXPECT_EQ(written, IdentityAt(FPath));
  EXPECT_NE(written, FRead);
  EXPECT_EQ(ModeOf(FPath), mode_t(0640));
  // The identity given is the one the next change needs; the old one no
  // longer fits.
  EXPECT_THROW(ReplaceSameFileIn(folder, "custom_1", FRead, "third", {}), EFCreateError);
  ReplaceSameFileIn(folder, "custom_1", written, "third", {});
  EXPECT_EQ(ReadWholeFile(FPath), "third");
  EXPECT_TRUE(RemoveSameFileIn(folder, "custom_1", IdentityAt(FPath)));
  EXPECT_EQ(FolderContents(FStyles, false),
            QStringList{"builtin 100000 " + QString::fromLatin1(QByteArray("a built-in style").toHex())});
}

// Another program puts something at the name between the check and the
// swap: what was swapped out is checked once more and put back.
TEST_F(FolderFileTest, SomethingPutThereAtTheLastMomentIsPutBack)
{
  for (const Planted& planted : plantings()) {
    for (const bool removing : {false, true}) {
      SCOPED_TRACE(testing::Message() << planted.What << (removing ? ", removed" : ", replaced"));
      ASSERT_TRUE(QDir(FRoot.path()).removeRecursively());
      SetUp();
      std::string plantedThere;
      gBeforeRename = [&](const char*) {
        planted.Plant(FPath);
        // Without the new file, which is gone again once the change failed.
        QStringList entries = FolderContents(FRoot.path());
        entries.removeIf([](const QString& entry) { return entry.startsWith("styles/.fw"); });
        plantedThere = entries.join('\n').toStdString();
      };
      const TFolderHandle folder(FStyles);
      if (removing)
        EXPECT_FALSE(RemoveSameFileIn(folder, "custom_1", FRead));
      else
        EXPECT_THROW(ReplaceSameFileIn(folder, "custom_1", FRead, "new content", {}), EFCreateError);
      EXPECT_EQ(FolderSnapshot(FRoot.path()), plantedThere);
      gBeforeRename = {};
    }
  }
}

// Numbers taken by anything, a dangling link or a FIFO included, are passed
// over; nothing is replaced or followed.
TEST_F(FolderFileTest, NewFileTakesTheFirstFreeNumber)
{
  const auto nameFor = [](int n) { return "custom_" + QByteArray::number(n); };
  for (const Planted& planted : plantings()) {
    SCOPED_TRACE(planted.What);
    ASSERT_TRUE(QDir(FRoot.path()).removeRecursively());
    SetUp();
    ASSERT_TRUE(WriteWholeFile(FStyles + "/custom_3", "three"));
    planted.Plant(FPath);
    QStringList expected = FolderContents(FRoot.path());
    const bool free = QString(planted.What) == "nothing";
    const TNewFile made = CreateNumberedFileIn(TFolderHandle(FStyles), nameFor, "new style", {});
    EXPECT_EQ(made.Name, free ? "custom_1" : "custom_2");
    EXPECT_EQ(made.Identity, IdentityAt(FStyles + '/' + made.Name));
    expected.append("styles/" + made.Name + " 100000 " + QString::fromLatin1(QByteArray("new style").toHex()));
    expected.sort();
    EXPECT_EQ(FolderSnapshot(FRoot.path()), expected.join('\n').toStdString());
  }
}

// Without renameat2's flags, from a file system (EINVAL) or from a kernel or
// sandbox without the call (ENOSYS), a new style still takes a free number
// without replacing anything, and the file read is still replaced and
// removed.
TEST_F(FolderFileTest, WithoutRenameFlagsFilesAreStillStoredReplacedAndRemoved)
{
  for (const int error : {EINVAL, ENOSYS}) {
    SCOPED_TRACE(std::strerror(error));
    ASSERT_TRUE(QDir(FRoot.path()).removeRecursively());
    SetUp();
    gRenameFlagsError = error;
    const auto restore = qScopeGuard([] { gRenameFlagsError = 0; });
    const TFolderHandle folder(FStyles);
    const TNewFile made =
      CreateNumberedFileIn(folder, [](int n) { return "custom_" + QByteArray::number(n); }, "new style", {});
    EXPECT_EQ(made.Name, "custom_2");
    EXPECT_EQ(ReadWholeFile(FStyles + "/custom_2"), "new style");
    EXPECT_EQ(ReadWholeFile(FPath), "the user's style");
    const TFileIdentity replaced = ReplaceSameFileIn(folder, "custom_1", FRead, "replaced", {});
    EXPECT_EQ(ReadWholeFile(FPath), "replaced");
    EXPECT_EQ(replaced, IdentityAt(FPath));
    EXPECT_TRUE(RemoveSameFileIn(folder, made.Name, made.Identity));
    EXPECT_EQ(FolderContents(FStyles, false),
              QStringList({"builtin 100000 " + QString::fromLatin1(QByteArray("a built-in style").toHex()),
                           "custom_1 100000 " + QString::fromLatin1(QByteArray("replaced").toHex())}));
  }
}

TEST_F(FolderFileTest, NewFileInAMissingFolderNamesTheFirstChoice)
{
  try {
    CreateNumberedFileIn(
      TFolderHandle(FRoot.filePath("missing")), [](int) { return QByteArray("x"); }, "y", "missing/x");
    ADD_FAILURE() << "no error raised";
  } catch (const EFCreateError& e) {
    EXPECT_STREQ(e.what(), "Unable to create file \"missing/x\"");
  }
}

// Writers that store at the same moment, as two copies of the program may,
// each get a number and a file of their own.
TEST_F(FolderFileTest, WritersAtTheSameMomentGetANumberEach)
{
  constexpr int kWriters = 8;
  constexpr int kRounds = 20;
  const TFolderHandle folder(FStyles);
  std::barrier start(kWriters);
  std::vector<std::vector<QByteArray>> names(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round) {
        start.arrive_and_wait();
        const QByteArray content = QByteArray::number(w) + '/' + QByteArray::number(round);
        names[w].push_back(
          CreateNumberedFileIn(folder, [](int n) { return "custom_" + QByteArray::number(n); }, content, {}).Name);
      }
    });
  }
  for (std::thread& writer : writers)
    writer.join();
  std::set<QByteArray> all;
  for (int w = 0; w < kWriters; ++w) {
    for (int round = 0; round < kRounds; ++round) {
      const QByteArray& name = names[w][round];
      EXPECT_TRUE(all.insert(name).second) << name.constData() << " given twice";
      EXPECT_EQ(ReadWholeFile(FStyles + '/' + name), QByteArray::number(w) + '/' + QByteArray::number(round));
    }
  }
  EXPECT_EQ(QDir(FStyles).entryList(QDir::Files | QDir::Hidden).size(), kWriters * kRounds + 2);
  EXPECT_EQ(ReadWholeFile(FPath), "the user's style");
}
