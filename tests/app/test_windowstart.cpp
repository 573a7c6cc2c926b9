// The main window at start-up and on its way out: with and without a default
// picture, style files it cannot read, failures that reach the default
// handler, the About panel and its links, Exit.
#include <QDesktopServices>
#include <QFileDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

#include <functional>

#include "allocationlimit.h"
#include "fileerrors.h"
#include "mainwindowtest.h"

namespace {

// Records the addresses the desktop would open.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  // Each address is appended in the order the desktop was asked to open it, so the About test can
  // check both the links and the order of the clicks.
  QList<QUrl> Opened;
public slots:
  // The slot must keep the name "open", because the About test registers this object with
  // QDesktopServices::setUrlHandler by that slot name.
  void open(const QUrl& url) { Opened.append(url); }
};

}  // namespace

// These cases open the main window on one of two styles folders: FStylesDefault gives a window
// showing a 1200-wide picture, and FStyles gives one with no picture loaded.
class TestWindowStart : public MainWindowTest {
  Q_OBJECT

  // Runs trigger, an event whose handler fails, twice: each failure is shown
  // once, only after its event (nothing unwinds through Qt: the test would
  // end), and the program takes the next event as usual.
  static void expectShownOnceAfterEachEvent(const std::function<void()>& trigger, const QString& message)
  {
    // Messages are collected only while shown is alive, so both rounds report into the same list.
    ShownFailures shown;
    for (int i = 1; i <= 2; ++i) {
      trigger();
      // Before delivery the count is still that of the earlier rounds: 0 on the first and 1 on the
      // second. This proves the failure waits for Deliver and is not shown during the event.
      QCOMPARE(shown.Messages.size(), i - 1);
      ShownFailures::Deliver();
      // QStringList(i, message) holds i copies of message. The second round expects two, so the
      // first failure was neither repeated nor lost.
      QCOMPARE(shown.Messages, QStringList(i, message));
    }
  }

private slots:
  void startsWithDefaultPicture()
  {
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Foldwright"));
    QCOMPARE(Control<QLabel>(*w, "Label4")->text(), QStringLiteral("Foldwright"));
    QCOMPARE(Control<QLabel>(*w, "labelVersion")->text(), QStringLiteral("Version 1.40"));
    QCOMPARE(w->minimumSize(), QSize(900, 755));
    // The window opens slightly larger than its minimum: 23 wider and 6 taller.
    QCOMPARE(w->size(), QSize(923, 761));
    // Centred on the screen, give or take the window frame the desktop adds.
    const QPoint offCentre = w->frameGeometry().center() - w->screen()->availableGeometry().center();
    // The window frame is added by the desktop, so up to 8 pixels off in x plus y is accepted. On
    // failure the actual offset is printed as "x,y".
    QVERIFY2(offCentre.manhattanLength() <= 8,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    // frmMain points at the open window while it lives, and is reset when it goes (see
    // windowGoesWithItsCaches).
    QCOMPARE(frmMain, w.get());
    QCOMPARE(w->listStyle()->Items().size(), size_t(3));
    QCOMPARE(w->listStyle()->ItemIndex(), 0);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 1200);
    QVERIFY(Control<QWidget>(*w, "layoutControls")->isEnabled());
    QVERIFY(Control<QWidget>(*w, "ProcessLayout")->isEnabled());
    QVERIFY(!Control<TCropSelection>(*w, "selectionSource")->HideSelection());
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("Best Fit"));
    // Best Fit shrinks this 1200-wide picture to the view, so the scale is below 1.
    QVERIFY(w->Scale() < 1);
    // Every thumbnail and every preview is drawn.
    for (const auto& item : w->listStyle()->Items())
      QCOMPARE(item->FindImage(u"result")->Bitmap.Width(), 48);
    for (TImageView* preview : previews(*w))
      QCOMPARE(preview->Bitmap.Width(), preview->width());
  }

  void startsWithoutDefaultPicture()
  {
    auto w = OpenWindow(FStyles);
    QVERIFY(w);
    QCOMPARE(w->listStyle()->Items().size(), size_t(3));
    QVERIFY(!Control<QWidget>(*w, "layoutControls")->isEnabled());
    QVERIFY(!Control<QWidget>(*w, "ProcessLayout")->isEnabled());
    QVERIFY(Control<QToolButton>(*w, "btnLoad")->isEnabled());
    QCOMPARE(w->SourceFile(), QDir(FStyles).filePath(QStringLiteral("default.jpg")));
    QVERIFY(Control<TCropSelection>(*w, "selectionSource")->HideSelection());
    // A width of 1 is what the view holds with no picture loaded. The failed drop below checks it
    // again.
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 1);
    // The disabled view takes no drops.
    const QString picture = SavePicture(FDir, QStringLiteral("start.png"), 400, 300);
    // DragFiles returns whether the drop was taken; the disabled view must refuse it.
    QVERIFY(!DragFiles(Control<TSourceScrollBox>(*w, "scrollSource")->viewport(), {picture}, true));
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 1);

    // "Load..." enables the editing area; the dialog offers every readable type.
    QStringList filters;
    // mouseClick on Load blocks inside the modal dialog. This zero-delay timer therefore fires
    // once the dialog is open, then reads its filters and picks the file.
    QTimer::singleShot(0, w.get(), [&] {
      QFileDialog* dialog = w->OpenDialog();
      filters = dialog->nameFilters();
      dialog->selectFile(picture);
      static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(Control<QToolButton>(*w, "btnLoad"), Qt::LeftButton);
    QCOMPARE(
      filters,
      QStringList{QStringLiteral("All Images (*.jpg *.jpeg *.gif *.tif *.tiff *.psd *.jp2 *.png *.bmp *.tga *.icns)")});
    QCOMPARE(w->SourceFile(), picture);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 400);
    QVERIFY(Control<QWidget>(*w, "layoutControls")->isEnabled());
    QVERIFY(Control<QWidget>(*w, "ProcessLayout")->isEnabled());
  }

  void cancelledOpenDialogChangesNothing()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    const QString before = w->SourceFile();
    // The reject happens while the dialog is open, so the window must keep its earlier file and
    // picture.
    QTimer::singleShot(0, w.get(), [&] { w->OpenDialog()->reject(); });
    Control<QAction>(*w, "Open1")->trigger();
    QCOMPARE(w->SourceFile(), before);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 400);
  }

  void styleFileThatCannotBeOpenedAtStart()
  {
    // An unreadable style file: even root may not read a write-only sysctl.
    QTemporaryDir dir;
    WriteSampleStyle(dir.filePath(QStringLiteral("a.qfsp")), 2, 10);
    const QString unreadable = dir.filePath(QStringLiteral("b.qfsp"));
    // A link is used, not a copy, because the target is write-only for every user. The probe below
    // skips the case where it can still be read.
    QVERIFY(QFile::link(QStringLiteral("/proc/sys/vm/drop_caches"), unreadable));
    QFile probe(unreadable);
    if (probe.open(QIODevice::ReadOnly))
      QSKIP("this system lets the test read a write-only file");
    SamplePicture(300, 200).save(dir.filePath(QStringLiteral("default.jpg")));

    ShownFailures shown;
    auto w = OpenWindow(dir.path());
    QVERIFY(w);
    // Exactly one message is shown, and it names the link path, not its target.
    QCOMPARE(shown.Messages, QStringList{QStringLiteral("Unable to open file \"%1\"").arg(unreadable)});
    // The window opens with the styles read so far and nothing else set up.
    QVERIFY(w->isVisible());
    QCOMPARE(w->listStyle()->Items().size(), size_t(1));
    QCOMPARE(Control<QLabel>(*w, "labelVersion")->text(), QStringLiteral("Version 1.40"));
    QVERIFY(w->SourceFile().isEmpty());
    // Scale stays at 1 because no picture was fitted.
    QCOMPARE(w->Scale(), 1.0f);
    QVERIFY(Control<QWidget>(*w, "layoutControls")->isEnabled());
    QVERIFY(Control<TCropSelection>(*w, "selectionSource")->HideSelection());
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 1);
    // A turn then changes nothing but the angle.
    QTest::mouseClick(Control<QToolButton>(*w, "btnRotateRight"), Qt::LeftButton);
    // One right turn sets the angle to 90 while the empty picture stays empty.
    QCOMPARE(Control<TImageView>(*w, "imageSource")->TagNumber, 90.0f);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 1);
  }

  void failingHandlerConnectedInCodeIsShownAfterItsEvent()
  {
    QPushButton button;
    int clicks = 0;
    connect(&button, &QPushButton::clicked, [&] {
      // RunHandler wraps the throwing code, so the failure is held for Deliver rather than
      // escaping into Qt.
      RunHandler([&] {
        ++clicks;
        throw EFCreateError(QStringLiteral("/nowhere/myicon.icns"));
      });
    });
    expectShownOnceAfterEachEvent([&] { QTest::mouseClick(&button, Qt::LeftButton); },
                                  QStringLiteral("Unable to create file \"/nowhere/myicon.icns\""));
    // The handler ran both times, so the click after a failure is handled as usual.
    QCOMPARE(clicks, 2);
  }

  void failureWhilePaintingIsShownAfterThePaint()
  {
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    auto* picture = Control<TImageView>(*w, "imageSource");
    const int before = allocationlimit::Megabytes();
    // With a limit of 0 megabytes, the next allocation fails. The scope guard restores the old
    // limit even if a QCOMPARE returns early.
    allocationlimit::SetMegabytes(0);
    const auto restore = qScopeGuard([before] { allocationlimit::SetMegabytes(before); });
    // The picture is drawn reduced at a new size, which no longer fits.
    QTest::mouseClick(Control<QPushButton>(*w, "btnZoomOut"), Qt::LeftButton);
    ShownFailures shown;
    // grab paints at once, and the failure during painting is held rather than shown.
    picture->grab();
    QCOMPARE(shown.Messages, QStringList());
    ShownFailures::Deliver();
    // The message is the text of std::bad_alloc.
    QCOMPARE(shown.Messages, QStringList{QStringLiteral("std::bad_alloc")});
  }

  void aboutPanelAndLinks()
  {
    auto w = OpenWindow(FStyles);
    QVERIFY(w);
    QVERIFY(Control<QWidget>(*w, "layoutAbout")->isHidden());
    QTest::mouseClick(Control<QToolButton>(*w, "btnAbout"), Qt::LeftButton);
    // The panel is still shown after a second press, so the button only opens it and does not
    // toggle it.
    QTest::mouseClick(Control<QToolButton>(*w, "btnAbout"), Qt::LeftButton);
    QVERIFY(Control<QWidget>(*w, "layoutAbout")->isVisible());
    // The panel exactly covers pvScene1.
    QCOMPARE(Control<QWidget>(*w, "layoutAbout")->geometry(), Control<QWidget>(*w, "pvScene1")->rect());
    QTest::mouseClick(Control<QPushButton>(*w, "btnOkAbout"), Qt::LeftButton);
    QVERIFY(Control<QWidget>(*w, "layoutAbout")->isHidden());
    Control<QAction>(*w, "About1")->trigger();
    QVERIFY(Control<QWidget>(*w, "layoutAbout")->isVisible());

    UrlRecorder recorder;
    // https links go to the recorder's open slot until unsetUrlHandler. The handler is unset
    // before the comparison, so a failing check cannot leave it in place.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QTest::mouseClick(Control<QToolButton>(*w, "BitmapButton1"), Qt::LeftButton);
    QTest::mouseClick(Control<TClickLabel>(*w, "Label2"), Qt::LeftButton);
    // Label5 is sent only a release, and that alone opens its link.
    QTest::mouseRelease(Control<TClickLabel>(*w, "Label5"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.Opened,
             (QList<QUrl>{QUrl(QStringLiteral("https://" FOLDWRIGHT_MAKER_HOST "/foldwright/help/index.html")),
                          QUrl(QStringLiteral("https://" FOLDWRIGHT_PACK_HOST "?from=foldwright")),
                          QUrl(QStringLiteral("https://" FOLDWRIGHT_MAKER_HOST))}));
    QVERIFY(
      Control<TClickLabel>(*w, "Label2")
        ->text()
        .startsWith(QStringLiteral("This software was made using Plenvex component library from Ravelin company. ")));
  }

  void exitEndsTheEventLoop()
  {
    auto w = OpenWindow(FStyles);
    QVERIFY(w);
    // The timer fires after exec has started the loop. Triggering Exit before that would have no
    // loop to end.
    QTimer::singleShot(0, Control<QAction>(*w, "Exit1"), &QAction::trigger);
    QTimer safety;  // should Exit fail; gone with this test
    safety.setSingleShot(true);
    // If Exit fails, the loop ends after 5 seconds with code 1, so the comparison fails instead of
    // hanging.
    connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(5000);
    // Exit must end the loop with code 0.
    QCOMPARE(QApplication::exec(), 0);
  }

  void windowGoesWithItsCaches()
  {
    {
      auto w = OpenWindow(FStyles);  // no picture: FIcon256 never made
      QVERIFY(w);
    }
    // Destroying the window clears frmMain.
    QCOMPARE(frmMain, nullptr);
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    // Once a picture is loaded, both crop caches exist, and they must go with the window.
    QVERIFY(w->F256Crop && w->F48Crop);
    w.reset();
    QCOMPARE(frmMain, nullptr);
  }
};

int main(int argc, char* argv[])
{
  return RunMainWindowTest<TestWindowStart>(argc, argv);
}

#include "test_windowstart.moc"
