// Where user styles are read from and stored: the styles folder beside the
// program while the user can write it, else a folder of the user's own under
// $XDG_DATA_HOME. Through the window's start-up and the editor's store.
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foldersnapshot.h"
#include "readonlyfolders.h"
#include "styleeditor/editorfixture.h"

class TestStyleFolders : public QObject {
  Q_OBJECT

private:
  QTemporaryDir FDir;
  int FCases = 0;

  static QStringList bindingNames(const TfrmMain& w)
  {
    QStringList names;
    for (const auto& item : w.listStyle()->Items())
      names.append(item->TagText == UserStyleTag ? item->BindingName : QStringLiteral("built-in"));
    return names;
  }

  static mode_t modeOf(const QString& path)
  {
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
  }

  // Opens the editor on the selected style, moves a corner there and presses OK;
  // the messages the window showed.
  static QStringList editAndStore(QPoint corner)
  {
    ShownFailures shown;
    auto e = OpenEditor();
    if (!e)
      return {QStringLiteral("no editor")};
    DragHandle(Control<TSelectionPoint>(*e, "spTopLeft"), corner);
    QTest::mouseClick(Control<QPushButton>(*e, "Button1"), Qt::LeftButton);
    ShownFailures::Deliver();
    return shown.Messages;
  }

private slots:
  void initTestCase()
  {
    FailOnQtWarnings();
    QVERIFY(FDir.isValid());
  }

  void init() { FailOnQtWarnings(); }

  void cleanup()
  {
    gReadOnlyFolders.clear();
    qunsetenv("XDG_DATA_HOME");
  }

  void userStylesFolder_data()
  {
    QTest::addColumn<bool>("programWritable");
    QTest::addColumn<QString>("userFolder");  // what is at $XDG_DATA_HOME/foldwright/styles
    QTest::addColumn<QStringList>("listed");  // user styles at start, by folder: p beside the program, u the user's
    QTest::addColumn<QString>("stored");      // where a new style goes, "" when it cannot be stored
    QTest::newRow("program folder writable") << true << "styles" << QStringList{"p1"} << "p2";
    QTest::newRow("program folder read-only, user folder missing") << false << "" << QStringList{"p1"} << "u1";
    QTest::newRow("both present, styles in each") << false << "styles" << QStringList{"p1", "u1", "u2"} << "u3";
    QTest::newRow("user folder a link") << false << "link" << QStringList{"p1"} << "";
    QTest::newRow("user's data folder a link to it") << false << "linked parent" << QStringList{"p1"} << "";
    QTest::newRow("neither writable") << false << "unwritable" << QStringList{"p1"} << "";
  }
  // Where a new style lands, what a restart lists, and that Edit and Delete
  // change only the file the style was read from, also where both folders
  // hold a file of the same name.
  void userStylesFolder()
  {
    QFETCH(bool, programWritable);
    QFETCH(QString, userFolder);
    QFETCH(QStringList, listed);
    QFETCH(QString, stored);

    const QString root = FDir.filePath(QStringLiteral("case%1").arg(++FCases));
    const QString program = QDir(root).filePath(QStringLiteral("lib/foldwright/styles"));
    QString data = root + QStringLiteral("/data");
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(program) && QDir().mkpath(elsewhere));
    WriteSampleStyle(program + QStringLiteral("/a.qfsp"), 2, 15);
    WriteSampleStyle(program + QStringLiteral("/custom_1.qfsp"), 2, 25);
    SamplePicture(160, 120).save(program + QStringLiteral("/default.jpg"));
    WriteSampleStyle(elsewhere + QStringLiteral("/custom_1.qfsp"), 2, 35);
    const QString user = data + QStringLiteral("/foldwright/styles");
    if (userFolder == u"styles") {
      QVERIFY(QDir().mkpath(user));
      WriteSampleStyle(user + QStringLiteral("/custom_1.qfsp"), 2, 45);
      WriteSampleStyle(user + QStringLiteral("/custom_2.qfsp"), 2, 55);
    } else if (userFolder == u"link") {
      QVERIFY(QDir().mkpath(data + QStringLiteral("/foldwright")));
      QVERIFY(QFile::link(elsewhere, user));
    } else if (userFolder == u"linked parent") {
      QVERIFY(QDir().mkpath(data));
      QVERIFY(QFile::link(elsewhere, data + QStringLiteral("/foldwright")));
      QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/styles")));
    } else if (userFolder == u"unwritable") {
      data = root + QStringLiteral("/not-a-folder");  // no folder can be made below a file
      QVERIFY(WriteWholeFile(data, "file"));
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    if (!programWritable) {
      gReadOnlyFolders = {program};
      QVERIFY(::chmod(QFile::encodeName(program).constData(), 0555) == 0);
    }
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(program).constData(), 0755); });
    const QString userStyles = data + QStringLiteral("/foldwright/styles");
    const auto pathOf = [&](const QString& place) {
      return (place.startsWith(u'p') ? program : userStyles) + QStringLiteral("/custom_%1.qfsp").arg(place.mid(1));
    };
    QStringList expected{QStringLiteral("built-in")};
    for (const QString& place : listed)
      expected.append(pathOf(place));

    auto w = OpenWindow(program);
    QVERIFY(w);
    QCOMPARE(bindingNames(*w), expected);

    // Create
    QStringList before = FolderContents(root);
    w->listStyle()->SetItemIndex(0);
    const QStringList messages = editAndStore(QPoint(70, 100));
    if (stored.isEmpty()) {
      QCOMPARE(messages,
               QStringList{QStringLiteral("Unable to create file \"%1\"").arg(userStyles + "/custom_1.qfsp")});
      QCOMPARE(FolderContents(root), before);
    } else {
      QCOMPARE(messages, QStringList());
      expected.append(pathOf(stored));
      QCOMPARE(bindingNames(*w), expected);
      QVERIFY(QFileInfo(pathOf(stored)).isFile());
      if (stored.startsWith(u'u') && userFolder.isEmpty()) {
        QCOMPARE(modeOf(data), mode_t(0700));
        QCOMPARE(modeOf(data + QStringLiteral("/foldwright")), mode_t(0700));
        QCOMPARE(modeOf(userStyles), mode_t(0700));
      }
      // Nothing but the new file, and the folders made for it, is added.
      QStringList added = FolderContents(root);
      for (const QString& entry : before)
        QVERIFY(added.removeOne(entry));
      QStringList addedPaths;
      for (const QString& entry : added)
        addedPaths.append(entry.section(u' ', 0, 0));
      QStringList made{QDir(root).relativeFilePath(pathOf(stored))};
      if (userFolder.isEmpty() && stored.startsWith(u'u'))
        made << "data"
             << "data/foldwright"
             << "data/foldwright/styles";
      made.sort();
      QCOMPARE(addedPaths, made);
    }

    // Edit a style of the user's folder (the first, which may share its name
    // with one beside the program), else the last; then delete another.
    // Only their own files change. Styles beside a read-only program are
    // left alone: root could change them all the same.
    const auto& items = w->listStyle()->Items();
    const auto changeable = [&](const QString& path) {
      return !path.isEmpty() && (programWritable || !path.startsWith(program + u'/'));
    };
    const auto inUserFolder = [&](const auto& item) { return item->BindingName.startsWith(userStyles + u'/'); };
    const auto first = std::find_if(items.begin(), items.end(), inUserFolder);
    const int editedIndex = int(first != items.end() ? first - items.begin() : qsizetype(items.size()) - 1);
    const QString edited = items[size_t(editedIndex)]->BindingName;
    if (changeable(edited)) {
      before = FolderContents(root);
      w->listStyle()->SetItemIndex(editedIndex);
      QCOMPARE(editAndStore(QPoint(80, 110)), QStringList());
      const QString relative = QDir(root).relativeFilePath(edited) + u' ';
      QStringList changed = FolderContents(root);
      QCOMPARE(changed.filter(relative).size(), 1);
      QVERIFY(changed.filter(relative) != before.filter(relative));
      changed.removeIf([&](const QString& e) { return e.startsWith(relative); });
      before.removeIf([&](const QString& e) { return e.startsWith(relative); });
      QCOMPARE(changed, before);
    }
    for (int i = int(items.size()) - 1; i > 0; --i) {
      const QString deleted = items[size_t(i)]->BindingName;
      if (i == editedIndex || !changeable(deleted))
        continue;
      before = FolderContents(root);
      w->listStyle()->SetItemIndex(i);
      QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"), Qt::LeftButton);
      QVERIFY(!QFileInfo::exists(deleted));
      before.removeIf([&](const QString& e) { return e.startsWith(QDir(root).relativeFilePath(deleted) + u' '); });
      QCOMPARE(FolderContents(root), before);
      expected.removeOne(deleted);
      break;
    }

    // A restart lists what is left, from the same folders.
    w.reset();
    auto restarted = OpenWindow(program);
    QVERIFY(restarted);
    QCOMPARE(bindingNames(*restarted), expected);
  }
};

int main(int argc, char* argv[])
{
  TApplication application(argc, argv);
  TestStyleFolders test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_stylefolders.moc"
