// The main window driven as a user would: start-up, loading, scale, turns,
// mirrors, the crop square, the size frames and check boxes, the About panel.
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <clocale>

#include "application.h"
#include "composeicon.h"
#include "fileerrors.h"
#include "sizecroptext.h"
#include "windowfixture.h"

// Lets TpvRect be a column of the freshCropSquareAtOneToOne data table.
Q_DECLARE_METATYPE(TpvRect)

namespace {

// Records the addresses the desktop would open.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  // The addresses in the order they were opened; aboutPanelAndLinks compares them as a list.
  QList<QUrl> Opened;
public slots:
  // Must be a slot named open, because setUrlHandler names it by that string.
  void open(const QUrl& url) { Opened.append(url); }
};

// Records what the default exception handler would show.
struct ShownMessages {
  QStringList Messages;
  // For the object's lifetime, the exception dialog is replaced by a recorder. The destructor
  // passes an empty function to undo this.
  ShownMessages() { SetExceptionDialog([this](const QString& m) { Messages.append(m); }); }
  ~ShownMessages() { SetExceptionDialog({}); }
};

// Takes the right and bottom edges, not width and height: Rect(72, 22, 328, 278) is a 256 square.
TpvRect Rect(float left, float top, float right, float bottom)
{
  return TpvRect{left, top, right, bottom};
}

// Paints a preview with a colour no update draws, to see which previews an
// update redraws.
constexpr uint32_t kSentinel = 0xFFFF00FF;
// Only pixel (0,0) is compared, so any redraw that paints that corner clears the sentinel.
bool ShowsSentinel(const TImageView* preview)
{
  return preview->Bitmap.Image().pixel(0, 0) == qRgba(0xFF, 0, 0xFF, 0xFF);
}

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

private:
  // Shared by every test of the case and removed with the test object.
  QTemporaryDir FDir;
  QString FStyles;         // two built-in styles and one user style, no default picture
  QString FStylesDefault;  // the same with default.jpg

  // The previews in size order, from 16 to 256.
  std::array<TImageView*, 6> previews(TfrmMain& w)
  {
    return {w.image16, w.image32, w.image48, w.image64, w.image128, w.image256};
  }
  // Fills every preview so a later ShowsSentinel tells which previews an update drew again.
  void paintSentinels(TfrmMain& w)
  {
    for (TImageView* preview : previews(w))
      preview->Bitmap.Clear(kSentinel);
  }
  // Opens with the default picture, then drops a freshly saved width x height picture onto the
  // view. It returns the null window unchanged, so callers can QVERIFY it.
  std::unique_ptr<TfrmMain> windowWithPicture(int width, int height)
  {
    auto w = OpenWindow(FStylesDefault);
    if (w)
      DragFiles(w->scrollSource->viewport(),
                {SavePicture(FDir, QStringLiteral("pic%1x%2.png").arg(width).arg(height), width, height)}, true);
    return w;
  }
  // Presses at from, sends one hand-built move that carries the held left button so the crop
  // square sees a drag, then releases.
  void dragCrop(TfrmMain& w, QPoint from, QPoint to)
  {
    QWidget* crop = w.selectionSource;
    QTest::mousePress(crop, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), crop->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(crop, &move);
    QTest::mouseRelease(crop, Qt::LeftButton, Qt::NoModifier, to - (crop->pos() - w.selectionSource->pos()));
  }

private slots:
  // Runs once. Both style folders get the same three styles; only FStylesDefault gets default.jpg.
  void initTestCase()
  {
    FailOnQtWarnings();
    QVERIFY(FDir.isValid());
    QDir root(FDir.path());
    root.mkdir(QStringLiteral("styles"));
    root.mkdir(QStringLiteral("stylesDefault"));
    FStyles = FDir.filePath(QStringLiteral("styles"));
    FStylesDefault = FDir.filePath(QStringLiteral("stylesDefault"));
    for (const QString& folder : {FStyles, FStylesDefault}) {
      // a_turned is the style that checkBoxes relies on to turn the picture by 45 degrees, leaving
      // transparent corners.
      WriteSampleStyle(folder + QStringLiteral("/a_turned.qfsp"), 2, 45);
      WriteSampleStyle(folder + QStringLiteral("/b_warped.qfsp"), 1);
      WriteSampleStyle(folder + QStringLiteral("/custom_1.qfsp"), 2, 30);
    }
    // At 1200x800 the picture is wider than the view, so tests see Best Fit and can recognise it
    // by its width of 1200.
    SamplePicture(1200, 800).save(FStylesDefault + QStringLiteral("/default.jpg"));
  }

  // Each test also fails on any Qt warning it causes.
  void init() { FailOnQtWarnings(); }

  void startsWithDefaultPicture()
  {
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Foldwright"));
    QCOMPARE(w->Label4->text(), QStringLiteral("Foldwright"));
    QCOMPARE(w->labelVersion->text(), QStringLiteral("Version 1.40"));
    QCOMPARE(w->minimumSize(), QSize(900, 755));
    QCOMPARE(w->size(), QSize(923, 761));
    // Centred on the screen, give or take the window frame the desktop adds.
    const QPoint offCentre = w->frameGeometry().center() - w->screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 8, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    // frmMain is a global that points at the open window while it exists.
    QCOMPARE(frmMain, w.get());
    QCOMPARE(w->listStyle->Items().size(), size_t(3));
    QCOMPARE(w->listStyle->ItemIndex(), 0);
    QCOMPARE(w->imageSource->Bitmap.Width(), 1200);
    QVERIFY(w->layoutControls->isEnabled());
    QVERIFY(w->ProcessLayout->isEnabled());
    QVERIFY(!w->selectionSource->HideSelection());
    QCOMPARE(w->labelScale->text(), QStringLiteral("Best Fit"));
    // The 1200-wide default picture does not fit the view at 100%, so the best-fit scale is below
    // 1.
    QVERIFY(w->Scale() < 1);
    // Every thumbnail and every preview is drawn.
    for (const auto& item : w->listStyle->Items())
      QCOMPARE(item->FindImage(u"result")->Bitmap.Width(), 48);
    for (TImageView* preview : previews(*w))
      QCOMPARE(preview->Bitmap.Width(), preview->width());
  }

  void startsWithoutDefaultPicture()
  {
    auto w = OpenWindow(FStyles);
    QVERIFY(w);
    QCOMPARE(w->listStyle->Items().size(), size_t(3));
    QVERIFY(!w->layoutControls->isEnabled());
    QVERIFY(!w->ProcessLayout->isEnabled());
    QVERIFY(w->btnLoad->isEnabled());
    // SourceFile names default.jpg even though it is absent; a bitmap width of 1 means nothing was
    // loaded.
    QCOMPARE(w->SourceFile(), QDir(FStyles).filePath(QStringLiteral("default.jpg")));
    QVERIFY(w->selectionSource->HideSelection());
    QCOMPARE(w->imageSource->Bitmap.Width(), 1);
    // The disabled view takes no drops.
    const QString picture = SavePicture(FDir, QStringLiteral("start.png"), 400, 300);
    // DragFiles returns false when the disabled view refuses the drop.
    QVERIFY(!DragFiles(w->scrollSource->viewport(), {picture}, true));
    QCOMPARE(w->imageSource->Bitmap.Width(), 1);

    // "Load..." enables the editing area; the dialog offers every readable type.
    QStringList filters;
    // The click blocks in the modal dialog, and this zero-delay timer fires inside the dialog's
    // event loop. There it reads the filters, picks the file and accepts.
    QTimer::singleShot(0, w.get(), [&] {
      QFileDialog* dialog = w->OpenDialog;
      filters = dialog->nameFilters();
      dialog->selectFile(picture);
      static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(w->btnLoad, Qt::LeftButton);
    QCOMPARE(filters, QStringList{QStringLiteral(
                        "All Images (*.jpg *.jpeg *.gif *.tif *.tiff *.psd *.jp2 *.png *.bmp *.tga *.icns)")});
    QCOMPARE(w->SourceFile(), picture);
    QCOMPARE(w->imageSource->Bitmap.Width(), 400);
    QVERIFY(w->layoutControls->isEnabled());
    QVERIFY(w->ProcessLayout->isEnabled());
  }

  void cancelledOpenDialogChangesNothing()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    const QString before = w->SourceFile();
    // Rejecting the dialog must leave both the file name and the picture as they were.
    QTimer::singleShot(0, w.get(), [&] { w->OpenDialog->reject(); });
    w->Open1->trigger();
    QCOMPARE(w->SourceFile(), before);
    QCOMPARE(w->imageSource->Bitmap.Width(), 400);
  }

  void styleFileThatCannotBeOpenedAtStart()
  {
    // An unreadable style file: even root may not read a write-only sysctl.
    QTemporaryDir dir;
    WriteSampleStyle(dir.filePath(QStringLiteral("a.qfsp")), 2, 10);
    const QString unreadable = dir.filePath(QStringLiteral("b.qfsp"));
    // The link points at a sysctl that cannot be read, even by root. The test is skipped if the
    // open below succeeds anyway.
    QVERIFY(QFile::link(QStringLiteral("/proc/sys/vm/drop_caches"), unreadable));
    QFile probe(unreadable);
    if (probe.open(QIODevice::ReadOnly))
      QSKIP("this system lets the test read a write-only file");
    SamplePicture(300, 200).save(dir.filePath(QStringLiteral("default.jpg")));

    ShownMessages shown;
    auto w = OpenWindow(dir.path());
    QVERIFY(w);
    // Only the unreadable file is reported; a.qfsp loaded fine.
    QCOMPARE(shown.Messages, QStringList{QStringLiteral("Unable to open file \"%1\"").arg(unreadable)});
    // The window opens with the styles read so far and nothing else set up.
    QVERIFY(w->isVisible());
    // Start-up stops at b.qfsp, so only a.qfsp is listed and no picture or scale is set up.
    QCOMPARE(w->listStyle->Items().size(), size_t(1));
    QCOMPARE(w->labelVersion->text(), QStringLiteral("Version 1.40"));
    QVERIFY(w->SourceFile().isEmpty());
    QCOMPARE(w->Scale(), 1.0f);
    QVERIFY(w->layoutControls->isEnabled());
    QVERIFY(w->selectionSource->HideSelection());
    QCOMPARE(w->imageSource->Bitmap.Width(), 1);
    // A turn then changes nothing but the angle.
    QTest::mouseClick(w->btnRotateRight, Qt::LeftButton);
    // TagNumber holds the turn angle in degrees; the bitmap stays 1 pixel wide because there is no
    // file to read again.
    QCOMPARE(w->imageSource->TagNumber, 90.0f);
    QCOMPARE(w->imageSource->Bitmap.Width(), 1);
  }

  void failureLeavingAHandlerIsShownAndTheProgramCarriesOn()
  {
    ShownMessages shown;
    QPushButton button;
    int clicks = 0;
    // The handler throws on every click; the message shown proves the exception reached the
    // default handler, and the second click proves the program carried on.
    connect(&button, &QPushButton::clicked, [&] {
      ++clicks;
      throw EFCreateError(QStringLiteral("/nowhere/myicon.icns"));
    });
    // The release whose handler failed counts as not accepted.
    for (int i = 0; i < 2; ++i)
      QTest::ignoreMessage(QtWarningMsg, "Mouse event \"MouseRelease\" not accepted by receiving widget");
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(shown.Messages, QStringList(2, QStringLiteral("Unable to create file \"/nowhere/myicon.icns\"")));
  }

  void pictureFileTest_data()
  {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("accepted");
    // A folder named like a picture; its row expects acceptance, so only the name is judged.
    QDir(FDir.path()).mkpath(QStringLiteral("folder.jpg"));
    QDir(FDir.path()).mkpath(QStringLiteral("dotted.d"));
    // Empty files: these rows depend only on the names and on whether the path exists.
    for (const char* name : {"Photo.JPG", "photo.jp", "endsindot.", "photo.j2k", "photo.jpgx", "noextension",
                             "dotted.d/picture", "second.png"}) {
      QFile file(FDir.filePath(QString::fromLatin1(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const auto path = [this](const char* name) { return FDir.filePath(QString::fromLatin1(name)); };
    QTest::newRow("upper-case extension") << QStringList{path("Photo.JPG")} << true;
    // photo.jp is accepted because ".jp" occurs inside the extension list, for example within
    // ".jpg".
    QTest::newRow("extension inside the list") << QStringList{path("photo.jp")} << true;
    QTest::newRow("name ending in a dot") << QStringList{path("endsindot.")} << true;
    QTest::newRow("unknown extension") << QStringList{path("photo.j2k")} << false;
    QTest::newRow("longer extension") << QStringList{path("photo.jpgx")} << false;
    QTest::newRow("no dot") << QStringList{path("noextension")} << false;
    // The only dot is in the folder name; the file itself has no extension, so it is refused.
    QTest::newRow("last dot in a folder name") << QStringList{path("dotted.d/picture")} << false;
    QTest::newRow("a folder with a picture's name") << QStringList{path("folder.jpg")} << true;
    QTest::newRow("missing file") << QStringList{path("missing.png")} << false;
    QTest::newRow("no file") << QStringList{} << false;
    // Only the first path is judged: the picture after it does not save the drop.
    QTest::newRow("first refused, second a picture") << QStringList{path("noextension"), path("second.png")}
                                                     << false;
  }

  void pictureFileTest()
  {
    QFETCH(QStringList, paths);
    QFETCH(bool, accepted);
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    QCOMPARE(DragFiles(w->scrollSource->viewport(), paths, false), accepted);
  }

  void onlyTheFirstDroppedFileIsLoaded()
  {
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    const QString first = SavePicture(FDir, QStringLiteral("first.png"), 120, 90);
    const QString second = SavePicture(FDir, QStringLiteral("second.png"), 64, 64);
    QVERIFY(DragFiles(w->scrollSource->viewport(), {first, second}, true));
    QCOMPARE(w->SourceFile(), first);
    QCOMPARE(w->imageSource->Bitmap.Width(), 120);
  }

  void freshCropSquareAtOneToOne_data()
  {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<TpvRect>("expected");
    // The 256 crop square is centred on the picture: (400-256)/2 = 72 and (300-256)/2 = 22. For
    // 301x201 the half pixels are dropped toward zero: 22.5 gives 22 and -27.5 gives -27.
    QTest::newRow("400x300") << 400 << 300 << Rect(72, 22, 328, 278);
    QTest::newRow("300x200") << 300 << 200 << Rect(22, -28, 278, 228);
    QTest::newRow("301x201") << 301 << 201 << Rect(22, -27, 278, 229);
    QTest::newRow("100x100") << 100 << 100 << Rect(-78, -78, 178, 178);
  }

  void freshCropSquareAtOneToOne()
  {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(TpvRect, expected);
    auto w = windowWithPicture(width, height);
    QVERIFY(w);
    // Each of these pictures fits the view, so it shows at 100% rather than Best Fit.
    QCOMPARE(w->Scale(), 1.0f);
    QCOMPARE(w->labelScale->text(), QStringLiteral("100%"));
    QCOMPARE(w->selectionSource->Bounds(), expected);
    // Every size frame stores the crop rectangle as text, in the form RectToString gives.
    for (TSizeFrame* frame : {w->iconAllSizes, w->icon16, w->icon32, w->icon48, w->icon64, w->icon128, w->icon256})
      QCOMPARE(frame->TagText, RectToString(expected));
  }

  void largePictureFitsTheView()
  {
    auto w = windowWithPicture(3000, 2000);
    QVERIFY(w);
    QCOMPARE(w->labelScale->text(), QStringLiteral("Best Fit"));
    const QSizeF box = w->scrollSource->BoxSize();
    const TpvRect image = w->imageSource->Bounds();
    // The 0.01 allowance absorbs float rounding in the fitted size.
    QVERIFY(image.Width() <= box.width() + 0.01 && image.Height() <= box.height() + 0.01);
    QVERIFY(qFuzzyCompare(image.Width(), 3000 * w->Scale()));
    QVERIFY(!w->scrollSource->horizontalScrollBar()->isVisible());
  }

  void pictureStaysCentredWhenTheWindowGrows()
  {
    auto w = windowWithPicture(3000, 2000);
    QVERIFY(w);
    const TpvRect crop = w->selectionSource->Bounds();
    const QPoint cropOnPicture = w->selectionSource->pos() - w->imageSource->pos();
    w->resize(1300, 950);
    // QTRY waits until the resize has reached the layout and the box has grown.
    QTRY_COMPARE(w->scrollSource->BoxSize().width() > 900, true);
    const QSizeF box = w->scrollSource->BoxSize();
    const TpvRect image = w->imageSource->Bounds();
    // The picture is centred with the offset truncated: left = trunc((box width - picture width) /
    // 2).
    QCOMPARE(std::trunc((box.width() - image.Width()) / 2), double(image.Left));
    QCOMPARE(std::trunc((box.height() - image.Height()) / 2), double(image.Top));
    QCOMPARE(w->selectionSource->Bounds(), crop);
    // On screen it moved with the picture, to the pixel.
    QVERIFY((w->selectionSource->pos() - w->imageSource->pos() - cropOnPicture).manhattanLength() <= 1);
    QCOMPARE(w->labelScale->text(), QStringLiteral("Best Fit"));
  }

  void zoomSequence_data()
  {
    QTest::addColumn<bool>("zoomIn");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<float>("limit");
    // Each click multiplies the scale by 1.1 and the label rounds it: 1.1^3 = 1.331 shows 133%.
    // 1.1^15 would exceed 4, so the scale stops at 400% and the last click changes nothing.
    QTest::newRow("+") << true
                       << QStringList{"110%", "121%", "133%", "146%", "161%", "177%", "195%", "214%",
                                      "236%", "259%", "285%", "314%", "345%", "380%", "400%", "400%"}
                       << 4.0f;
    // Each click multiplies the scale by 0.9: 0.9^26 = 0.065 and 0.9^27 = 0.058 both show 6%, and
    // 0.9^29 = 0.047 is held at the lower limit of 0.05.
    QTest::newRow("-") << false
                       << QStringList{"90%", "81%", "73%", "66%", "59%", "53%", "48%", "43%", "39%", "35%",
                                      "31%", "28%", "25%", "23%", "21%", "19%", "17%", "15%", "14%", "12%",
                                      "11%", "10%", "9%",  "8%",  "7%",  "6%",  "6%",  "5%",  "5%",  "5%"}
                       << 0.05f;
  }

  void zoomSequence()
  {
    QFETCH(bool, zoomIn);
    QFETCH(QStringList, expected);
    QFETCH(float, limit);
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    QPushButton* button = zoomIn ? w->btnZoomIn : w->btnZoomOut;
    QStringList shown;
    for (int i = 0; i < expected.size(); ++i) {
      QTest::mouseClick(button, Qt::LeftButton);
      shown.append(w->labelScale->text());
    }
    QCOMPARE(shown, expected);
    QCOMPARE(w->Scale(), limit);
  }

  void scaleListPicks()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    const QList<QAction*> entries = w->labelScale->menu()->actions();
    QCOMPARE(entries.size(), 9);
    // Of the menu's nine entries, index 3 is 50% and index 4 is 75%.
    entries[3]->trigger();  // "50%"
    QCOMPARE(w->Scale(), 0.5f);
    QCOMPARE(w->labelScale->text(), QStringLiteral("50%"));
    QTest::mouseClick(w->btnZoomIn, Qt::LeftButton);
    QCOMPARE(w->labelScale->text(), QStringLiteral("55%"));
    entries[3]->trigger();  // the entry picked last: nothing happens
    QCOMPARE(w->labelScale->text(), QStringLiteral("55%"));
    // Picking the last chosen entry again is ignored even though zooming has moved the scale to
    // 0.5 x 1.1.
    QCOMPARE(w->Scale(), float(0.5 * 1.1));
    entries[4]->trigger();  // "75%"
    QCOMPARE(w->Scale(), 0.75f);
  }

  void zoomMovesTheCropSquareWithThePicture()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    // SetBounds takes a width and height: this square runs from 100 to 356.
    w->selectionSource->SetBounds(100, 100, 256, 256);
    const QString stored = w->icon64->TagText;
    const float before = w->imageSource->Bounds().Width();
    QTest::mouseClick(w->btnZoomIn, Qt::LeftButton);
    // The picture widens by 1.1 and the crop square scales with it: 100 x 1.1 = 110 and (100 +
    // 256) x 1.1 = 391.6.
    QVERIFY(qFuzzyCompare(w->imageSource->Bounds().Width(), before * 1.1f));
    const TpvRect crop = w->selectionSource->Bounds();
    QVERIFY(qFuzzyCompare(crop.Left, 110.0f));
    QVERIFY(qFuzzyCompare(crop.Top, 110.0f));
    QVERIFY(qFuzzyCompare(crop.Right, 391.6f));
    QVERIFY(qFuzzyCompare(crop.Bottom, 391.6f));
    // Zooming changes only the on-screen square; the rectangle stored in the size frame stays the
    // same.
    QCOMPARE(w->icon64->TagText, stored);
  }

  void zoomBringsTheCropSquareToTheMiddle()
  {
    auto w = windowWithPicture(2400, 1800);
    QVERIFY(w);
    // At 100% a 2400x1800 picture overflows the view, so both scroll bars appear.
    QTest::mouseClick(w->btnOriginal, Qt::LeftButton);
    QCOMPARE(w->labelScale->text(), QStringLiteral("100%"));
    QScrollBar* across = w->scrollSource->horizontalScrollBar();
    QScrollBar* down = w->scrollSource->verticalScrollBar();
    QTRY_VERIFY(across->isVisible() && down->isVisible());
    const QSizeF box = w->scrollSource->BoxSize();
    const TpvRect crop = w->selectionSource->Bounds();
    // The view is scrolled so that the crop square's centre lies in the middle of the box.
    QCOMPARE(across->value(), qRound(crop.Left + crop.Width() / 2 - box.width() / 2));
    QCOMPARE(down->value(), qRound(crop.Top + crop.Height() / 2 - box.height() / 2));
  }

  void turnsReadTheFileAgain()
  {
    auto w = windowWithPicture(40, 20);
    QVERIFY(w);
    const QImage& picture = w->imageSource->Bitmap.Image();
    // After the mirror, the file's right-hand colour is on the left.
    QTest::mouseClick(w->btnFlipVert, Qt::LeftButton);  // mirrored: blue on the left
    QCOMPARE(QColor(picture.pixel(1, 10)), QColor(Qt::blue));

    // The turn is worked out from the file, not from the mirrored bitmap, so the mirror is dropped
    // and the 40x20 picture becomes 20x40.
    QTest::mouseClick(w->btnRotateRight, Qt::LeftButton);
    QCOMPARE(w->imageSource->TagNumber, 90.0f);
    QCOMPARE(w->imageSource->Bitmap.Width(), 20);
    QCOMPARE(w->imageSource->Bitmap.Height(), 40);
    // Turned clockwise from the file: red on top, the green corner top right.
    const QImage turned = w->imageSource->Bitmap.Image();
    QCOMPARE(QColor(turned.pixel(10, 1)), QColor(Qt::red));
    QCOMPARE(QColor(turned.pixel(19, 0)), QColor(Qt::green));

    QTest::mouseClick(w->btnRotateRight, Qt::LeftButton);
    QTest::mouseClick(w->btnRotateLeft, Qt::LeftButton);
    // A turn right followed by a turn left returns to 90 degrees.
    QCOMPARE(w->imageSource->TagNumber, 90.0f);
    QCOMPARE(w->imageSource->Bitmap.Width(), 20);
    for (int i = 0; i < 3; ++i)
      QTest::mouseClick(w->btnRotateRight, Qt::LeftButton);
    // The angle adds up to 360 rather than wrapping to 0, yet the picture is back to the file's
    // orientation, with green at the top left.
    QCOMPARE(w->imageSource->TagNumber, 360.0f);
    QCOMPARE(w->imageSource->Bitmap.Image().pixel(0, 0), qRgb(0, 255, 0));
    QCOMPARE(w->labelScale->text(), QStringLiteral("100%"));
  }

  void mirrorsKeepTheView()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    QTest::mouseClick(w->btnZoomIn, Qt::LeftButton);
    w->selectionSource->SetBounds(10, 20, 100, 100);
    const TpvRect crop = w->selectionSource->Bounds();
    const QImage original = w->imageSource->Bitmap.Image().copy();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(w->btnFlipVert),
                                    static_cast<QAbstractButton*>(w->btnFlipHorz)}) {
      QTest::mouseClick(button, Qt::LeftButton);
      // Each mirror changes the picture, and a second click of the same button restores it
      // exactly.
      QVERIFY(w->imageSource->Bitmap.Image() != original);
      QTest::mouseClick(button, Qt::LeftButton);
      QCOMPARE(w->imageSource->Bitmap.Image(), original);
    }
    QTest::mouseClick(w->btnFlipHorz, Qt::LeftButton);  // top to bottom: green corner at the bottom
    QCOMPARE(w->imageSource->Bitmap.Image().pixel(0, 299), qRgb(0, 255, 0));
    QCOMPARE(w->selectionSource->Bounds(), crop);
    // Mirrors keep the zoom, the crop square and the turn angle.
    QCOMPARE(w->labelScale->text(), QStringLiteral("110%"));
    QCOMPARE(w->imageSource->TagNumber, 0.0f);
  }

  void undecodableFileKeepsThePicture()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    QTest::mouseClick(w->btnZoomIn, Qt::LeftButton);
    w->selectionSource->SetBounds(0, 0, 50, 50);
    const QString bad = FDir.filePath(QStringLiteral("broken.png"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    // The drop is accepted and the file name taken, but the old 400x300 picture stays. The scale
    // is back to 100% and the crop square is back to the fresh one for 400x300.
    QVERIFY(DragFiles(w->scrollSource->viewport(), {bad}, true));
    QCOMPARE(w->SourceFile(), bad);
    QCOMPARE(w->imageSource->Bitmap.Width(), 400);
    QCOMPARE(w->labelScale->text(), QStringLiteral("100%"));
    QCOMPARE(w->selectionSource->Bounds(), Rect(72, 22, 328, 278));
    // A turn reads the bad file again: only the angle changes.
    QTest::mouseClick(w->btnRotateLeft, Qt::LeftButton);
    QCOMPARE(w->imageSource->TagNumber, -90.0f);
    QCOMPARE(w->imageSource->Bitmap.Width(), 400);
  }

  void emptyStyleListStillFramesThePicture()
  {
    QTemporaryDir empty;  // a default picture and no style
    SamplePicture(50, 50).save(empty.filePath(QStringLiteral("default.jpg")));
    auto w = OpenWindow(empty.path());
    QVERIFY(w);
    QVERIFY(DragFiles(w->scrollSource->viewport(), {SavePicture(FDir, QStringLiteral("e.png"), 400, 300)}, true));
    // The index is 0 even though the list is empty.
    QCOMPARE(w->listStyle->ItemIndex(), 0);
    QCOMPARE(w->selectionSource->Bounds(), Rect(72, 22, 328, 278));
    // Width 1 shows that nothing was composed, since there is no style to compose with.
    QCOMPARE(w->image256->Bitmap.Width(), 1);  // nothing composed
  }

  void cropSquareReportsOnlyOnRelease()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    // Counts the Change signals, which the crop square is expected to emit only when the mouse is
    // released.
    QSignalSpy changes(w->selectionSource, &TCropSelection::Change);
    paintSentinels(*w);
    const QPoint inside = w->selectionSource->rect().center();
    QWidget* crop = w->selectionSource;
    QTest::mousePress(crop, Qt::LeftButton, Qt::NoModifier, inside);
    QMouseEvent move(QEvent::MouseMove, QPointF(inside + QPoint(-150, -10)),
                     crop->mapToGlobal(QPointF(inside + QPoint(-150, -10))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(crop, &move);
    // During the drag, no Change has been emitted and the 256 preview still shows the sentinel.
    QCOMPARE(changes.count(), 0);
    QVERIFY(ShowsSentinel(w->image256));
    // Moved beyond the picture's left edge: allowed.
    QCOMPARE(w->selectionSource->Bounds(), Rect(-78, 12, 178, 268));
    QTest::mouseRelease(crop, Qt::LeftButton, Qt::NoModifier, crop->rect().center());
    QCOMPARE(changes.count(), 1);
    QVERIFY(!ShowsSentinel(w->image256));

    // The bottom-right grip resizes and keeps the square square.
    const TpvRect before = w->selectionSource->Bounds();
    // The press lands on the bottom-right grip: the square's size plus GripSize + 3 on each axis.
    const QPoint grip = QPoint(int(before.Right - before.Left), int(before.Bottom - before.Top)) +
                        QPoint(w->selectionSource->GripSize + 3, w->selectionSource->GripSize + 3);
    QTest::mousePress(crop, Qt::LeftButton, Qt::NoModifier, grip);
    QMouseEvent pull(QEvent::MouseMove, QPointF(grip + QPoint(-56, -20)),
                     crop->mapToGlobal(QPointF(grip + QPoint(-56, -20))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(crop, &pull);
    QTest::mouseRelease(crop, Qt::LeftButton, Qt::NoModifier, grip);
    QCOMPARE(changes.count(), 2);
    const TpvRect after = w->selectionSource->Bounds();
    QCOMPARE(after.Left, before.Left);
    QCOMPARE(after.Top, before.Top);
    // The pull shrinks the square by 56 across and 20 down, giving sizes of 200 and 236; the
    // larger, 236, sets both sides.
    QCOMPARE(after.Width(), 236.0f);  // the larger of the two pulled sizes decides
    QCOMPARE(after.Height(), after.Width());

    // Dragged far away, its centre stays on the view's content, within reach.
    dragCrop(*w, crop->rect().center(), crop->rect().center() + QPoint(-5000, 0));
    const TpvRect far = w->selectionSource->Bounds();
    // After a 5000-pixel drag to the left, the square's centre is held at the content's left edge,
    // -Left of the picture.
    QCOMPARE(far.Left + far.Width() / 2, -w->imageSource->Bounds().Left);
    QCOMPARE(changes.count(), 3);

    // A click without a move reports nothing.
    QTest::mouseClick(crop, Qt::LeftButton, Qt::NoModifier, crop->rect().center());
    QCOMPARE(changes.count(), 3);
  }

  void sizeFrameSwitching()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    const TpvRect fresh = w->selectionSource->Bounds();
    w->selectionSource->SetBounds(40.5f, 12, 256, 256);

    // Leaving "All Sizes" for 64: every size takes the rectangle of the moment.
    paintSentinels(*w);
    QTest::mouseClick(w->image64, Qt::LeftButton);
    QCOMPARE(w->iconCurrentRect->parentWidget(), w->icon64);
    // The text prints whole numbers plainly and fractions with three decimals: 40.5 + 256 = 296.5
    // and 12 + 256 = 268.
    const QString moment = QStringLiteral("(40.500,12,296.500,268)");
    for (TSizeFrame* frame : {w->iconAllSizes, w->icon16, w->icon32, w->icon48, w->icon64, w->icon128, w->icon256})
      QCOMPARE(frame->TagText, moment);
    QCOMPARE(w->selectionSource->Bounds(), Rect(40.5f, 12, 296.5f, 268));
    for (TImageView* preview : previews(*w))
      QCOMPARE(ShowsSentinel(preview), preview != w->image64);

    // Clicking the current frame's preview does nothing, not even a redraw.
    paintSentinels(*w);
    QTest::mouseClick(w->image64, Qt::LeftButton);
    // The current frame's preview keeps the sentinel, which proves there was no redraw.
    QVERIFY(ShowsSentinel(w->image64));

    // With 64 current, moving the crop square redraws only 64.
    dragCrop(*w, w->selectionSource->rect().center(), w->selectionSource->rect().center() + QPoint(10, 0));
    // A 10-pixel drag to the right moves 40.5 to 50.5.
    QCOMPARE(w->selectionSource->Bounds(), Rect(50.5f, 12, 306.5f, 268));
    for (TImageView* preview : previews(*w))
      QCOMPARE(ShowsSentinel(preview), preview != w->image64);

    // 128 stores 64's rectangle and brings its own; 64 brings it back.
    w->selectionSource->SetBounds(0, 0, 100, 100);
    paintSentinels(*w);
    QTest::mouseClick(w->image128, Qt::LeftButton);
    QCOMPARE(w->icon64->TagText, QStringLiteral("(0,0,100,100)"));
    // 128 brings the rectangle it was given when All Sizes was left, not the one 64 just stored.
    QCOMPARE(w->selectionSource->Bounds(), Rect(40.5f, 12, 296.5f, 268));
    for (TImageView* preview : previews(*w))
      QCOMPARE(ShowsSentinel(preview), preview != w->image128);
    QTest::mouseClick(w->image64, Qt::LeftButton);
    QCOMPARE(w->selectionSource->Bounds(), Rect(0, 0, 100, 100));

    // Back to "All Sizes": its rectangle and all six previews.
    paintSentinels(*w);
    // Clicking Image2 returns to All Sizes, as the marker's parent below shows.
    QTest::mouseClick(w->Image2, Qt::LeftButton);
    QCOMPARE(w->iconCurrentRect->parentWidget(), w->iconAllSizes);
    QCOMPARE(w->selectionSource->Bounds(), Rect(40.5f, 12, 296.5f, 268));
    for (TImageView* preview : previews(*w))
      QVERIFY(!ShowsSentinel(preview));

    // A style change redraws all six although a size frame is current.
    QTest::mouseClick(w->image16, Qt::LeftButton);
    paintSentinels(*w);
    // A style change redraws all six previews even though 16 is the current size.
    w->listStyle->SetItemIndex(1);
    for (TImageView* preview : previews(*w))
      QVERIFY(!ShowsSentinel(preview));

    // A mirror redraws only the current size; a load redraws all six.
    paintSentinels(*w);
    QTest::mouseClick(w->btnFlipVert, Qt::LeftButton);
    for (TImageView* preview : previews(*w))
      QCOMPARE(ShowsSentinel(preview), preview != w->image16);
    paintSentinels(*w);
    // The turn reads the file again, so all six previews are redrawn and the current size stays
    // 16.
    QTest::mouseClick(w->btnRotateRight, Qt::LeftButton);
    for (TImageView* preview : previews(*w))
      QVERIFY(!ShowsSentinel(preview));
    QCOMPARE(w->iconCurrentRect->parentWidget(), w->icon16);
    Q_UNUSED(fresh);
  }

  void checkBoxes()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    // The first style turns the picture by 45 degrees: its corners are
    // transparent, the plain crop's are not.
    const auto styled = [](const TImageView* preview) { return qAlpha(preview->Bitmap.Image().pixel(0, 0)) < 255; };
    QVERIFY(styled(w->image64));

    paintSentinels(*w);
    // Unchecking one size also unchecks All Sizes and redraws every preview; 64 then shows the
    // plain crop.
    QTest::mouseClick(w->check64, Qt::LeftButton);
    QVERIFY(!w->check64->isChecked());
    QVERIFY(!w->checkAllSizes->isChecked());
    for (TImageView* preview : previews(*w))
      QVERIFY(!ShowsSentinel(preview));
    QVERIFY(!styled(w->image64));
    QVERIFY(styled(w->image128));

    QTest::mouseClick(w->check64, Qt::LeftButton);
    QVERIFY(w->check64->isChecked());
    QVERIFY(!w->checkAllSizes->isChecked());
    QVERIFY(styled(w->image64));

    QTest::mouseClick(w->checkAllSizes, Qt::LeftButton);
    QVERIFY(w->checkAllSizes->isChecked());
    // Unchecking All Sizes unchecks all six sizes; checking it again checks all six.
    QTest::mouseClick(w->checkAllSizes, Qt::LeftButton);
    for (QCheckBox* box : {w->check16, w->check32, w->check48, w->check64, w->check128, w->check256})
      QVERIFY(!box->isChecked());
    for (TImageView* preview : previews(*w))
      QVERIFY(!styled(preview));
    QTest::mouseClick(w->checkAllSizes, Qt::LeftButton);
    for (QCheckBox* box : {w->check16, w->check32, w->check48, w->check64, w->check128, w->check256})
      QVERIFY(box->isChecked());
    QVERIFY(styled(w->image256));
  }

  void thumbnailsScrolledIntoViewShowTheCurrentCrop()
  {
    QTemporaryDir dir;
    // Twenty styles named s00 to s19 are more than the list shows at once, so the last one starts
    // out of view.
    for (int i = 0; i < 20; ++i)
      WriteSampleStyle(dir.filePath(QStringLiteral("s%1.qfsp").arg(i, 2, 10, QChar(u'0'))), uint8_t(1 + i % 2), float(i));
    SamplePicture(800, 600).save(dir.filePath(QStringLiteral("default.jpg")));
    auto w = OpenWindow(dir.path());
    QVERIFY(w);
    TStyleListBox* list = w->listStyle;
    QVERIFY(list->VisibleItems().second < 19);
    const QImage lastBefore = list->Items()[19]->FindImage(u"result")->Bitmap.Image().copy();

    // The crop moves while item 19 is off screen, so its thumbnail still shows the old crop.
    dragCrop(*w, w->selectionSource->rect().center(), w->selectionSource->rect().center() + QPoint(-60, -40));
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    // Repainting at once gives the list the chance to draw the thumbnail that has just come into
    // view.
    list->viewport()->repaint();
    QCOMPARE(list->VisibleItems().second, 19);

    TpvBitmap expected(48, 48);
    w->FSourceChanged = true;
    // The expected thumbnail is composed directly with ComposeIcon for the same item and compared
    // pixel for pixel.
    ComposeIcon(*w, expected, *list->Items()[19]);
    const QImage& shown = list->Items()[19]->FindImage(u"result")->Bitmap.Image();
    QVERIFY(shown != lastBefore);
    QCOMPARE(shown, expected.Image());
  }

  void styleButtonsFollowTheSelectedStyle()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    QCOMPARE(w->btnAddStyle->text(), QStringLiteral("Create..."));
    QVERIFY(w->btnDeleteStyle->isHidden());
    // Index 2 is custom_1, the user style; for it the buttons become Edit and Delete.
    const QRect last = w->listStyle->ItemRect(2);
    QTest::mouseClick(w->listStyle->viewport(), Qt::LeftButton, Qt::NoModifier, last.center());
    QCOMPARE(w->listStyle->ItemIndex(), 2);
    QCOMPARE(w->btnAddStyle->text(), QStringLiteral("Edit..."));
    QVERIFY(w->btnDeleteStyle->isVisible());
    // The Delete button sits at the x position of the Add button.
    QCOMPARE(w->btnDeleteStyle->x(), w->btnAddStyle->x());
    // The Left key moves the selection back to a built-in style.
    QTest::keyClick(w->listStyle, Qt::Key_Left);
    QCOMPARE(w->btnAddStyle->text(), QStringLiteral("Create..."));
    QVERIFY(w->btnDeleteStyle->isHidden());
  }

  void cropTextIgnoresTheLocale()
  {
    const QLocale previous;
    // In a German locale the decimal separator is a comma, yet the text must still read 40.500.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* numeric = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    w->selectionSource->SetBounds(40.5f, 12, 256, 256);
    QTest::mouseClick(w->image48, Qt::LeftButton);
    QCOMPARE(w->icon48->TagText, QStringLiteral("(40.500,12,296.500,268)"));
    QTest::mouseClick(w->Image2, Qt::LeftButton);
    QCOMPARE(w->selectionSource->Bounds(), Rect(40.5f, 12, 296.5f, 268));
    QLocale::setDefault(previous);
    // The C numeric locale is restored only if the switch to German succeeded.
    if (numeric)
      std::setlocale(LC_NUMERIC, "C");
  }

  void aboutPanelAndLinks()
  {
    auto w = OpenWindow(FStyles);
    QVERIFY(w);
    QVERIFY(w->layoutAbout->isHidden());
    QTest::mouseClick(w->btnAbout, Qt::LeftButton);
    // A second click leaves the panel shown, so the button does not toggle it.
    QTest::mouseClick(w->btnAbout, Qt::LeftButton);
    QVERIFY(w->layoutAbout->isVisible());
    // The panel covers pvScene1 exactly.
    QCOMPARE(w->layoutAbout->geometry(), w->pvScene1->rect());
    QTest::mouseClick(w->btnOkAbout, Qt::LeftButton);
    QVERIFY(w->layoutAbout->isHidden());
    w->About1->trigger();
    QVERIFY(w->layoutAbout->isVisible());

    UrlRecorder recorder;
    // Sends https addresses to the recorder's open slot instead of the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QTest::mouseClick(w->BitmapButton1, Qt::LeftButton);
    QTest::mouseClick(w->Label2, Qt::LeftButton);
    // Label5 reacts to a release on its own.
    QTest::mouseRelease(w->Label5, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // One address per click, in the order of the three clicks above.
    QCOMPARE(recorder.Opened,
             (QList<QUrl>{QUrl(QStringLiteral("https://" FOLDWRIGHT_MAKER_HOST "/foldwright/help/index.html")),
                          QUrl(QStringLiteral("https://" FOLDWRIGHT_PACK_HOST "?from=foldwright")),
                          QUrl(QStringLiteral("https://" FOLDWRIGHT_MAKER_HOST))}));
    QVERIFY(w->Label2->text().startsWith(
      QStringLiteral("This software was made using Plenvex component library from Ravelin company. ")));
  }

  void exitEndsTheEventLoop()
  {
    auto w = OpenWindow(FStyles);
    QVERIFY(w);
    // Fires once exec below has started the event loop.
    QTimer::singleShot(0, w->Exit1, &QAction::trigger);
    // If Exit fails, the safety timer ends the loop with 1, so the test fails instead of hanging;
    // a result of 0 shows Exit ended it.
    QTimer safety;  // should Exit fail; gone with this test
    safety.setSingleShot(true);
    connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(5000);
    QCOMPARE(QApplication::exec(), 0);
  }

  void windowGoesWithItsCaches()
  {
    {
      // The window is destroyed when this block ends; frmMain must then be null again.
      auto w = OpenWindow(FStyles);  // no picture: FIcon256 never made
      QVERIFY(w);
    }
    QCOMPARE(frmMain, nullptr);
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    // With a default picture, the crop caches exist, and destroying the window must still leave
    // frmMain null.
    QVERIFY(w->F256Crop && w->F48Crop);
    w.reset();
    QCOMPARE(frmMain, nullptr);
  }
};

int main(int argc, char* argv[])
{
  // The application object is made before the tests run, so every window test has one.
  TApplication application(argc, argv);
  TestMainWindow test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindow.moc"
