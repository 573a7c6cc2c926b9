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
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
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
    {"icns", [](const QString& path) {
       const TpvBitmap& p = Picture();
       WriteIcnsFile(p, p, p, p, p, path);
     }},
    {"ico", [](const QString& path) {
       const TpvBitmap& p = Picture();
       WriteIcoFile(p, p, p, p, p, p, path);
     }},
};

QStringList Entries(const QString& folder)
{
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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

  const struct {
    const char* name;
    QString path;
    bool needsNonRoot;
  } cases[] = {
      {"missing folder", dir.filePath("missing/icon"), false},
      {"a file where the folder should be", dir.filePath("plain/icon"), false},
      {"a folder in the file's place", dir.filePath("folder.icns"), false},
      {"a folder nobody may write to", "/proc/foldwright-icon", false},
      {"an empty name", "", false},
      {"a read-only folder", dir.filePath("locked/icon"), true},
  };
  for (const Writer& writer : kWriters) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << writer.Name << ": " << c.name);
      if (c.needsNonRoot && root)
        continue;
      const QStringList before = Entries(dir.path());
      const QStringList lockedBefore = Entries(dir.filePath("locked"));
      try {
        writer.Write(c.path);
        ADD_FAILURE() << "no error raised";
      } catch (const EFCreateError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QString("Unable to create file \"%1\"").arg(c.path));
      }
      EXPECT_FALSE(QFileInfo(c.path).isFile());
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
