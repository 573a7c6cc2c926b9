#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCoreApplication>

#include <unistd.h>

#include "fileerrors.h"
#include "stylefile.h"
#include "stylelibrary.h"
#include "testsource.h"

namespace {

class StyleLibraryTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(Folder.isValid());
    FillSolid(Source.Picture, 32, 32, 0x808080FF);
    Source.ShowWhole();
  }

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

  void Load() { LoadStyles(List, Source, Folder.path()); }

  QTemporaryDir Folder;
  TestSource Source;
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
  EXPECT_NO_THROW(LoadStyles(List, Source, Folder.filePath("nowhere")));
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

TEST(StylesFolder, IsBesideTheExecutable)
{
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name};
  QCoreApplication app(argc, argv);
  EXPECT_EQ(StylesFolder(), QCoreApplication::applicationDirPath() + "/styles");
}
