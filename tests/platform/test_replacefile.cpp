#include <gtest/gtest.h>

#include "fileerrors.h"
#include "icnsfile.h"
#include "icofile.h"
#include "iconfile/testsupport.h"
#include "tpvbitmap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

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
