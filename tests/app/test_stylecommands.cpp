// The style list commands of the main window: "Create..." and "Edit..." open
// the custom style editor, "Delete" erases a user style with its file.
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "styleeditor/editorfixture.h"

class TestStyleCommands : public QObject {
  Q_OBJECT

private:
  QTemporaryDir FDir;
  int FFolders = 0;

  // A fresh styles folder below parent: the built-in styles, then the user
  // styles named, a default picture.
  QString stylesFolder(const QStringList& builtIn, const QStringList& user, const QString& parent = {})
  {
    const QString folder = (parent.isEmpty() ? FDir.path() : parent) + QStringLiteral("/styles%1").arg(++FFolders);
    QDir().mkpath(folder);
    for (const QString& name : builtIn)
      WriteSampleStyle(folder + u'/' + name, 2, 15);
    for (const QString& name : user)
      WriteSampleStyle(folder + u'/' + name, 1);
    SamplePicture(320, 240).save(folder + QStringLiteral("/default.jpg"));
    return folder;
  }
  // Clicks "Create..." or "Edit..."; check runs on the open editor, which
  // then closes with the button given.
  void openEditor(TfrmMain& w, const std::function<void(TfrmCustomStyle&)>& check, bool ok)
  {
    QPointer<TfrmCustomStyle> shown;
    QTimer::singleShot(0, &w, [&] {
      shown = qobject_cast<TfrmCustomStyle*>(QApplication::activeModalWidget());
      QVERIFY(shown);
      QCOMPARE(frmCustomStyle, shown.data());
      QCOMPARE(shown->parent(), &w);
      check(*shown);
      QTest::mouseClick(ok ? Control<QPushButton>(*shown, "Button1") : Control<QPushButton>(*shown, "Button2"),
                        Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(w, "btnAddStyle"), Qt::LeftButton);
    QVERIFY(shown.isNull());  // freed
    QCOMPARE(frmCustomStyle, nullptr);
  }

private slots:
  void initTestCase()
  {
    FailOnQtWarnings();
    QVERIFY(FDir.isValid());
  }

  void init() { FailOnQtWarnings(); }

  void createAndEditOpenTheEditor_data()
  {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("ok");
    QTest::newRow("create, cancel") << 0 << "Create..." << false;
    QTest::newRow("create, ok") << 0 << "Create..." << true;
    QTest::newRow("edit, cancel") << 1 << "Edit..." << false;
    QTest::newRow("edit, ok") << 1 << "Edit..." << true;
  }
  void createAndEditOpenTheEditor()
  {
    QFETCH(int, selected);
    QFETCH(QString, caption);
    QFETCH(bool, ok);
    const QString folder = stylesFolder({QStringLiteral("a.qfsp")}, {QStringLiteral("custom_1.qfsp")});
    auto w = OpenWindow(folder);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(selected);
    QCOMPARE(Control<QPushButton>(*w, "btnAddStyle")->text(), caption);
    const TpvStyleItem& style = *w->listStyle()->Selected();
    openEditor(
      *w,
      [&](TfrmCustomStyle& e) {
        QVERIFY(e.isModal());
        QCOMPARE(e.EditItem->Kind, style.TagText == UserStyleTag ? style.Kind : uint8_t(0));
      },
      ok);
    // OK on a built-in style adds a style; everything else keeps the count.
    QCOMPARE(w->listStyle()->Items().size(), size_t(ok && selected == 0 ? 3 : 2));
    QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/custom_2.qfsp")), ok && selected == 0);
  }

  void deleteKeepsTheSelectedIndex_data()
  {
    QTest::addColumn<QStringList>("user");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("selectedAfter");
    const QStringList three{u"custom_1.qfsp"_qs, u"custom_2.qfsp"_qs, u"custom_3.qfsp"_qs};
    QTest::newRow("middle") << three << 2 << 2;  // the next one moves up
    QTest::newRow("last") << three << 3 << 2;
    QTest::newRow("only") << QStringList{u"custom_1.qfsp"_qs} << 0 << -1;
  }
  void deleteKeepsTheSelectedIndex()
  {
    QFETCH(QStringList, user);
    QFETCH(int, selected);
    QFETCH(int, selectedAfter);
    const bool withBuiltIn = user.size() > 1;
    const QString folder = stylesFolder(withBuiltIn ? QStringList{u"a.qfsp"_qs} : QStringList(), user);
    auto w = OpenWindow(folder);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(selected);
    const QString path = w->listStyle()->Selected()->BindingName;
    const QString following = selected + 1 < int(w->listStyle()->Items().size())
                                ? w->listStyle()->Items()[selected + 1]->BindingName
                                : QString();
    const QImage preview = Control<TImageView>(*w, "image256")->Bitmap.Image().copy();
    QSignalSpy changes(w->listStyle(), &TStyleListBox::Change);
    QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"), Qt::LeftButton);

    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(w->listStyle()->Items().size(), size_t(user.size() + (withBuiltIn ? 0 : -1)));
    QCOMPARE(w->listStyle()->ItemIndex(), selectedAfter);
    if (!following.isEmpty())
      QCOMPARE(w->listStyle()->Selected()->BindingName, following);
    // No change event and no update: buttons and previews stay as they were.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(Control<QPushButton>(*w, "btnAddStyle")->text(), QStringLiteral("Edit..."));
    QVERIFY(!Control<QPushButton>(*w, "btnDeleteStyle")->isHidden());
    QCOMPARE(Control<TImageView>(*w, "image256")->Bitmap.Image(), preview);
    for (const QString& name : user)
      QCOMPARE(QFileInfo::exists(folder + u'/' + name), folder + u'/' + name != path);
    if (selectedAfter < 0) {
      QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"),
                        Qt::LeftButton);  // nothing is selected: nothing happens
      QCOMPARE(w->listStyle()->Items().size(), size_t(0));
    }
  }

  void deleteLeavesTheStyle_data()
  {
    QTest::addColumn<QString>("how");
    QTest::newRow("built-in style") << "built-in";
    QTest::newRow("file removed outside") << "removed";
    QTest::newRow("file cannot be erased") << "folder";
  }
  void deleteLeavesTheStyle()
  {
    QFETCH(QString, how);
    const QString folder = stylesFolder({QStringLiteral("a.qfsp")}, {QStringLiteral("custom_1.qfsp")});
    auto w = OpenWindow(folder);
    QVERIFY(w);
    const QString path = folder + QStringLiteral("/custom_1.qfsp");
    w->listStyle()->SetItemIndex(how == u"built-in" ? 0 : 1);
    if (how == u"removed") {
      QVERIFY(QFile::remove(path));
    } else if (how == u"folder") {
      QVERIFY(QFile::remove(path));
      QVERIFY(QDir().mkdir(path));  // a folder of that name is no file to erase
    }
    const int index = w->listStyle()->ItemIndex();
    ShownFailures shown;
    // The button may still show, e.g. after an earlier deletion.
    Control<QPushButton>(*w, "btnDeleteStyle")->show();
    QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"), Qt::LeftButton);
    QCOMPARE(w->listStyle()->Items().size(), size_t(2));
    QCOMPARE(w->listStyle()->ItemIndex(), index);
    QVERIFY(shown.Messages.isEmpty());
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.qfsp")));
    if (how == u"folder")
      QVERIFY(QFileInfo(path).isDir());
  }

  // The full path is erased whatever its length, and nothing else: not the
  // file that its first 255 bytes would name.
  void deleteInALongPath()
  {
    QString parent = FDir.path();
    while (parent.size() < 300)
      parent += QStringLiteral("/a_rather_long_folder_name_for_styles");
    QVERIFY(QDir().mkpath(parent));
    const QString folder = stylesFolder({}, {QStringLiteral("custom_1.qfsp")}, parent);
    const QString path = folder + QStringLiteral("/custom_1.qfsp");
    QVERIFY(path.toUtf8().size() > 255);
    const QString shortened = QString::fromUtf8(path.toUtf8().left(255));
    QVERIFY(QDir().mkpath(QFileInfo(shortened).path()));
    QFile other(shortened);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    auto w = OpenWindow(folder);
    QVERIFY(w);
    QCOMPARE(w->listStyle()->Selected()->BindingName, path);
    QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"), Qt::LeftButton);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(w->listStyle()->Items().size(), size_t(0));
    QVERIFY(QFileInfo::exists(shortened));
  }
};

int main(int argc, char* argv[])
{
  TApplication application(argc, argv);
  TestStyleCommands test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_stylecommands.moc"
