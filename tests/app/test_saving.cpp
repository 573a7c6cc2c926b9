// Saving through the dialogs and applying icons, on a main window whose size
// previews hold known pictures. Dialogs are answered by the test.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "application.h"
#include "platform/giometadata.h"
#include <sys/syscall.h>
#include <unistd.h>

#include "mainwindow.h"
#include "outsidetool.h"
#include "readonlyfolders.h"
#include "wholefile.h"
#include "windowfixture.h"

// Every file the program makes or replaces is renamed into place once complete
// (ReplaceFile). The program's calls bind to this executable's own rename and
// renameat, which note each target, in order, before the system call does the
// work.
namespace {
std::mutex gRenamedLock;
QStringList gRenamedFiles;

QString pathIn(int folder, const char* name)
{
  if (folder == AT_FDCWD || name[0] == '/')
    return QFile::decodeName(name);
  const QString link = QStringLiteral("/proc/self/fd/%1").arg(folder);
  return QFileInfo(link).symLinkTarget() + u'/' + QFile::decodeName(name);
}
}  // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
  {
    const std::lock_guard<std::mutex> lock(gRenamedLock);
    gRenamedFiles.append(pathIn(toFolder, to));
  }
  return int(syscall(SYS_renameat, fromFolder, from, toFolder, to));
}

extern "C" int rename(const char* from, const char* to) noexcept
{
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

// The files renamed into place since the last call, by canonical path.
QStringList takeRenamedFiles()
{
  const std::lock_guard<std::mutex> lock(gRenamedLock);
  QStringList files;
  for (const QString& file : std::exchange(gRenamedFiles, {}))
    files.append(QFileInfo(file).canonicalFilePath());
  return files;
}

const QString kFolderIconName = QStringLiteral(".foldwright-icon.png");
constexpr int kPreviewSizes[] = {16, 32, 48, 64, 128, 256};

// Each preview is split into a left and a right colour of its own, so an
// element written from the wrong preview, or mirrored, shows.
QRgb leftColour(int size)
{
  return qRgb(200, size % 251, 30);
}
QRgb rightColour(int size)
{
  return qRgb(20, 100, (size * 7) % 251);
}

void fillPreview(TImageView* preview, int size)
{
  QImage image(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      image.setPixel(x, y, x < size / 2 ? leftColour(size) : rightColour(size));
  preview->Bitmap.SetImage(image);
  preview->PictureChanged();
}

bool closeTo(QRgb a, QRgb b)
{
  const auto near = [](int u, int v) { return std::abs(u - v) <= 2; };
  return near(qRed(a), qRed(b)) && near(qGreen(a), qGreen(b)) && near(qBlue(a), qBlue(b)) && near(qAlpha(a), qAlpha(b));
}

// Whether the picture at path is the preview of that size.
bool isPreviewPicture(const QString& path, int size)
{
  const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
  return image.width() == size && image.height() == size &&
         closeTo(image.pixel(size / 4, size / 2), leftColour(size)) &&
         closeTo(image.pixel(3 * size / 4, size / 2), rightColour(size));
}

// Runs a program; its standard output, or none when it failed.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments)
{
  const ToolResult result = RunTool(program, arguments);
  if (result.ExitCode != 0) {
    qWarning().noquote() << program << arguments << result.Err;
    return std::nullopt;
  }
  return result.Out;
}

// Format and size as Pillow reads them, e.g. "PNG 256x256".
QString pillowFormatOf(const QString& path)
{
  return QString::fromUtf8(run(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                               "im.load()\nprint(f'{im.format} {im.size[0]}x{im.size[1]}')"),
                                path})
                             .value_or(QByteArray())
                             .trimmed());
}

// Answers the modal dialogs the program shows, one answer per new dialog, in
// order. An unanswered dialog is cancelled after a while so that no test hangs.
class DialogAnswers : public QObject {
public:
  using TAnswer = std::function<void(QWidget*)>;

  DialogAnswers()
  {
    FTimer.setInterval(5);
    connect(&FTimer, &QTimer::timeout, this, &DialogAnswers::poll);
    FTimer.start();
  }

  void Queue(std::initializer_list<TAnswer> answers)
  {
    FAnswers.insert(FAnswers.end(), answers);
    FLast = nullptr;
  }

  bool AllUsed() const { return FAnswers.empty(); }

private:
  void poll()
  {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      FWaited.invalidate();
      return;
    }
    if (modal == FLast || FAnswers.empty()) {
      if (!FWaited.isValid())
        FWaited.start();
      else if (FWaited.hasExpired(10000) && modal->isVisible())
        QMetaObject::invokeMethod(
          modal, [modal] { modal->close(); }, Qt::QueuedConnection);
      return;
    }
    FLast = modal;
    FWaited.invalidate();
    TAnswer answer = std::move(FAnswers.front());
    FAnswers.pop_front();
    // Queued, so that this timer keeps serving dialogs the answer opens.
    QMetaObject::invokeMethod(
      modal, [answer, modal] { answer(modal); }, Qt::QueuedConnection);
  }

  QTimer FTimer;
  std::deque<TAnswer> FAnswers;
  QPointer<QWidget> FLast;
  QElapsedTimer FWaited;
};

}  // namespace

class TestSaving : public QObject {
  Q_OBJECT

private:
  QTemporaryDir FDir;
  std::unique_ptr<TfrmMain> FWindow;
  DialogAnswers FAnswers;
  QStringList FMessages;  // what the default exception handler showed
  QString FProposed;      // the file name a save dialog proposed

  QString path(const QString& name) const { return FDir.filePath(name); }
  QString scratchFile() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/folder.icns"); }

  QString makeFolder(const QString& name)
  {
    const QString folder = path(name);
    QDir().mkpath(folder);
    return folder;
  }

  // An answer that notes the proposed name and confirms fileName.
  DialogAnswers::TAnswer confirm(const QString& fileName)
  {
    return [this, fileName](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      FProposed = dialog->selectedFiles().isEmpty() ? QString() : QFileInfo(dialog->selectedFiles().first()).fileName();
      // As a user does: go to the folder, type the name, confirm.
      dialog->setDirectory(QFileInfo(fileName).absolutePath());
      auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(nameEdit);
      nameEdit->setText(QFileInfo(fileName).fileName());
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which checks the name
    };
  }

  DialogAnswers::TAnswer cancel()
  {
    return [this](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      FProposed = dialog->selectedFiles().isEmpty() ? QString() : QFileInfo(dialog->selectedFiles().first()).fileName();
      dialog->reject();
    };
  }

  static DialogAnswers::TAnswer pressInMessageBox(QMessageBox::StandardButton button)
  {
    return [button](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      box->button(button)->click();
    };
  }

  // "Save..." in the given format, through the menu item that is never
  // disabled; then the default exception handler shows what failed.
  void save(int format, std::initializer_list<DialogAnswers::TAnswer> answers)
  {
    Control<QComboBox>(*FWindow, "popupFormat")->setCurrentIndex(format);
    FAnswers.Queue(answers);
    const qsizetype shownBefore = FMessages.size();
    Control<QAction>(*FWindow, "Save1")->trigger();
    QVERIFY(FAnswers.AllUsed());
    QCOMPARE(FMessages.size(), shownBefore);  // shown only after the event
    ShownFailures::Deliver();
  }

  // Drags paths onto the 256-pixel preview and drops them there when the
  // preview accepts; returns whether it accepted. Then the default exception
  // handler shows what failed.
  bool dropOnto(const QStringList& paths)
  {
    QList<QUrl> urls;
    for (const QString& p : paths)
      urls.append(QUrl::fromLocalFile(p));
    return dropOnto(urls);
  }

  bool dropOnto(const QList<QUrl>& urls, const QString& text = {})
  {
    QMimeData mime;
    if (!urls.isEmpty())
      mime.setUrls(urls);
    if (!text.isEmpty())
      mime.setText(text);
    // The editing area takes drops once a picture is loaded.
    Control<QWidget>(*FWindow, "layoutControls")->setEnabled(true);
    const auto disable = qScopeGuard([this] { Control<QWidget>(*FWindow, "layoutControls")->setEnabled(false); });
    const QPointF point(128, 128);
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Control<TImageView>(*FWindow, "image256"), &enter);
    if (!enter.isAccepted())
      return false;
    QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Control<TImageView>(*FWindow, "image256"), &drop);
    ShownFailures::Deliver();
    return true;
  }

  // Whether the folder shows the 256-pixel preview as its icon: the kept PNG,
  // the .directory entry and, with a metadata service, GIO's attribute.
  void verifyFolderIcon(const QString& folder)
  {
    const QString png = folder + QLatin1Char('/') + kFolderIconName;
    QVERIFY2(isPreviewPicture(png, 256), qPrintable(png));
    QVERIFY(ReadWholeFile(folder + QStringLiteral("/.directory")).contains("\nIcon=" + png.toUtf8() + "\n"));
    if (NoMetadataServiceReason().isEmpty())
      QCOMPARE(QUrl(CustomIconOf(folder)).toLocalFile(), png);
  }

  // Whether the file shows the 256-pixel preview as its icon through GIO's
  // attribute; skips the rest of the test without a metadata service.
  void verifyFileIcon(const QString& file)
  {
    if (const QString reason = NoMetadataServiceReason(); !reason.isEmpty())
      QSKIP(qPrintable(reason));
    const QString icon = CustomIconOf(file);
    QVERIFY2(icon.startsWith(QStringLiteral("file:///")), qPrintable(icon));
    QVERIFY(isPreviewPicture(QUrl(icon).toLocalFile(), 256));
  }

  void verifyNoIcon(const QString& item)
  {
    QVERIFY(!QFile::exists(item + QLatin1Char('/') + kFolderIconName));
    QVERIFY(!QFile::exists(item + QStringLiteral("/.directory")));
    if (NoMetadataServiceReason().isEmpty())
      QCOMPARE(CustomIconOf(item), QString());
  }

private slots:
  void initTestCase()
  {
    FailOnQtWarnings();
    QVERIFY(FDir.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(makeFolder(QStringLiteral("data-home"))));
    SetExceptionDialog([this](const QString& message) { FMessages.append(message); });
    // No default picture: the format and save group stays disabled.
    FWindow = std::make_unique<TfrmMain>(makeFolder(QStringLiteral("styles")));
    QVERIFY(!Control<QToolButton>(*FWindow, "btnSave")->isEnabled());
    QVERIFY(!Control<TImageView>(*FWindow, "image256")->isEnabled());
    for (int size : kPreviewSizes)
      fillPreview(FWindow->findChild<TImageView*>(QStringLiteral("image%1").arg(size)), size);
    if (const QString reason = NoMetadataServiceReason(); !reason.isEmpty())
      qInfo().noquote() << "file metadata not checked:" << reason;
  }

  void init()
  {
    FailOnQtWarnings();
    FMessages.clear();
    FProposed.clear();
  }

  void cleanupTestCase()
  {
    SetExceptionDialog({});
    FWindow.reset();
  }

  void formatListAndDialogs()
  {
    const QStringList captions{"Mac OS X Icon", "Windows Icon", "PNG Image", "Change Folder Icon"};
    QCOMPARE(Control<QComboBox>(*FWindow, "popupFormat")->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
      QCOMPARE(Control<QComboBox>(*FWindow, "popupFormat")->itemText(i), captions[i]);
    QCOMPARE(FWindow->icnsSave()->defaultSuffix(), QStringLiteral("icns"));
    QCOMPARE(FWindow->icoSave()->defaultSuffix(), QStringLiteral("ico"));
    QCOMPARE(FWindow->pngSave()->defaultSuffix(), QStringLiteral("png"));
    for (QFileDialog* dialog : {FWindow->icnsSave(), FWindow->icoSave(), FWindow->pngSave()}) {
      QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
      QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
    }
  }

  void saveIcnsReadByIcns2png()
  {
    const QString file = path(QStringLiteral("saved.icns"));
    save(0, {confirm(file)});
    QCOMPARE(FProposed, QStringLiteral("myicon.icns"));
    QCOMPARE(FMessages, QStringList());

    const QString out = makeFolder(QStringLiteral("icns-out"));
    QVERIFY(
      run(QStringLiteral("/usr/bin/icns2png"), {QStringLiteral("-x"), QStringLiteral("-o"), out, file}).has_value());
    for (int size : {16, 32, 48, 128, 256})
      QVERIFY2(isPreviewPicture(QStringLiteral("%1/saved_%2x%2x32.png").arg(out).arg(size), size),
               qPrintable(QString::number(size)));
    QVERIFY(!QFile::exists(QStringLiteral("%1/saved_64x64x32.png").arg(out)));  // no 64-pixel element

    verifyFileIcon(file);  // the saved file shows its own image
  }

  void saveIcoReadByIcotool()
  {
    const QString file = path(QStringLiteral("saved.ico"));
    save(1, {confirm(file)});
    QCOMPARE(FProposed, QStringLiteral("myicon.ico"));

    const QString out = makeFolder(QStringLiteral("ico-out"));
    QVERIFY(
      run(QStringLiteral("/usr/bin/icotool"), {QStringLiteral("-x"), QStringLiteral("-o"), out, file}).has_value());
    QStringList extracted = QDir(out).entryList({QStringLiteral("*.png")});
    QCOMPARE(extracted.size(), 6);
    for (int size : kPreviewSizes) {
      const QStringList named = QDir(out).entryList({QStringLiteral("saved_*_%1x%1x32.png").arg(size)});
      QCOMPARE(named.size(), 1);
      QVERIFY2(isPreviewPicture(out + QLatin1Char('/') + named.first(), size), qPrintable(named.first()));
    }
    if (NoMetadataServiceReason().isEmpty())
      QCOMPARE(CustomIconOf(file), QString());  // only .icns files get their own icon
  }

  void savePngByExtension_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("format");
    QTest::newRow("png") << "shot.png"
                         << "shot.png"
                         << "PNG 256x256";
    QTest::newRow("no extension takes .png") << "plain"
                                             << "plain.png"
                                             << "PNG 256x256";
    QTest::newRow("tif") << "shot.tif"
                         << "shot.tif"
                         << "TIFF 256x256";
    QTest::newRow("upper-case TIFF") << "SHOT.TIFF"
                                     << "SHOT.TIFF"
                                     << "TIFF 256x256";
  }

  void savePngByExtension()
  {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, format);
    save(2, {confirm(path(typed))});
    QCOMPARE(FProposed, QStringLiteral("myicon.png"));
    QCOMPARE(FMessages, QStringList());
    QCOMPARE(pillowFormatOf(path(written)), format);
    QVERIFY(isPreviewPicture(path(written), 256));
  }

  void proposesMyiconAfterSavingUnderAnotherName_data()
  {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("icns") << 0 << "myicon.icns";
    QTest::newRow("ico") << 1 << "myicon.ico";
    QTest::newRow("png") << 2 << "myicon.png";
  }

  void proposesMyiconAfterSavingUnderAnotherName()
  {
    QFETCH(int, format);
    QFETCH(QString, proposed);
    save(format, {confirm(path(QStringLiteral("renamed-%1").arg(format)))});
    QCOMPARE(FProposed, proposed);
    save(format, {cancel()});
    QCOMPARE(FProposed, proposed);
  }

  void overwriteIsAskedFirst()
  {
    const QString file = path(QStringLiteral("existing.ico"));
    QVERIFY(WriteWholeFile(file, "keep me"));
    save(1, {confirm(file), pressInMessageBox(QMessageBox::No), cancel()});
    QCOMPARE(ReadWholeFile(file), QByteArray("keep me"));
    save(1, {confirm(file), pressInMessageBox(QMessageBox::Yes)});
    QVERIFY(ReadWholeFile(file).startsWith(QByteArray("\0\0\1\0\6\0", 6)));
  }

  void icnsThatCannotBeCreatedShowsTheMessage()
  {
    const QString blocker = path(QStringLiteral("a-file"));
    QVERIFY(WriteWholeFile(blocker, "x"));
    const QString file = blocker + QStringLiteral("/inside.icns");  // under a file: cannot be created
    save(0, {confirm(file)});
    QCOMPARE(FMessages, QStringList{QStringLiteral("Unable to create file \"%1\"").arg(file)});
    QCOMPARE(ReadWholeFile(blocker), QByteArray("x"));
  }

  void pngThatCannotBeWrittenShowsTheMessage_data()
  {
    const QString unwritable = QStringLiteral(
      "Unable to save \"%1\": a picture is saved as "
      ".jpg, .jpeg, .jp2, .bmp, .png, .tif, .tiff or .gif");
    const QString uncreatable = QStringLiteral("Unable to create file \"%1\"");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown extension") << "shot.xyz" << unwritable;
    QTest::newRow("extension the codec reads only") << "shot.psd" << unwritable;
    QTest::newRow("icon extension") << "shot.icns" << unwritable;
    QTest::newRow("under a file") << "a-plain-file/shot.png" << uncreatable;
  }

  void pngThatCannotBeWrittenShowsTheMessage()
  {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QVERIFY(WriteWholeFile(path(QStringLiteral("a-plain-file")), "x"));
    const QStringList before = QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    save(2, {confirm(path(typed))});
    QCOMPARE(FMessages, QStringList{message.arg(path(typed))});
    QCOMPARE(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QCOMPARE(ReadWholeFile(path(QStringLiteral("a-plain-file"))), QByteArray("x"));
  }

  void everyExtensionTheMessageNamesIsWritten()
  {
    // The message's list and what the codec writes cannot part ways unnoticed.
    save(2, {confirm(path(QStringLiteral("probe.xyz")))});
    QCOMPARE(FMessages.size(), 1);
    const QString named = FMessages.first().section(QStringLiteral(" saved as "), 1);
    QStringList extensions;
    for (const QRegularExpressionMatch& match : QRegularExpression(QStringLiteral("\\.(\\w+)")).globalMatch(named))
      extensions.append(match.captured(1));
    QVERIFY2(!extensions.isEmpty(), qPrintable(FMessages.first()));
    for (const QString& extension : extensions) {
      FMessages.clear();
      const QString file = path(QStringLiteral("named.") + extension);
      save(2, {confirm(file)});
      QCOMPARE(FMessages, QStringList());
      TpvBitmap written;
      QVERIFY2(written.LoadFromFile(file) && written.Width() == 256, qPrintable(file));
    }
  }

  void saveButtonAndMenuItemShareTheHandler()
  {
    // The menu item works while the button is disabled for want of a picture
    // (every save above went through it); the button, once enabled, too.
    QVERIFY(!Control<QToolButton>(*FWindow, "btnSave")->isEnabled());
    Control<QWidget>(*FWindow, "ProcessLayout")->setEnabled(true);
    Control<QComboBox>(*FWindow, "popupFormat")->setCurrentIndex(2);
    FAnswers.Queue({confirm(path(QStringLiteral("by-button.png")))});
    QTest::mouseClick(Control<QToolButton>(*FWindow, "btnSave"), Qt::LeftButton);
    Control<QWidget>(*FWindow, "ProcessLayout")->setEnabled(false);
    QVERIFY(FAnswers.AllUsed());
    QVERIFY(isPreviewPicture(path(QStringLiteral("by-button.png")), 256));
  }

  void changeFolderIconKeepsOtherEntryKeys()
  {
    const QString folder = makeFolder(QStringLiteral("Holiday Photos"));
    const QByteArray entry = "[Desktop Entry]\nName=Holiday\nIcon=folder-red\n\n[Dolphin]\nViewMode=1\n";
    QVERIFY(WriteWholeFile(folder + QStringLiteral("/.directory"), entry));
    QFile::remove(scratchFile());

    save(3, {[folder](QWidget* modal) {
           auto* dialog = qobject_cast<QFileDialog*>(modal);
           QVERIFY(dialog);
           QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
           dialog->setDirectory(folder);
           static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which checks the name
         }});
    QCOMPARE(FMessages, QStringList());

    const std::optional<QByteArray> listing =
      run(QStringLiteral("/usr/bin/icns2png"), {QStringLiteral("-l"), scratchFile()});
    QVERIFY(listing && listing->contains("ic08"));  // left in place, with its 256-pixel element
    verifyFolderIcon(folder);
    const QByteArray merged = ReadWholeFile(folder + QStringLiteral("/.directory"));
    QVERIFY(merged.startsWith("[Desktop Entry]\nName=Holiday\nIcon="));
    QVERIFY(merged.endsWith(".png\n\n[Dolphin]\nViewMode=1\n"));
    QVERIFY(!merged.contains("folder-red"));
  }

  void cancelledFolderDialogChangesNothing()
  {
    const QString folder = makeFolder(QStringLiteral("untouched"));
    save(3, {[folder](QWidget* modal) {
           auto* dialog = qobject_cast<QFileDialog*>(modal);
           QVERIFY(dialog);
           dialog->setDirectory(folder);
           dialog->reject();
         }});
    verifyNoIcon(folder);
    QVERIFY(FWindow->findChildren<QFileDialog*>(QStringLiteral("SelectDirectoryDialog")).isEmpty());
  }

  void dropAppliesToEveryItemInOrder()
  {
    const QStringList folders{makeFolder(QStringLiteral("drop-c")), makeFolder(QStringLiteral("drop-a")),
                              makeFolder(QStringLiteral("drop-b"))};
    takeRenamedFiles();
    QVERIFY(dropOnto(folders));
    QCOMPARE(FMessages, QStringList());
    for (const QString& folder : folders)
      verifyFolderIcon(folder);

    // In the drag's order, each item after a scratch file written anew for it:
    // the files written, each named by the item it belongs to.
    const QString scratch = QFileInfo(scratchFile()).canonicalFilePath();
    QStringList dropped;
    for (const QString& folder : folders)
      dropped.append(QFileInfo(folder).canonicalFilePath());
    QStringList written;
    for (const QString& file : takeRenamedFiles()) {
      QString owner;
      if (file == scratch)
        owner = QStringLiteral("scratch");
      else if (dropped.contains(QFileInfo(file).absolutePath()))
        owner = QFileInfo(file).dir().dirName();
      if (!owner.isEmpty() && (written.isEmpty() || written.constLast() != owner))
        written.append(owner);
    }
    QCOMPARE(written, QStringList({"scratch", "drop-c", "scratch", "drop-a", "scratch", "drop-b"}));
  }

  void dropOfPlainFileGivesItTheIcon()
  {
    const QString file = path(QStringLiteral("notes.txt"));
    QVERIFY(WriteWholeFile(file, "text"));
    QVERIFY(dropOnto(QStringList{file}));
    QCOMPARE(ReadWholeFile(file), QByteArray("text"));
    QVERIFY(!QFile::exists(path(QStringLiteral(".directory"))));
    verifyFileIcon(file);
  }

  void dragWithoutFilePathsIsRefused()
  {
    QVERIFY(!dropOnto(QList<QUrl>{}, QStringLiteral("a style layer")));
    QVERIFY(!dropOnto(QList<QUrl>{QUrl(QStringLiteral("https://example.org/folder"))}));
  }

  // Where the program's folder cannot be written, the scratch file goes to
  // the folder "foldwright" of $XDG_CACHE_HOME, made mode 0700; a link in
  // that folder's place is not followed.
  void scratchFileInTheUsersCacheWhereTheProgramFolderIsReadOnly()
  {
    const QString cache = path(QStringLiteral("cache"));
    const QString elsewhere = makeFolder(QStringLiteral("cache-elsewhere"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    gReadOnlyFolders = {QCoreApplication::applicationDirPath()};
    const auto restore = qScopeGuard([] {
      gReadOnlyFolders.clear();
      qunsetenv("XDG_CACHE_HOME");
    });
    QFile::remove(scratchFile());
    const QString scratch = cache + QStringLiteral("/foldwright/folder.icns");

    const QString folder = makeFolder(QStringLiteral("program read-only"));
    QVERIFY(dropOnto(QStringList{folder}));
    QCOMPARE(FMessages, QStringList());
    verifyFolderIcon(folder);
    QVERIFY(!QFile::exists(scratchFile()));
    const std::optional<QByteArray> listing = run(QStringLiteral("/usr/bin/icns2png"), {QStringLiteral("-l"), scratch});
    QVERIFY(listing && listing->contains("ic08"));
    QCOMPARE(QFileInfo(cache + QStringLiteral("/foldwright")).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
               QFileDevice::WriteUser | QFileDevice::ExeUser);

    QVERIFY(QDir(cache + QStringLiteral("/foldwright")).removeRecursively());
    QVERIFY(QFile::link(elsewhere, cache + QStringLiteral("/foldwright")));
    const QString blocked = makeFolder(QStringLiteral("blocked by a link"));
    QVERIFY(dropOnto(QStringList{blocked}));
    QCOMPARE(FMessages, QStringList{QStringLiteral("Unable to create file \"%1\"").arg(scratch)});
    verifyNoIcon(blocked);
    QVERIFY(QDir(elsewhere).isEmpty());
  }

  void unwritableScratchFileShowsCreationErrorAndChangesNoIcon()
  {
    // A folder in the scratch file's place: it cannot be created even where
    // permissions do not bind (root).
    QFile::remove(scratchFile());
    QVERIFY(QDir().mkdir(scratchFile()));
    const auto restore = qScopeGuard([this] { QDir().rmdir(scratchFile()); });
    const QStringList folders{makeFolder(QStringLiteral("blocked-1")), makeFolder(QStringLiteral("blocked-2"))};

    QVERIFY(dropOnto(folders));
    QCOMPARE(FMessages, QStringList{QStringLiteral("Unable to create file \"%1\"").arg(scratchFile())});
    for (const QString& folder : folders)
      verifyNoIcon(folder);
  }
};

int main(int argc, char* argv[])
{
  TApplication application(argc, argv);
  TestSaving test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_saving.moc"
