#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "allocationlimit.h"
#include "fileerrors.h"
#include "stylefile.h"
#include "stylelibrary.h"
#include "testsource.h"

namespace {

class StyleLibraryTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Folder.isValid()); }

  // A style file whose Angle tells which file it came from.
  void AddStyle(const QString& name, float angle, bool validMagic = true)
  {
    TpvStyleItem item;
    item.Angle = angle;
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    WriteStyleFile(bytes, item);
    QByteArray data = bytes.data();
    if (!validMagic)
      data[18] = '5';
    QFile file(Folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }

  std::vector<float> Angles() const
  {
    std::vector<float> angles;
    for (const auto& item : List)
      angles.push_back(item->Angle);
    return angles;
  }

  void Load() { LoadStyles(List, Folder.path()); }

  // A style file under a name given as bytes, with layers of edge pixels.
  void AddStyleNamed(const QByteArray& name, float angle, int layerEdge = 0)
  {
    TpvStyleItem item;
    item.Angle = angle;
    if (layerEdge > 0)
      for (const char* layer : {"texture", "mask", "style", "top"})
        Fill(item.AddImage(QString::fromLatin1(layer), false).Bitmap, layerEdge, layerEdge,
             [angle](int x, int y) { return uint32_t(x * 31 + y * 17 + int(angle)) << 8 | 0xFF; });
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    WriteStyleFile(bytes, item);
    const int handle = ::open((QFile::encodeName(Folder.path()) + '/' + name).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(::write(handle, bytes.data().constData(), size_t(bytes.size())), bytes.size());
    ::close(handle);
  }

  // The item's child images are those of the folder's file read directly, in
  // its order, then the thumbnail image (not composed here).
  void ExpectImagesOfFile(const TpvStyleItem& item, const QString& name) const
  {
    QFile file(Folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TestSource source;
    TStyleList direct;
    ReadStyleFile(direct, file, source);
    ASSERT_EQ(direct.size(), 1u);
    const TpvStyleItem::ImageList& expected = direct[0]->Children();
    ASSERT_EQ(item.Children().size(), expected.size());
    for (size_t k = 0; k + 1 < expected.size(); ++k) {
      EXPECT_EQ(item.Children()[k]->ResourceName, expected[k]->ResourceName);
      EXPECT_TRUE(SamePixels(item.Children()[k]->Bitmap, expected[k]->Bitmap)) << k;
    }
    EXPECT_EQ(item.Children().back()->ResourceName, ThumbnailImageName);
  }

  QTemporaryDir Folder;
  TStyleList List;
};

}  // namespace

TEST_F(StyleLibraryTest, BuiltInStylesFirstThenMarkedUserStyles)
{
  AddStyle("b.qfsp", 2);
  AddStyle("custom_2.qfsp", 12);
  AddStyle("a.qfsp", 1);
  AddStyle("custom_10.qfsp", 110);
  AddStyle("Custom_1.qfsp", 3);  // capital C: a built-in style
  AddStyle("x.QFSP", 99);        // the mask is case-sensitive
  AddStyle("custom_bad.qfsp", 98, false);
  AddStyle(".hidden.qfsp", 0.5f);
  ASSERT_TRUE(QDir(Folder.path()).mkdir("d.qfsp"));
  ASSERT_TRUE(QDir(Folder.path()).mkdir("custom_d.qfsp"));
  QFile jpg(Folder.filePath("default.jpg"));
  ASSERT_TRUE(jpg.open(QIODevice::WriteOnly));
  jpg.write("not looked at");
  jpg.close();

  Load();
  // Each pass in name order by character code, numbers by value.
  EXPECT_EQ(Angles(), std::vector<float>({0.5f, 3, 1, 2, 12, 110}));
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(List[i]->TagText.isEmpty()) << i;
    EXPECT_TRUE(List[i]->BindingName.isEmpty()) << i;
  }
  EXPECT_EQ(List[4]->TagText, "custom");
  EXPECT_EQ(List[4]->BindingName, Folder.filePath("custom_2.qfsp"));
  EXPECT_EQ(List[5]->BindingName, Folder.filePath("custom_10.qfsp"));
}

TEST_F(StyleLibraryTest, AppendsAfterTheStylesAlreadyInTheList)
{
  List.push_back(std::make_unique<TpvStyleItem>());
  List[0]->Angle = -1;
  AddStyle("custom_1.qfsp", 7);
  Load();
  EXPECT_EQ(Angles(), std::vector<float>({-1, 7}));
  EXPECT_TRUE(List[0]->TagText.isEmpty());
  EXPECT_EQ(List[1]->TagText, "custom");
}

TEST_F(StyleLibraryTest, UserFileWithWrongMagicMarksNothing)
{
  AddStyle("a.qfsp", 1);
  AddStyle("custom_1.qfsp", 5, false);
  Load();
  ASSERT_EQ(List.size(), 1u);
  EXPECT_TRUE(List[0]->TagText.isEmpty());
}

TEST_F(StyleLibraryTest, MissingOrEmptyFolderGivesNoStyle)
{
  Load();
  EXPECT_TRUE(List.empty());
  EXPECT_NO_THROW(LoadStyles(List, Folder.filePath("nowhere")));
  EXPECT_TRUE(List.empty());
}

TEST_F(StyleLibraryTest, UnopenableFileStopsTheScan)
{
  AddStyle("a.qfsp", 1);
  AddStyle("c.qfsp", 3);
  AddStyle("custom_1.qfsp", 5);
  const QString blocked = Folder.filePath("b.qfsp");
  if (geteuid() != 0) {
    AddStyle("b.qfsp", 2);
    QFile::setPermissions(blocked, {});
  } else if (!QFile::link("/sys/bus/pci/rescan", blocked)) {  // write-only, even for root
    GTEST_SKIP() << "no file that cannot be opened for reading";
  }
  if (!QFileInfo(blocked).isFile() || QFile(blocked).open(QIODevice::ReadOnly))
    GTEST_SKIP() << "no file that cannot be opened for reading";

  try {
    Load();
    FAIL() << "no open error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), QString("Unable to open file \"%1\"").arg(blocked));
  }
  EXPECT_EQ(Angles(), std::vector<float>({1}));
}

// Names are bytes: a name that is not valid UTF-8 is read like any other.
TEST_F(StyleLibraryTest, ReadsFilesWhoseNamesAreNotUtf8)
{
  AddStyleNamed("a.qfsp", 1);
  AddStyleNamed("b\xff.qfsp", 2);
  AddStyleNamed("custom_\xfe\xff.qfsp", 5);
  Load();
  EXPECT_EQ(Angles(), std::vector<float>({1, 2, 5}));
  ASSERT_EQ(List.size(), 3u);
  EXPECT_TRUE(List[1]->TagText.isEmpty());
  EXPECT_EQ(List[2]->TagText, "custom");
  EXPECT_EQ(List[2]->BindingName, Folder.filePath(QFile::decodeName("custom_\xfe\xff.qfsp")));
  // The file is known by its name's bytes and its identity, for Edit and Delete.
  EXPECT_TRUE(List[1]->FileName.isEmpty());
  EXPECT_EQ(List[2]->FileName, QByteArray("custom_\xfe\xff.qfsp"));
  struct stat status {};
  ASSERT_EQ(::stat((QFile::encodeName(Folder.path()) + "/custom_\xfe\xff.qfsp").constData(), &status), 0);
  EXPECT_EQ(List[2]->FileIdentity, FileIdentityOf(status));
  // Qt cannot list these names, so the folder's clean-up would miss them.
  for (const char* name : {"b\xff.qfsp", "custom_\xfe\xff.qfsp"})
    ::unlink((QFile::encodeName(Folder.path()) + '/' + name).constData());
}

// A file of a few kilobytes on disk whose five layers each declare 900 MB:
// the layers are passed over unread, and the styles around it load.
TEST_F(StyleLibraryTest, SparseFileOfHugeLayersIsPassedOver)
{
  constexpr qint64 kDeclared = 900'000'000;
  AddStyle("a.qfsp", 1);
  AddStyle("c.qfsp", 3);
  QFile file(Folder.filePath("b.qfsp"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  FileBytes head;
  head.Header();
  for (int record = 1; record <= 6; ++record)
    head.EmptyRecord();
  file.write(head.U32(0).Data);
  for (int layer = 0; layer < 5; ++layer) {
    file.write(FileBytes().U32(0xFFFFFFFF).Str({}).U32(uint32_t(kDeclared)).Data);
    ASSERT_TRUE(file.seek(file.pos() + kDeclared));  // a hole
  }
  file.write(FileBytes().Shape(2, 2).EmptyRecord().Data);
  file.close();

  Load();
  EXPECT_EQ(Angles(), std::vector<float>({1, 12, 3}));
  ASSERT_EQ(List.size(), 3u);
  for (const char* layer : {"texture", "mask", "style", "top", "shadow"}) {
    const TpvImage* image = List[1]->FindImage(QString::fromLatin1(layer));
    ASSERT_NE(image, nullptr) << layer;
    EXPECT_EQ(image->Bitmap.Width(), 1) << layer;
  }
}

// Layers are decoded in parallel; the list still holds the styles in name
// order, built-in before user styles, each marked as its own file says. Large
// layers on some styles make their decoding finish out of turn.
TEST_F(StyleLibraryTest, ManyFilesKeepTheirOrderAndMarks)
{
  constexpr int kBuiltIn = 120, kUser = 80;
  std::vector<float> expected;
  for (int i = kBuiltIn - 1; i >= 0; --i)  // made in reverse: directory order is not name order
    AddStyleNamed(QByteArray("s") + QByteArray::number(i) + ".qfsp", float(i), i % 7 == 0 ? 192 : i % 3 == 0 ? 16 : 0);
  for (int i = kUser - 1; i >= 0; --i)
    AddStyleNamed(QByteArray("custom_") + QByteArray::number(i) + ".qfsp", float(1000 + i), i % 5 == 0 ? 192 : 8);
  for (int i = 0; i < kBuiltIn; ++i)
    expected.push_back(float(i));
  for (int i = 0; i < kUser; ++i)
    expected.push_back(float(1000 + i));

  Load();
  ASSERT_EQ(Angles(), expected);
  for (int i = 0; i < kBuiltIn + kUser; ++i) {
    const TpvStyleItem& item = *List[size_t(i)];
    const bool user = i >= kBuiltIn;
    EXPECT_EQ(item.TagText, user ? QString("custom") : QString()) << i;
    EXPECT_EQ(item.BindingName, user ? Folder.filePath(QString("custom_%1.qfsp").arg(i - kBuiltIn)) : QString()) << i;
    // The thumbnail image is last, 48 pixels square, and left for the caller
    // to compose.
    const TpvImage* thumbnail = item.FindImage(ThumbnailImageName);
    ASSERT_TRUE(thumbnail) << i;
    EXPECT_EQ(item.Children().back()->ResourceName, ThumbnailImageName) << i;
    ASSERT_EQ(thumbnail->Bitmap.Width(), ThumbnailSize) << i;
    ASSERT_EQ(thumbnail->Bitmap.Height(), ThumbnailSize) << i;
    EXPECT_EQ(PixelAt(thumbnail->Bitmap, ThumbnailSize / 2, ThumbnailSize / 2), 0u) << i;
  }
  // Pixels of a large layer come through whole.
  const TpvBitmap& texture = List[7]->FindImage(u"texture")->Bitmap;
  ASSERT_EQ(texture.Width(), 192);
  EXPECT_EQ(PixelAt(texture, 191, 100), uint32_t(191 * 31 + 100 * 17 + 7) << 8 | 0xFF);
}

// Each style's child images are made on a worker, or on the thread that uses
// the style first when no worker has begun it: either way they are those of
// the file, in its order. The styles are used from the last on, so that the
// using thread makes some itself while workers make others.
TEST_F(StyleLibraryTest, ChildImagesAreTheFilesWhicheverThreadMakesThem)
{
  constexpr int kStyles = 64;
  for (int i = 0; i < kStyles; ++i)
    AddStyleNamed(QByteArray("s") + QByteArray::number(i) + ".qfsp", float(i), i % 2 ? 96 : 24);
  // A list dropped at once: the jobs of its styles are never run.
  Load();
  List.clear();

  Load();
  ASSERT_EQ(List.size(), size_t(kStyles));
  for (int i = kStyles - 1; i >= 0; --i) {
    const TpvStyleItem& item = *List[size_t(i)];
    SCOPED_TRACE(i);
    ExpectImagesOfFile(item, QString("s%1.qfsp").arg(i));
  }
}

// Layers that cannot be made (the allocation cap passed) fail at the first
// use of each style, whichever thread tried; once memory allows, MakeChildren
// makes them from the file's bytes kept since: they are those of the file.
TEST_F(StyleLibraryTest, LayersThatFailedAreMadeAgainFromTheFile)
{
  constexpr int kStyles = 8;
  for (int i = 0; i < kStyles; ++i)
    AddStyleNamed(QByteArray("custom_") + QByteArray::number(i) + ".qfsp", float(i), 64);
  const int cap = allocationlimit::Megabytes();
  allocationlimit::SetMegabytes(0);
  Load();
  for (const auto& item : List)
    EXPECT_THROW(item->Children(), std::bad_alloc);
  allocationlimit::SetMegabytes(cap);
  ASSERT_EQ(List.size(), size_t(kStyles));
  for (int i = 0; i < kStyles; ++i) {
    TpvStyleItem& item = *List[size_t(i)];
    EXPECT_TRUE(item.Children().empty()) << i;
    item.MakeChildren();
    SCOPED_TRACE(i);
    ExpectImagesOfFile(item, QString("custom_%1.qfsp").arg(i));
  }
}

// With many files, one that cannot be opened still stops the scan there: the
// styles of the files before it are in the list, none after it.
TEST_F(StyleLibraryTest, UnopenableFileAmongManyStopsTheScanThere)
{
  constexpr int kBefore = 60, kAfter = 30;
  for (int i = 0; i < kBefore + 1 + kAfter; ++i)
    if (i != kBefore)
      AddStyleNamed(QByteArray("s") + QByteArray::number(i) + ".qfsp", float(i), i % 4 == 0 ? 256 : 0);
  AddStyleNamed("custom_1.qfsp", 1000);
  const QString blocked = Folder.filePath(QString("s%1.qfsp").arg(kBefore));
  if (geteuid() != 0) {
    AddStyleNamed(QFile::encodeName(QFileInfo(blocked).fileName()), float(kBefore));
    QFile::setPermissions(blocked, {});
  } else if (!QFile::link("/sys/bus/pci/rescan", blocked)) {  // write-only, even for root
    GTEST_SKIP() << "no file that cannot be opened for reading";
  }
  if (!QFileInfo(blocked).isFile() || QFile(blocked).open(QIODevice::ReadOnly))
    GTEST_SKIP() << "no file that cannot be opened for reading";

  EXPECT_THROW(Load(), EFOpenError);
  std::vector<float> expected;
  for (int i = 0; i < kBefore; ++i)
    expected.push_back(float(i));
  EXPECT_EQ(Angles(), expected);
}

// A scan on its own thread gives what LoadStyles gives: the styles appended
// after those in the list, and a failure raised after the styles before it.
TEST_F(StyleLibraryTest, ScanOnItsOwnThreadGivesWhatLoadStylesGives)
{
  AddStyle("b.qfsp", 2);
  AddStyle("a.qfsp", 1);
  AddStyle("custom_1.qfsp", 3);
  {
    TStyleScan scan(Folder.path());
    List.push_back(std::make_unique<TpvStyleItem>());
    scan.TakeInto(List);
  }
  EXPECT_EQ(Angles(), std::vector<float>({0, 1, 2, 3}));
  EXPECT_EQ(List[3]->TagText, QString("custom"));
  EXPECT_NE(List[3]->FindImage(ThumbnailImageName), nullptr);

  const QString blocked = Folder.filePath("b.qfsp");
  if (geteuid() != 0)
    QFile::setPermissions(blocked, {});
  else if (!QFile::remove(blocked) || !QFile::link("/sys/bus/pci/rescan", blocked))
    GTEST_SKIP() << "no file that cannot be opened for reading";
  if (!QFileInfo(blocked).isFile() || QFile(blocked).open(QIODevice::ReadOnly))
    GTEST_SKIP() << "no file that cannot be opened for reading";
  List.clear();
  TStyleScan failing(Folder.path());
  EXPECT_THROW(failing.TakeInto(List), EFOpenError);
  EXPECT_EQ(Angles(), std::vector<float>({1}));
}

namespace {

// Ends the process with 0 when StylesFolder() is "styles" beside the
// executable. Run in a process of its own, so that the application object is
// made before any thread starts, as the program makes it: Qt's event loop
// library sets up its shared state on the main thread first.
[[noreturn]] void exitWithStylesFolderCheck()
{
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  const QCoreApplication app(argc, argv);
  std::exit(StylesFolder() == QCoreApplication::applicationDirPath() + "/styles" ? 0 : 1);
}

}  // namespace

TEST(StylesFolder, IsBesideTheExecutable)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitWithStylesFolderCheck(), ::testing::ExitedWithCode(0), "");
}
