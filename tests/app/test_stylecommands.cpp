// The style list commands of the main window: "Create..." and "Edit..." open
// the custom style editor, "Delete" erases a user style with its file.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include "allocationlimit.h"
#include "foldersnapshot.h"
#include "styleeditor/editorfixture.h"

#include <dirent.h>
#include <fcntl.h>

#include <memory>
#include <new>
#include <set>
#include <vector>

class TestStyleCommands : public QObject {
  Q_OBJECT

private:
  QTemporaryDir FDir;
  int FFolders = 0;
  int FSaved = 0;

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
  // A user style with four opaque layers whose colours tell the style apart.
  static void writeStyleWithLayers(const QString& path, int number)
  {
    TpvStyleItem item;
    item.Kind = 2;
    item.Angle = float(10 * number);
    for (const QString& layer : {TextureLayerName, MaskLayerName, BackgroundLayerName, FrontLayerName}) {
      TpvBitmap& bitmap = item.AddImage(layer, false).Bitmap;
      bitmap.SetSize(LayerSize, LayerSize);
      bitmap.Clear(0xFF000000u | uint32_t(number * 40 + layer.size()) << 8 | uint32_t(layer.size() * 30));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(WriteStyleFile(file, item));
  }
  // The layers of a style file, in the file's order.
  static std::vector<QImage> layersOf(const QString& path)
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return {};
    TStyleList list;
    TPictureSource source;
    ReadStyleFile(list, file, source);
    std::vector<QImage> layers;
    for (const auto& style : list)
      for (const auto& child : style->Children())
        if (child->ResourceName != ThumbnailImageName && !child->ResourceName.endsWith(LayerCopySuffix))
          layers.push_back(child->Bitmap.Image().copy());
    return layers;
  }

  // What the window shows of the selected style and what Save writes.
  struct TShown {
    QString Caption;
    bool DeleteShown;
    QImage Preview;
    QImage Saved;
    bool operator==(const TShown&) const = default;
  };
  TShown shown(TfrmMain& w)
  {
    const QString png = FDir.filePath(QStringLiteral("saved%1.png").arg(++FSaved));
    Control<QComboBox>(w, "popupFormat")->setCurrentIndex(2);  // PNG
    QTimer::singleShot(0, &w, [png] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      dialog->setDirectory(QFileInfo(png).absolutePath());
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(png).fileName());
      static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(Control<QToolButton>(w, "btnSave"), Qt::LeftButton);
    return {Control<QPushButton>(w, "btnAddStyle")->text(), !Control<QPushButton>(w, "btnDeleteStyle")->isHidden(),
            Control<TImageView>(w, "image256")->Bitmap.Image().copy(),
            QImage(png).convertToFormat(QImage::Format_RGBA8888)};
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

  void deleteUpdatesForTheStyleNowSelected_data()
  {
    QTest::addColumn<QStringList>("user");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("selectedAfter");
    const QStringList three{u"custom_1.qfsp"_qs, u"custom_2.qfsp"_qs, u"custom_3.qfsp"_qs};
    QTest::newRow("middle") << three << 2 << 2;  // the next one moves up
    QTest::newRow("last") << three << 3 << 2;
    QTest::newRow("last, a built-in style follows") << QStringList{u"custom_1.qfsp"_qs} << 1 << 0;
    QTest::newRow("only") << QStringList{u"custom_1.qfsp"_qs} << 0 << -1;
  }
  // The index is kept, and the previews, the buttons and what Save writes
  // follow the style now selected, as a fresh selection of it gives them.
  void deleteUpdatesForTheStyleNowSelected()
  {
    QFETCH(QStringList, user);
    QFETCH(int, selected);
    QFETCH(int, selectedAfter);
    const bool withBuiltIn = selected > 0;
    const QString folder = stylesFolder(withBuiltIn ? QStringList{u"a.qfsp"_qs} : QStringList(), {});
    for (int i = 0; i < user.size(); ++i)  // each user style looks different
      WriteSampleStyle(folder + u'/' + user[i], 2, 20.0f * float(i + 1));
    auto w = OpenWindow(folder);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(selected);
    const QString path = w->listStyle()->Selected()->BindingName;
    const QString following = selected + 1 < int(w->listStyle()->Items().size())
                                ? w->listStyle()->Items()[selected + 1]->BindingName
                                : QString();
    QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"), Qt::LeftButton);

    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(w->listStyle()->Items().size(), size_t(user.size() + (withBuiltIn ? 0 : -1)));
    QCOMPARE(w->listStyle()->ItemIndex(), selectedAfter);
    if (!following.isEmpty())
      QCOMPARE(w->listStyle()->Selected()->BindingName, following);
    for (const QString& name : user)
      QCOMPARE(QFileInfo::exists(folder + u'/' + name), folder + u'/' + name != path);
    const TShown afterDeletion = shown(*w);

    if (selectedAfter >= 0) {
      w->listStyle()->SetItemIndex(selectedAfter == 0 ? 1 : 0);
      w->listStyle()->SetItemIndex(selectedAfter);
      QCOMPARE(shown(*w), afterDeletion);
    } else {
      // As in a window that started without styles.
      auto fresh = OpenWindow(stylesFolder({}, {}));
      QVERIFY(fresh);
      QCOMPARE(afterDeletion, shown(*fresh));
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

  void plantedEntries_data()
  {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("command");
    for (const char* planted :
         {"link to a file of the user's", "link to a built-in style", "link to the file read", "dangling link", "FIFO",
          "folder", "file replaced by another", "file rewritten in place", "nothing"}) {
      for (const char* command : {"create", "edit", "delete"})
        QTest::addRow("%s, %s", planted, command) << QString::fromLatin1(planted) << QString::fromLatin1(command);
    }
  }
  // Whatever takes the user style's name after it was read: Create takes
  // another number, Edit->OK fails as a file that cannot be created and keeps
  // the editor open, Delete does nothing and says nothing. Nothing in or
  // outside the styles folder changes but the new style's file.
  void plantedEntries()
  {
    QFETCH(QString, planted);
    QFETCH(QString, command);
    const QString root = FDir.filePath(QStringLiteral("planted%1").arg(++FFolders));
    const QString folder = stylesFolder({QStringLiteral("a.qfsp")}, {QStringLiteral("custom_1.qfsp")}, root);
    const QString path = folder + QStringLiteral("/custom_1.qfsp");
    const QString outside = root + QStringLiteral("/outside.qfsp");
    const QString moved = root + QStringLiteral("/moved.qfsp");
    WriteSampleStyle(outside, 2, 5);
    auto w = OpenWindow(folder);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(command == u"create" ? 0 : 1);
    const TpvStyleItem* style = w->listStyle()->Items()[1].get();
    const uint8_t kindBefore = style->Kind;

    if (planted != u"file rewritten in place")
      QVERIFY(QFile::rename(path, moved));  // the file read stays, out of the way
    const QByteArray at = QFile::encodeName(path);
    if (planted == u"link to a file of the user's")
      QVERIFY(QFile::link(outside, path));
    else if (planted == u"link to a built-in style")
      QVERIFY(QFile::link(QStringLiteral("a.qfsp"), path));
    else if (planted == u"link to the file read")
      QVERIFY(QFile::link(moved, path));
    else if (planted == u"dangling link")
      QVERIFY(QFile::link(root + QStringLiteral("/nothing.qfsp"), path));
    else if (planted == u"FIFO")
      QCOMPARE(::mkfifo(at.constData(), 0666), 0);
    else if (planted == u"folder")
      QVERIFY(QDir().mkdir(path));
    else if (planted == u"file replaced by another")
      WriteSampleStyle(path, 1);
    else if (planted == u"file rewritten in place")
      QVERIFY(QFile::resize(path, QFileInfo(path).size() + 1));
    const QStringList before = FolderContents(root);
    const size_t count = w->listStyle()->Items().size();

    ShownFailures shown;
    if (command == u"delete") {
      QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"), Qt::LeftButton);
      QCOMPARE(w->listStyle()->Items().size(), count);
      QCOMPARE(w->listStyle()->ItemIndex(), 1);
      QCOMPARE(shown.Messages, QStringList());
      QCOMPARE(FolderSnapshot(root), before.join(u'\n').toStdString());
      return;
    }
    auto e = OpenEditor();
    QVERIFY(e);
    DragHandle(Control<TSelectionPoint>(*e, "spTopLeft"), QPoint(70, 100));
    QTest::mouseClick(Control<QPushButton>(*e, "Button1"), Qt::LeftButton);
    ShownFailures::Deliver();
    if (command == u"edit") {
      QCOMPARE(shown.Messages, QStringList{QStringLiteral("Unable to create file \"%1\"").arg(path)});
      QVERIFY(e->isVisible());
      QCOMPARE(style->Kind, kindBefore);
      QCOMPARE(w->listStyle()->Items().size(), count);
      QCOMPARE(FolderSnapshot(root), before.join(u'\n').toStdString());
      return;
    }
    // Create: the first number nothing has.
    QCOMPARE(shown.Messages, QStringList());
    const QString stored =
      folder + (planted == u"nothing" ? QStringLiteral("/custom_1.qfsp") : QStringLiteral("/custom_2.qfsp"));
    QCOMPARE(w->listStyle()->Items().size(), count + 1);
    QCOMPARE(w->listStyle()->Selected()->BindingName, stored);
    QStringList expected = before;
    expected.append(FolderContents(root).filter(QDir(root).relativeFilePath(stored) + u' '));
    expected.sort();
    QCOMPARE(expected.size(), before.size() + 1);
    QCOMPARE(FolderSnapshot(root), expected.join(u'\n').toStdString());
  }

  void layersThatFailedAreNeverWrittenBack_data()
  {
    QTest::addColumn<bool>("failAtStart");
    QTest::addColumn<bool>("memoryBack");
    QTest::newRow("no failure") << false << true;
    QTest::newRow("failed at start, memory back for Edit and Delete") << true << true;
    QTest::newRow("failed at start, memory still short") << true << false;
  }
  // Every layer job fails while the window starts (the allocation cap at 0),
  // then Edit->OK, Delete and a restart. While memory is short, choosing,
  // Edit and Delete try again and show the failure: the editor does not open
  // and no file changes. Once memory is back, the failure leaves no trace:
  // Edit->OK rewrites the file from its own layers, Delete erases it, and
  // the next start shows every style left with its layers.
  void layersThatFailedAreNeverWrittenBack()
  {
    QFETCH(bool, failAtStart);
    QFETCH(bool, memoryBack);
    const QString folder = stylesFolder({QStringLiteral("a.qfsp")}, {});
    constexpr int kUserStyles = 3;
    std::vector<std::vector<QImage>> layers;
    for (int i = 1; i <= kUserStyles; ++i) {
      writeStyleWithLayers(folder + QStringLiteral("/custom_%1.qfsp").arg(i), i);
      layers.push_back(layersOf(folder + QStringLiteral("/custom_%1.qfsp").arg(i)));
      QCOMPARE(layers.back().size(), size_t(4));
    }
    const QStringList before = FolderContents(folder);
    const int cap = allocationlimit::Megabytes();
    const auto restoreCap = qScopeGuard([cap] { allocationlimit::SetMegabytes(cap); });

    ShownFailures shown;
    if (failAtStart)
      allocationlimit::SetMegabytes(0);
    auto w = OpenWindow(folder);
    QVERIFY(w);
    TStyleListBox& list = *w->listStyle();
    QCOMPARE(list.Items().size(), size_t(1 + kUserStyles));
    for (const auto& item : list.Items()) {  // whichever thread gets to them
      try {
        item->Children();
      } catch (const std::bad_alloc&) {
      }
      QCOMPARE(item->Children().empty(), failAtStart);
    }
    allocationlimit::SetMegabytes(cap);
    QVERIFY(DragFiles(Control<TSourceScrollBox>(*w, "scrollSource")->viewport(),
                      {SavePicture(FDir, QStringLiteral("picture.png"), 200, 150)}, true));
    ShownFailures::Deliver();
    shown.Messages.clear();

    if (!memoryBack)
      allocationlimit::SetMegabytes(0);
    list.SetItemIndex(1);
    QCOMPARE(Control<QPushButton>(*w, "btnAddStyle")->text(), QStringLiteral("Edit..."));
    bool editorOpened = false;
    QTimer::singleShot(0, w.get(), [&] {
      if (auto* editor = qobject_cast<TfrmCustomStyle*>(QApplication::activeModalWidget())) {
        editorOpened = true;
        QTest::mouseClick(Control<QPushButton>(*editor, "Button1"), Qt::LeftButton);
      }
    });
    QTest::mouseClick(Control<QPushButton>(*w, "btnAddStyle"), Qt::LeftButton);
    QCOMPARE(editorOpened, memoryBack);
    list.SetItemIndex(2);
    QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"), Qt::LeftButton);
    allocationlimit::SetMegabytes(cap);
    ShownFailures::Deliver();
    // Each deliberate use tried once: choosing and Edit, choosing and Delete.
    QCOMPARE(shown.Messages, memoryBack ? QStringList() : QStringList(4, QString::fromLatin1(std::bad_alloc().what())));

    if (memoryBack) {
      QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/custom_2.qfsp")));
      QVERIFY(layersOf(folder + QStringLiteral("/custom_1.qfsp")) == layers[0]);
      QStringList expected = before.filter(QRegularExpression(QStringLiteral("^(?!custom_[12][.])")));
      QCOMPARE(FolderContents(folder).filter(QRegularExpression(QStringLiteral("^(?!custom_1[.])"))), expected);
    } else {
      QCOMPARE(list.Items().size(), size_t(1 + kUserStyles));
      QCOMPARE(FolderSnapshot(folder), before.join(u'\n').toStdString());
    }

    w.reset();
    auto restarted = OpenWindow(folder);
    QVERIFY(restarted);
    const auto& items = restarted->listStyle()->Items();
    for (size_t i = 1; i < items.size(); ++i) {
      const int number = QFileInfo(items[i]->BindingName).baseName().mid(7).toInt();
      QVERIFY(number >= 1 && number <= kUserStyles);
      std::vector<QImage> made;
      for (const QString& layer : {TextureLayerName, MaskLayerName, BackgroundLayerName, FrontLayerName})
        if (const TpvImage* image = items[i]->FindImage(layer))
          made.push_back(image->Bitmap.Image());
      QVERIFY2(made == layers[size_t(number - 1)], qPrintable(items[i]->BindingName));
    }
    QCOMPARE(items.size(), size_t(memoryBack ? kUserStyles : 1 + kUserStyles));
    QCOMPARE(shown.Messages.size(), memoryBack ? 0 : 4);
  }

  // A style whose thumbnail fails beside a healthy one that is chosen: the
  // previews and what Save writes follow the choice, as a fresh choice of it
  // gives them, and the failure is shown once, not again at each paint.
  void failingThumbnailBesideTheSelectedStyle()
  {
    const QString folder = stylesFolder({QStringLiteral("a.qfsp"), QStringLiteral("b.qfsp")}, {});
    WriteSampleStyle(folder + QStringLiteral("/b.qfsp"), 2, 40);
    auto fresh = OpenWindow(folder);
    QVERIFY(fresh);
    fresh->listStyle()->SetItemIndex(1);
    const TShown expected = shown(*fresh);
    fresh.reset();

    auto w = OpenWindow(folder);
    QVERIFY(w);
    QCOMPARE(w->listStyle()->ItemIndex(), 0);
    ShownFailures failures;
    w->listStyle()->Items()[0]->SetChildrenLater([]() -> TpvStyleItem::ImageList { throw std::bad_alloc(); });
    w->listStyle()->SetItemIndex(1);
    ShownFailures::Deliver();
    QCOMPARE(failures.Messages, QStringList{QString::fromLatin1(std::bad_alloc().what())});
    w->listStyle()->viewport()->repaint();
    w->listStyle()->SetItemIndex(1);
    ShownFailures::Deliver();
    QCOMPARE(failures.Messages.size(), 1);
    QCOMPARE(shown(*w), expected);
  }

  // A name that is not UTF-8 is edited and deleted by its own bytes.
  void nonUtf8NameEditedAndDeleted()
  {
    const QString folder = stylesFolder({QStringLiteral("a.qfsp")}, {});
    const QByteArray name = "custom_\xff\xfe.qfsp";
    const QByteArray native = QFile::encodeName(folder) + '/' + name;
    WriteSampleStyle(FDir.filePath(QStringLiteral("source.qfsp")), 2, 40);
    QVERIFY(::rename(QFile::encodeName(FDir.filePath(QStringLiteral("source.qfsp"))).constData(), native.constData()) ==
            0);
    auto w = OpenWindow(folder);
    QVERIFY(w);
    QCOMPARE(w->listStyle()->Items().size(), size_t(2));
    w->listStyle()->SetItemIndex(1);
    QCOMPARE(w->listStyle()->Selected()->FileName, name);
    // The folder's names as bytes, which QDir would not all show.
    const auto names = [&] {
      std::set<QByteArray> all;
      const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()), ::closedir);
      while (const dirent* entry = ::readdir(dir.get()))
        all.insert(entry->d_name);
      return all;
    };
    const std::set<QByteArray> entries = names();
    QVERIFY(entries.count(name));

    auto e = OpenEditor();
    QVERIFY(e);
    DragHandle(Control<TSelectionPoint>(*e, "spTopLeft"), QPoint(75, 103));
    QTest::mouseClick(Control<QPushButton>(*e, "Button1"), Qt::LeftButton);
    QCOMPARE(e->result(), 1);
    e.reset();
    QVERIFY(names() == entries);  // no second file
    QFile written;
    QVERIFY(written.open(::open(native.constData(), O_RDONLY | O_CLOEXEC), QIODevice::ReadOnly,
                         QFileDevice::AutoCloseHandle));
    TStyleList reread;
    TPictureSource source;
    ReadStyleFile(reread, written, source);
    QCOMPARE(reread.size(), size_t(1));
    QCOMPARE(reread[0]->Kind, uint8_t(1));
    QCOMPARE(reread[0]->Quad[0], 0.0390625f);

    QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"), Qt::LeftButton);
    QCOMPARE(w->listStyle()->Items().size(), size_t(1));
    std::set<QByteArray> left = entries;
    left.erase(name);
    QVERIFY(names() == left);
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
