/*
 * Tests for setting a custom icon on a folder or a file. The icon setter is reached through
 * NSWorkspace::sharedWorkspace().setIcon_forFile_options, and the tests also cover the two
 * .directory text helpers it relies on. For a folder, the tests expect a hidden PNG inside the
 * folder and an Icon line merged into the folder's .directory. For a file, they expect a PNG under
 * the user's data folder, named by the SHA-256 of the file's path. The suite fixture points
 * XDG_DATA_HOME at one temporary folder for the whole suite, while each test gets its own scratch
 * folder. Tests that need a metadata service skip when NoMetadataServiceReason gives a reason.
 */
#include <gtest/gtest.h>

#include "desktopentry.h"
#include "giometadata.h"
#include "wholefile.h"
#include "workspace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <utility>

#include <sys/stat.h>

namespace {

// A picture no encoder would make by chance: a gradient with a transparent
// corner.
QImage testImage()
{
  QImage image(64, 64, QImage::Format_ARGB32);
  // The channels reach at most 63 * 4 = 252, so nothing wraps. The 8 x 8 corner has alpha 0, so a
  // round trip that lost transparency would fail samePixels.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgba(x * 4, y * 4, 200, (x < 8 && y < 8) ? 0 : 255));
  return image;
}

bool samePixels(const QImage& a, const QImage& b)
{
  // Converting both images first lets a PNG that loads in another QImage format still compare
  // equal pixel for pixel.
  return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

class Workspace : public ::testing::Test {
protected:
  // The user's data folder of this run only.
  static void SetUpTestSuite()
  {
    // This is set once before any test in the suite, so every kept icon lands under dataHome. The
    // tests rebuild the expected paths from dataHome->path().
    dataHome = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome->path()));
  }
  // Resetting deletes the temporary data folder along with every kept icon written by the suite.
  static void TearDownTestSuite() { dataHome.reset(); }

  // gtest builds a new fixture for each test, so `dir` is a fresh empty folder each time; a failed
  // creation ends the test here.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString makeFolder(const QString& name)
  {
    const QString path = dir.filePath(name);
    // mkpath also creates missing parents and succeeds when the folder already exists.
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
  }

  // Shared by all tests of the suite, unlike `dir`.
  static inline std::unique_ptr<QTemporaryDir> dataHome;
  QTemporaryDir dir;
};

}  // namespace

// One SetDesktopEntryValue input and the exact bytes expected back.
struct MergeCase {
  const char* name;
  QByteArray before;
  QByteArray after;
};

class DesktopEntryMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(DesktopEntryMerge, SetsIconAndKeepsEverythingElse)
{
  // Every case sets the same Icon value. The expected outputs show that a plain `Icon` key is
  // replaced even when written with spaces, while `Icon[de]` and keys of other groups are kept. A
  // missing key goes at the end of the [Desktop Entry] group, a missing group goes before the
  // other groups, and line endings are kept.
  EXPECT_EQ(SetDesktopEntryValue(GetParam().before, "Icon", "/f/.icon.png"), GetParam().after);
}

// gtest accepts only letters, digits and underscores in parameter names, hence the run-together
// case names.
INSTANTIATE_TEST_SUITE_P(
  Cases, DesktopEntryMerge,
  ::testing::Values(
    MergeCase{"NoFile", "", "[Desktop Entry]\nIcon=/f/.icon.png\n"},
    MergeCase{"ReplacesIcon", "[Desktop Entry]\nName=Photos\nIcon=folder-blue\nComment=x\n",
              "[Desktop Entry]\nName=Photos\nIcon=/f/.icon.png\nComment=x\n"},
    MergeCase{"KeepsLocalisedIconAndSpacedKey", "[Desktop Entry]\nIcon[de]=ordner\nIcon = old\n",
              "[Desktop Entry]\nIcon[de]=ordner\nIcon=/f/.icon.png\n"},
    MergeCase{
      "AddsAtEndOfGroupBeforeNextGroup",
      "# made by hand\n[Desktop Entry]\nName=Photos\n\n[Dolphin]\nViewMode=1\nIcon=not-this\n",
      "# made by hand\n[Desktop Entry]\nName=Photos\nIcon=/f/.icon.png\n\n[Dolphin]\nViewMode=1\nIcon=not-this\n"},
    MergeCase{"AddsGroupBeforeOtherGroups", "; comment\n[Dolphin]\nTimestamp=2024,1,1\n",
              "; comment\n[Desktop Entry]\nIcon=/f/.icon.png\n\n[Dolphin]\nTimestamp=2024,1,1\n"},
    MergeCase{"OnlyCommentsAndNoFinalNewline", "# nothing yet", "# nothing yet\n[Desktop Entry]\nIcon=/f/.icon.png\n"},
    MergeCase{"KeepsWindowsLineEnds", "[Desktop Entry]\r\nName=A\r\n[X]\r\nK=V\r\n",
              "[Desktop Entry]\r\nName=A\r\nIcon=/f/.icon.png\r\n[X]\r\nK=V\r\n"}),
  [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopEntryValue, EscapesWhatAReaderWouldUnescape)
{
  // Only the leading space becomes \s; the inner space stays. A backslash is doubled, and newline,
  // tab and CR become two-character escapes.
  EXPECT_EQ(EscapeDesktopEntryValue(QStringLiteral(" a b\\c\nd\te\r")), QByteArray("\\sa b\\\\c\\nd\\te\\r"));
  // Non-ASCII text comes out as its UTF-8 bytes, unescaped.
  EXPECT_EQ(EscapeDesktopEntryValue(QStringLiteral("/home/ü/Fotos")), QByteArray("/home/\xc3\xbc/Fotos"));
}

TEST_F(Workspace, FolderKeepsPngInsideAndMergesItsDirectoryEntry)
{
  const QString folder = makeFolder(QStringLiteral("My Photos"));
  const QByteArray existing = "[Desktop Entry]\nName=Holiday\nIcon=folder-red\n\n[Dolphin]\nViewMode=1\nVersion=4\n";
  // The other group and the Name key must survive byte for byte; only the Icon value may change.
  EXPECT_TRUE(WriteWholeFile(folder + "/.directory", existing));

  ASSERT_TRUE(NSWorkspace::sharedWorkspace().setIcon_forFile_options(testImage(), folder, 0));

  const QString png = folder + "/.foldwright-icon.png";
  EXPECT_TRUE(samePixels(QImage(png), testImage()));
  // The Icon value is the absolute path of the PNG inside the folder.
  EXPECT_EQ(ReadWholeFile(folder + "/.directory"),
            "[Desktop Entry]\nName=Holiday\nIcon=" + png.toUtf8() + "\n\n[Dolphin]\nViewMode=1\nVersion=4\n");
}

TEST_F(Workspace, SecondIconReplacesTheFirst)
{
  const QString folder = makeFolder(QStringLiteral("twice"));
  QImage first(16, 16, QImage::Format_ARGB32);
  first.fill(Qt::red);
  ASSERT_TRUE(NSWorkspace::sharedWorkspace().setIcon_forFile_options(first, folder, 0));
  // The trailing slash must still name the same folder and overwrite the first picture.
  ASSERT_TRUE(NSWorkspace::sharedWorkspace().setIcon_forFile_options(testImage(), folder + "/", 0));

  EXPECT_TRUE(samePixels(QImage(folder + "/.foldwright-icon.png"), testImage()));
  // The expected path is built from the folder without its trailing slash, so the slash must be
  // dropped before the path is written. With no earlier .directory, the file holds just the new
  // group.
  EXPECT_EQ(ReadWholeFile(folder + "/.directory"),
            "[Desktop Entry]\nIcon=" + folder.toUtf8() + "/.foldwright-icon.png\n");
  // Exactly .directory and the PNG remain.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2)
    << "no temporary files left behind";
}

TEST_F(Workspace, FileKeepsPngInUserDataFolderAndGetsNoDirectoryEntry)
{
  const QString file = dir.filePath(QStringLiteral("photo.icns"));
  EXPECT_TRUE(WriteWholeFile(file, "not looked at"));

  // The call may fail only when no metadata service exists. The kept PNG is still expected below
  // either way.
  ASSERT_TRUE(NSWorkspace::sharedWorkspace().setIcon_forFile_options(testImage(), file, 0) ||
              !NoMetadataServiceReason().isEmpty());

  // The kept name is 64 hex digits of SHA-256 over the encoded path bytes, plus ".png".
  const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(file), QCryptographicHash::Sha256).toHex();
  const QString kept = dataHome->path() + "/foldwright/icons/" + QString::fromLatin1(hash) + ".png";
  EXPECT_TRUE(samePixels(QImage(kept), testImage())) << kept.toStdString();
  // A plain file must not give its parent folder a .directory.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral(".directory"))));
  EXPECT_EQ(ReadWholeFile(file), "not looked at");
}

// What a hostile folder (an unpacked archive, a shared drive) may hold at the
// name of a file the program makes.
enum class Planted { LinkToOutsideFile, DanglingLink, Folder, Fifo };
// Which file: inside the decorated folder, or kept in the user's data folder.
enum class PlantedAt { FolderIcon, DesktopEntry, KeptIcon };

struct PlantedCase {
  const char* name;
  PlantedAt at;
  Planted what;
};

class PlantedName : public Workspace, public ::testing::WithParamInterface<PlantedCase> {
protected:
  // What is at path, not following a link: its type and, for a link, its target.
  static std::pair<mode_t, QString> entryAt(const QString& path)
  {
    // lstat reports a link itself rather than its target. When nothing is at the path, the result
    // is {0, empty}.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
      return {0, {}};
    // Masking with S_IFMT keeps the file type and drops the permission bits.
    return {info.st_mode & S_IFMT, QFileInfo(path).symLinkTarget()};
  }
};

TEST_P(PlantedName, IsLeftAloneAndNotFollowed)
{
  const PlantedCase& c = GetParam();
  const QString outside = makeFolder(QStringLiteral("outside"));
  const QString thesis = outside + "/thesis.txt";
  // The dangling link points at a name that does not exist, so following it would create that
  // file; this is checked below.
  const QString linkTarget = c.what == Planted::DanglingLink ? outside + "/made-through-link" : thesis;
  EXPECT_TRUE(WriteWholeFile(thesis, "my thesis, not a PNG\n"));

  const QString folder = makeFolder(QStringLiteral("unpacked"));
  const QString file = folder + "/photo.jpg";
  EXPECT_TRUE(WriteWholeFile(file, "a photo"));
  // Kept-icon cases decorate the file, whose PNG lives in the data folder; the other cases
  // decorate the folder.
  const QString item = c.at == PlantedAt::KeptIcon ? file : folder;
  const QString dataIcons = dataHome->path() + "/foldwright/icons";
  // This uses the same naming rule as the kept-icon test above.
  const QString keptIcon = [&] {
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(item), QCryptographicHash::Sha256).toHex();
    return dataIcons + "/" + QString::fromLatin1(hash) + ".png";
  }();
  const QString planted = c.at == PlantedAt::FolderIcon     ? folder + "/.foldwright-icon.png"
                          : c.at == PlantedAt::DesktopEntry ? folder + "/.directory"
                                                            : keptIcon;
  // The folder must exist before a plant can be made inside it.
  ASSERT_TRUE(QDir().mkpath(dataIcons));
  switch (c.what) {
  case Planted::LinkToOutsideFile:
  case Planted::DanglingLink: ASSERT_TRUE(QFile::link(linkTarget, planted)); break;
  case Planted::Folder: ASSERT_TRUE(QDir().mkpath(planted + "/inner")); break;
  case Planted::Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(planted).constData(), 0644), 0); break;
  }
  // Comparing before and after proves the planted entry was neither replaced, removed nor
  // followed.
  const auto before = entryAt(planted);

  const bool shown = NSWorkspace::sharedWorkspace().setIcon_forFile_options(testImage(), item, 0);

  EXPECT_EQ(entryAt(planted), before);
  EXPECT_EQ(ReadWholeFile(thesis), "my thesis, not a PNG\n");
  EXPECT_FALSE(QFileInfo::exists(outside + "/made-through-link"));
  // Nothing new may appear beside the thesis.
  EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"thesis.txt"});
  switch (c.at) {
  // When the in-folder name is taken, the PNG is expected in the data folder instead, with
  // .directory naming it there.
  case PlantedAt::FolderIcon:  // kept in the data folder instead, and named there
    EXPECT_TRUE(samePixels(QImage(keptIcon), testImage()));
    EXPECT_EQ(ReadWholeFile(folder + "/.directory"), "[Desktop Entry]\nIcon=" + keptIcon.toUtf8() + "\n");
    break;
  // A blocked .directory still leaves the PNG written inside the folder.
  case PlantedAt::DesktopEntry: EXPECT_TRUE(samePixels(QImage(folder + "/.foldwright-icon.png"), testImage())); break;
  case PlantedAt::KeptIcon:
    // For a file, the data folder is the only place for the PNG, so the call must report failure.
    EXPECT_FALSE(shown) << "the picture could be kept nowhere";
    EXPECT_EQ(ReadWholeFile(file), "a photo");
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Cases, PlantedName,
  ::testing::Values(PlantedCase{"FolderIconLinkToOutsideFile", PlantedAt::FolderIcon, Planted::LinkToOutsideFile},
                    PlantedCase{"FolderIconDanglingLink", PlantedAt::FolderIcon, Planted::DanglingLink},
                    PlantedCase{"FolderIconFolder", PlantedAt::FolderIcon, Planted::Folder},
                    PlantedCase{"FolderIconFifo", PlantedAt::FolderIcon, Planted::Fifo},
                    PlantedCase{"DesktopEntryLinkToOutsideFile", PlantedAt::DesktopEntry, Planted::LinkToOutsideFile},
                    PlantedCase{"DesktopEntryDanglingLink", PlantedAt::DesktopEntry, Planted::DanglingLink},
                    PlantedCase{"DesktopEntryFolder", PlantedAt::DesktopEntry, Planted::Folder},
                    PlantedCase{"DesktopEntryFifo", PlantedAt::DesktopEntry, Planted::Fifo},
                    PlantedCase{"KeptIconLinkToOutsideFile", PlantedAt::KeptIcon, Planted::LinkToOutsideFile},
                    PlantedCase{"KeptIconDanglingLink", PlantedAt::KeptIcon, Planted::DanglingLink},
                    PlantedCase{"KeptIconFolder", PlantedAt::KeptIcon, Planted::Folder},
                    PlantedCase{"KeptIconFifo", PlantedAt::KeptIcon, Planted::Fifo}),
  [](const auto& info) { return std::string(info.param.name); });

TEST_F(Workspace, MissingItemOrNullImageChangesNothing)
{
  const QString folder = makeFolder(QStringLiteral("empty"));
  // A missing item, a null image and an empty path must each return false and create nothing.
  EXPECT_FALSE(NSWorkspace::sharedWorkspace().setIcon_forFile_options(testImage(), folder + "/missing", 0));
  EXPECT_FALSE(NSWorkspace::sharedWorkspace().setIcon_forFile_options(QImage(), folder, 0));
  EXPECT_FALSE(NSWorkspace::sharedWorkspace().setIcon_forFile_options(testImage(), QString(), 0));
  EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(Workspace, ReadOnlyFolderIsNotTouched)
{
  const QString folder = makeFolder(QStringLiteral("locked"));
  EXPECT_TRUE(WriteWholeFile(folder + "/.directory", "[Desktop Entry]\nName=Locked\n"));
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  // The probe detects a user who ignores permissions. Write access is restored before skipping so
  // the temporary folder can still be deleted.
  if (QFile probe(folder + "/probe"); probe.open(QIODevice::WriteOnly)) {
    probe.remove();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GTEST_SKIP() << "permissions are not enforced for this user (root)";
  }

  // The result is not checked; only the absence of changes matters.
  NSWorkspace::sharedWorkspace().setIcon_forFile_options(testImage(), folder, 0);

  // Write access is restored first so the folder can be read and removed afterwards.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(ReadWholeFile(folder + "/.directory"), "[Desktop Entry]\nName=Locked\n");
  EXPECT_FALSE(QFile::exists(folder + "/.foldwright-icon.png"));
}

TEST_F(Workspace, MetadataNamesTheKeptPngByFileUri)
{
  if (const QString reason = NoMetadataServiceReason(); !reason.isEmpty())
    GTEST_SKIP() << reason.toStdString();

  // The space, ampersand and non-ASCII letters check that the URI converts back to the same local
  // path through QUrl.
  const QString folder = makeFolder(QStringLiteral("with space & ünïcode"));
  const QString file = folder + "/plain file.txt";
  EXPECT_TRUE(WriteWholeFile(file, "x"));

  for (const QString& item : {folder, file}) {
    SCOPED_TRACE(item.toStdString());
    ASSERT_TRUE(NSWorkspace::sharedWorkspace().setIcon_forFile_options(testImage(), item, 0));
    // CustomIconOf reads back the URI stored in the item's metadata.
    const QString uri = CustomIconOf(item);
    ASSERT_TRUE(uri.startsWith(QStringLiteral("file:///"))) << uri.toStdString();
    EXPECT_TRUE(samePixels(QImage(QUrl(uri).toLocalFile()), testImage())) << uri.toStdString();
  }
  // For a folder, the metadata names the PNG inside the folder, not one in the data folder.
  EXPECT_EQ(QUrl(CustomIconOf(folder)).toLocalFile(), folder + "/.foldwright-icon.png");
}
