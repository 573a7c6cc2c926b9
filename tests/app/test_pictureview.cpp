// The picture in the main window: loading by drop and dialog, the scale and
// its zoom steps, turns and mirrors, files it cannot decode, the busy cursor.
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "mainwindowtest.h"
#include "sizecroptext.h"

class TestPictureView : public MainWindowTest {
  Q_OBJECT

private slots:
  void pictureFileTest_data()
  {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("accepted");
    // A folder named like a picture is made so its row can test the name rule on a directory, and
    // the "dotted.d" folder must exist before the file inside it can be created below.
    QDir(FDir.path()).mkpath(QStringLiteral("folder.jpg"));
    QDir(FDir.path()).mkpath(QStringLiteral("dotted.d"));
    // Each file is created empty, so acceptance in these rows can only come from the path, never
    // from the file's content.
    for (const char* name : {"Photo.JPG", "photo.jp", "endsindot.", "photo.j2k", "photo.jpgx", "noextension",
                             "dotted.d/picture", "second.png"}) {
      QFile file(FDir.filePath(QString::fromLatin1(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const auto path = [this](const char* name) { return FDir.filePath(QString::fromLatin1(name)); };
    // The extension check ignores case.
    QTest::newRow("upper-case extension") << QStringList{path("Photo.JPG")} << true;
    QTest::newRow("extension inside the list") << QStringList{path("photo.jp")} << true;
    // A name ending in a dot has an empty extension, and this row expects it to be accepted.
    QTest::newRow("name ending in a dot") << QStringList{path("endsindot.")} << true;
    QTest::newRow("unknown extension") << QStringList{path("photo.j2k")} << false;
    QTest::newRow("longer extension") << QStringList{path("photo.jpgx")} << false;
    QTest::newRow("no dot") << QStringList{path("noextension")} << false;
    // Only the last path part counts, so the dot in the folder name "dotted.d" does not give
    // "picture" an extension.
    QTest::newRow("last dot in a folder name") << QStringList{path("dotted.d/picture")} << false;
    // This directory exists and has a picture extension, and the row expects it to be accepted.
    QTest::newRow("a folder with a picture's name") << QStringList{path("folder.jpg")} << true;
    QTest::newRow("missing file") << QStringList{path("missing.png")} << false;
    QTest::newRow("no file") << QStringList{} << false;
    // The first path alone decides: the refused first file refuses the whole drag, even though a
    // picture follows it.
    QTest::newRow("first refused, second a picture") << QStringList{path("noextension"), path("second.png")} << false;
  }

  void pictureFileTest()
  {
    QFETCH(QStringList, paths);
    QFETCH(bool, accepted);
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    // The result of DragFiles on the source view's viewport is the acceptance being checked.
    QCOMPARE(DragFiles(Control<TSourceScrollBox>(*w, "scrollSource")->viewport(), paths, false), accepted);
  }

  void onlyTheFirstDroppedFileIsLoaded()
  {
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    const QString first = SavePicture(FDir, QStringLiteral("first.png"), 120, 90);
    const QString second = SavePicture(FDir, QStringLiteral("second.png"), 64, 64);
    // Both files are real pictures of different sizes, so the loaded width tells which one was
    // taken: 120 is the first, 64 would be the second.
    QVERIFY(DragFiles(Control<TSourceScrollBox>(*w, "scrollSource")->viewport(), {first, second}, true));
    QCOMPARE(w->SourceFile(), first);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 120);
  }

  // Each expected rectangle is a 256-square centred on the picture and cut toward zero. For
  // 400x300: (400-256)/2 = 72 and (300-256)/2 = 22, giving 72,22 to 328,278. For 301x201: 22.5
  // becomes 22 and -27.5 becomes -27, so the bottom is -27+256 = 229. Pictures smaller than 256
  // give negative corners.
  void freshCropSquareAtOneToOne_data()
  {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<TpvRect>("expected");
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
    QCOMPARE(w->Scale(), 1.0f);
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("100%"));
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), expected);
    // Every size frame, the all-sizes one included, must record the same fresh square as text.
    for (TSizeFrame* frame :
         {Control<TSizeFrame>(*w, "iconAllSizes"), Control<TSizeFrame>(*w, "icon16"), Control<TSizeFrame>(*w, "icon32"),
          Control<TSizeFrame>(*w, "icon48"), Control<TSizeFrame>(*w, "icon64"), Control<TSizeFrame>(*w, "icon128"),
          Control<TSizeFrame>(*w, "icon256")})
      QCOMPARE(frame->TagText, RectToString(expected));
  }

  void largePictureFitsTheView()
  {
    auto w = windowWithPicture(3000, 2000);
    QVERIFY(w);
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("Best Fit"));
    const QSizeF box = Control<TSourceScrollBox>(*w, "scrollSource")->BoxSize();
    const TpvRect image = Control<TImageView>(*w, "imageSource")->Bounds();
    // The 0.01 margin absorbs float rounding when the fitted picture exactly fills the box on one
    // side.
    QVERIFY(image.Width() <= box.width() + 0.01 && image.Height() <= box.height() + 0.01);
    // The shown width must be the picture's 3000 pixels times the scale the window reports.
    QVERIFY(qFuzzyCompare(image.Width(), 3000 * w->Scale()));
    // A fitted picture needs no horizontal scrolling.
    QVERIFY(!Control<TSourceScrollBox>(*w, "scrollSource")->horizontalScrollBar()->isVisible());
  }

  void pictureStaysCentredWhenTheWindowGrows()
  {
    auto w = windowWithPicture(3000, 2000);
    QVERIFY(w);
    const TpvRect crop = Control<TCropSelection>(*w, "selectionSource")->Bounds();
    const QPoint cropOnPicture =
      Control<TCropSelection>(*w, "selectionSource")->pos() - Control<TImageView>(*w, "imageSource")->pos();
    // After the resize, the layout change is applied through events, so the next line waits until
    // the box has actually widened past 900.
    w->resize(1300, 950);
    QTRY_COMPARE(Control<TSourceScrollBox>(*w, "scrollSource")->BoxSize().width() > 900, true);
    const QSizeF box = Control<TSourceScrollBox>(*w, "scrollSource")->BoxSize();
    const TpvRect image = Control<TImageView>(*w, "imageSource")->Bounds();
    // The picture sits at half the spare room, cut toward zero, on each axis.
    QCOMPARE(std::trunc((box.width() - image.Width()) / 2), double(image.Left));
    QCOMPARE(std::trunc((box.height() - image.Height()) / 2), double(image.Top));
    // The crop bounds are unchanged by the resize, so they are kept relative to the picture rather
    // than to the view.
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), crop);
    // On screen it moved with the picture, to the pixel.
    QVERIFY((Control<TCropSelection>(*w, "selectionSource")->pos() - Control<TImageView>(*w, "imageSource")->pos() -
             cropOnPicture)
              .manhattanLength() <= 1);
    // After the resize the label still reads "Best Fit", not a percentage.
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("Best Fit"));
  }

  void zoomSequence_data()
  {
    QTest::addColumn<bool>("zoomIn");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<float>("limit");
    // Each zoom-in step multiplies the scale by 1.1 and shows it rounded: 1.1, 1.21, 1.331 and
    // 1.4641 give 110%, 121%, 133% and 146%. After 380% the next step would be about 418%, so it
    // stops at 400% and further clicks stay there.
    QTest::newRow("+") << true << QStringList{"110%", "121%", "133%", "146%", "161%", "177%", "195%", "214%",
                                              "236%", "259%", "285%", "314%", "345%", "380%", "400%", "400%"}
                       << 4.0f;
    // Zoom-out steps multiply by 0.9 (0.9, 0.81, 0.729 give 90%, 81%, 73%) until 5%. Repeated
    // labels near the bottom are steps that round to the same percent or are held at the floor.
    QTest::newRow("-") << false << QStringList{"90%", "81%", "73%", "66%", "59%", "53%", "48%", "43%", "39%", "35%",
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
    QPushButton* button = zoomIn ? Control<QPushButton>(*w, "btnZoomIn") : Control<QPushButton>(*w, "btnZoomOut");
    QStringList shown;
    // One click is made for each expected label, so the list length sets how far past the limit
    // the test pushes.
    for (int i = 0; i < expected.size(); ++i) {
      QTest::mouseClick(button, Qt::LeftButton);
      shown.append(Control<TPopupBox>(*w, "labelScale")->text());
    }
    QCOMPARE(shown, expected);
    // The last click leaves the scale exactly at the limit.
    QCOMPARE(w->Scale(), limit);
  }

  void scaleListPicks()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    const QList<QAction*> entries = Control<TPopupBox>(*w, "labelScale")->menu()->actions();
    // The scale menu has nine entries. Only the ones at index 3 and 4 are exercised here.
    QCOMPARE(entries.size(), 9);
    entries[3]->trigger();  // "50%"
    QCOMPARE(w->Scale(), 0.5f);
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("50%"));
    QTest::mouseClick(Control<QPushButton>(*w, "btnZoomIn"), Qt::LeftButton);
    // A zoom step works from the picked scale: 50% times 1.1 is 55%.
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("55%"));
    // Picking the same entry again leaves the zoomed scale alone instead of resetting it to 50%.
    entries[3]->trigger();  // the entry picked last: nothing happens
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("55%"));
    QCOMPARE(w->Scale(), float(0.5 * 1.1));
    entries[4]->trigger();  // "75%"
    QCOMPARE(w->Scale(), 0.75f);
  }

  void zoomMovesTheCropSquareWithThePicture()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    // The crop is set in view coordinates at scale 1.0. The icon64 text read next is stored so it
    // can be compared after the zoom.
    Control<TCropSelection>(*w, "selectionSource")->SetBounds(100, 100, 256, 256);
    const QString stored = Control<TSizeFrame>(*w, "icon64")->TagText;
    const float before = Control<TImageView>(*w, "imageSource")->Bounds().Width();
    QTest::mouseClick(Control<QPushButton>(*w, "btnZoomIn"), Qt::LeftButton);
    QVERIFY(qFuzzyCompare(Control<TImageView>(*w, "imageSource")->Bounds().Width(), before * 1.1f));
    const TpvRect crop = Control<TCropSelection>(*w, "selectionSource")->Bounds();
    // The crop scales with the picture by 1.1: 100 becomes 110, and the right edge 100+256 = 356
    // becomes 391.6.
    QVERIFY(qFuzzyCompare(crop.Left, 110.0f));
    QVERIFY(qFuzzyCompare(crop.Top, 110.0f));
    QVERIFY(qFuzzyCompare(crop.Right, 391.6f));
    QVERIFY(qFuzzyCompare(crop.Bottom, 391.6f));
    // The icon64 size text is unchanged by zooming, so it is kept in picture pixels rather than
    // view pixels.
    QCOMPARE(Control<TSizeFrame>(*w, "icon64")->TagText, stored);
  }

  void zoomBringsTheCropSquareToTheMiddle()
  {
    auto w = windowWithPicture(2400, 1800);
    QVERIFY(w);
    // A 2400x1800 picture at 100% is larger than the view, so both scroll bars must appear before
    // their positions mean anything.
    QTest::mouseClick(Control<QPushButton>(*w, "btnOriginal"), Qt::LeftButton);
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("100%"));
    QScrollBar* across = Control<TSourceScrollBox>(*w, "scrollSource")->horizontalScrollBar();
    QScrollBar* down = Control<TSourceScrollBox>(*w, "scrollSource")->verticalScrollBar();
    QTRY_VERIFY(across->isVisible() && down->isVisible());
    const QSizeF box = Control<TSourceScrollBox>(*w, "scrollSource")->BoxSize();
    const TpvRect crop = Control<TCropSelection>(*w, "selectionSource")->Bounds();
    // Each scroll value puts the crop's centre at the middle of the visible box, rounded to a
    // whole pixel.
    QCOMPARE(across->value(), qRound(crop.Left + crop.Width() / 2 - box.width() / 2));
    QCOMPARE(down->value(), qRound(crop.Top + crop.Height() / 2 - box.height() / 2));
  }

  void turnsReadTheFileAgain()
  {
    auto w = windowWithPicture(40, 20);
    QVERIFY(w);
    // The reference is taken before the mirror, so the check below reads the bitmap's image as it
    // is after the click.
    const QImage& picture = Control<TImageView>(*w, "imageSource")->Bitmap.Image();
    QTest::mouseClick(Control<QToolButton>(*w, "btnFlipVert"), Qt::LeftButton);  // mirrored: blue on the left
    QCOMPARE(QColor(picture.pixel(1, 10)), QColor(Qt::blue));

    QTest::mouseClick(Control<QToolButton>(*w, "btnRotateRight"), Qt::LeftButton);
    // The angle is kept in the view's TagNumber and a quarter turn swaps width and height.
    QCOMPARE(Control<TImageView>(*w, "imageSource")->TagNumber, 90.0f);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 20);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Height(), 40);
    // Turned clockwise from the file: red on top, the green corner top right.
    const QImage turned = Control<TImageView>(*w, "imageSource")->Bitmap.Image();
    QCOMPARE(QColor(turned.pixel(10, 1)), QColor(Qt::red));
    // The blue found on the left after the mirror is not checked after the turn. Instead the
    // turned image matches the file turned clockwise, so the turn starts again from the file and
    // the mirror is dropped.
    QCOMPARE(QColor(turned.pixel(19, 0)), QColor(Qt::green));

    QTest::mouseClick(Control<QToolButton>(*w, "btnRotateRight"), Qt::LeftButton);
    QTest::mouseClick(Control<QToolButton>(*w, "btnRotateLeft"), Qt::LeftButton);
    // Right then left cancel out, leaving the angle at 90.
    QCOMPARE(Control<TImageView>(*w, "imageSource")->TagNumber, 90.0f);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 20);
    for (int i = 0; i < 3; ++i)
      QTest::mouseClick(Control<QToolButton>(*w, "btnRotateRight"), Qt::LeftButton);
    // The angle keeps adding past a full circle and is not wrapped to 0. At 360 the image matches
    // the file again, with green at the top-left pixel.
    QCOMPARE(Control<TImageView>(*w, "imageSource")->TagNumber, 360.0f);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Image().pixel(0, 0), qRgb(0, 255, 0));
    // A turn leaves the scale at 100%.
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("100%"));
  }

  void mirrorsKeepTheView()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    QTest::mouseClick(Control<QPushButton>(*w, "btnZoomIn"), Qt::LeftButton);
    Control<TCropSelection>(*w, "selectionSource")->SetBounds(10, 20, 100, 100);
    const TpvRect crop = Control<TCropSelection>(*w, "selectionSource")->Bounds();
    const QImage original = Control<TImageView>(*w, "imageSource")->Bitmap.Image().copy();
    // Each mirror is its own inverse: one click changes the image, a second click restores it
    // pixel for pixel.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(Control<QToolButton>(*w, "btnFlipVert")),
                                    static_cast<QAbstractButton*>(Control<QToolButton>(*w, "btnFlipHorz"))}) {
      QTest::mouseClick(button, Qt::LeftButton);
      QVERIFY(Control<TImageView>(*w, "imageSource")->Bitmap.Image() != original);
      QTest::mouseClick(button, Qt::LeftButton);
      QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Image(), original);
    }
    QTest::mouseClick(Control<QToolButton>(*w, "btnFlipHorz"),
                      Qt::LeftButton);  // top to bottom: green corner at the bottom
    // The picture is 300 high, so row 299 is its bottom edge.
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Image().pixel(0, 299), qRgb(0, 255, 0));
    // A mirror keeps the crop, the zoom and the angle. Only the pixels change.
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), crop);
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("110%"));
    QCOMPARE(Control<TImageView>(*w, "imageSource")->TagNumber, 0.0f);
  }

  void undecodableFileKeepsThePicture()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    QTest::mouseClick(Control<QPushButton>(*w, "btnZoomIn"), Qt::LeftButton);
    // Zoom and crop are changed first so the checks below can show whether they are reset by the
    // failed load.
    Control<TCropSelection>(*w, "selectionSource")->SetBounds(0, 0, 50, 50);
    const QString bad = FDir.filePath(QStringLiteral("broken.png"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    QVERIFY(DragFiles(Control<TSourceScrollBox>(*w, "scrollSource")->viewport(), {bad}, true));
    // The window still takes the undecodable path as its source file, even though the old 400-wide
    // bitmap stays on screen.
    QCOMPARE(w->SourceFile(), bad);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 400);
    // Scale and crop are reset as for a fresh load of the kept 400x300 picture: 100% and the
    // centred square 72,22 to 328,278.
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("100%"));
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), Rect(72, 22, 328, 278));
    // A turn reads the bad file again: only the angle changes.
    QTest::mouseClick(Control<QToolButton>(*w, "btnRotateLeft"), Qt::LeftButton);
    // Turning left from 0 gives a negative angle rather than 270.
    QCOMPARE(Control<TImageView>(*w, "imageSource")->TagNumber, -90.0f);
    QCOMPARE(Control<TImageView>(*w, "imageSource")->Bitmap.Width(), 400);
  }

  void busyCursorWhileALoadRuns()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    // The thumbnails are composed while a load frames the new picture.
    QList<Qt::CursorShape> shapes;
    // The old composer is copied before it is replaced, so the wrapper can call it without calling
    // itself.
    const auto compose = w->listStyle()->ComposeThumbnail;
    w->listStyle()->ComposeThumbnail = [&](TpvStyleItem& item) {
      // The cursor shape is recorded at each compose call, with an arrow recorded when no override
      // cursor is set.
      shapes.append(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor);
      compose(item);
    };
    QVERIFY(DragFiles(Control<TSourceScrollBox>(*w, "scrollSource")->viewport(),
                      {SavePicture(FDir, QStringLiteral("busy.png"), 300, 200)}, true));
    QTest::mouseClick(Control<QToolButton>(*w, "btnRotateRight"), Qt::LeftButton);
    // The list must not be empty, or the all-wait check below would pass with nothing recorded.
    QVERIFY(!shapes.isEmpty());
    QCOMPARE(shapes, QList<Qt::CursorShape>(shapes.size(), Qt::WaitCursor));
    // After both the drop and the turn, no override cursor is left behind.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void busyCursorIsGoneWhenASaveFails()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    // A plain file used as a directory makes any path beneath it impossible to create.
    const QString blocker = FDir.filePath(QStringLiteral("a-file"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList messages;
    const QCursor* cursorAtMessage = nullptr;
    // The hook collects each failure message and records the override cursor at the moment the
    // message is shown.
    SetExceptionDialog([&](const QString& message) {
      messages.append(message);
      cursorAtMessage = QApplication::overrideCursor();
    });
    // The guard resets the hook even when a failed check returns early from the test.
    const auto restore = qScopeGuard([] { SetExceptionDialog({}); });
    // The zero-delay callback runs once events are next processed, which this test relies on
    // happening while the save dialog is open. It then fills in the dialog and accepts it.
    QTimer::singleShot(0, w.get(), [&] {
      w->icnsSave()->setDirectory(blocker);  // under a file: cannot be created
      auto* name = w->icnsSave()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(QStringLiteral("inside.icns"));
      static_cast<QDialog*>(w->icnsSave())->accept();
    });
    Control<QAction>(*w, "Save1")->trigger();
    ShownFailures::Deliver();
    // Exactly one message is expected, naming the full path under the blocking file.
    QCOMPARE(messages, QStringList{QStringLiteral("Unable to create file \"%1/inside.icns\"").arg(blocker)});
    // The busy cursor is already gone when the message appears, and it is not restored afterwards.
    QCOMPARE(cursorAtMessage, nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }
};

int main(int argc, char* argv[])
{
  return RunMainWindowTest<TestPictureView>(argc, argv);
}

#include "test_pictureview.moc"
