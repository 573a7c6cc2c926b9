// The icon sizes and their crops in the main window: the crop square, the
// size frames and their check boxes, the style thumbnails and buttons, the
// crop text.
#include <QCheckBox>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>

#include <clocale>

#include "composeicon.h"
#include "mainwindowtest.h"
#include "sizecroptext.h"

// The tests paint sentinels into the previews and later check which previews still show them: a
// preview that lost its sentinel was redrawn, one that kept it was not.
class TestSizesCrops : public MainWindowTest {
  Q_OBJECT

private slots:
  // The 400 by 300 picture gets a 256 square centred on it: 200 - 128 = 72 and 150 - 128 = 22 give
  // (72, 22, 328, 278).
  void emptyStyleListStillFramesThePicture()
  {
    QTemporaryDir empty;  // a default picture and no style
    SamplePicture(50, 50).save(empty.filePath(QStringLiteral("default.jpg")));
    auto w = OpenWindow(empty.path());
    QVERIFY(w);
    QVERIFY(DragFiles(Control<TSourceScrollBox>(*w, "scrollSource")->viewport(),
                      {SavePicture(FDir, QStringLiteral("e.png"), 400, 300)}, true));
    QCOMPARE(w->listStyle()->ItemIndex(), 0);
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), Rect(72, 22, 328, 278));
    // A bitmap one pixel wide is what the 256 preview holds when no icon was composed, as there is
    // no style to compose with.
    QCOMPARE(Control<TImageView>(*w, "image256")->Bitmap.Width(), 1);  // nothing composed
  }

  void cropSquareReportsOnlyOnRelease()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    QSignalSpy changes(Control<TCropSelection>(*w, "selectionSource"), &TCropSelection::Change);
    paintSentinels(*w);
    const QPoint inside = Control<TCropSelection>(*w, "selectionSource")->rect().center();
    QWidget* crop = Control<TCropSelection>(*w, "selectionSource");
    QTest::mousePress(crop, Qt::LeftButton, Qt::NoModifier, inside);
    // The move is built by hand and sent straight to the crop widget so that it carries the held
    // left button as its buttons state.
    QMouseEvent move(QEvent::MouseMove, QPointF(inside + QPoint(-150, -10)),
                     crop->mapToGlobal(QPointF(inside + QPoint(-150, -10))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(crop, &move);
    // While the button is held the square moves but no Change is emitted and no preview is
    // redrawn.
    QCOMPARE(changes.count(), 0);
    QVERIFY(ShowsSentinel(Control<TImageView>(*w, "image256")));
    // Moved beyond the picture's left edge: allowed.
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), Rect(-78, 12, 178, 268));
    // The release point need not match the last move: the square stays where the move put it and
    // exactly one Change follows, with a redraw.
    QTest::mouseRelease(crop, Qt::LeftButton, Qt::NoModifier, crop->rect().center());
    QCOMPARE(changes.count(), 1);
    QVERIFY(!ShowsSentinel(Control<TImageView>(*w, "image256")));

    // The bottom-right grip resizes and keeps the square square.
    const TpvRect before = Control<TCropSelection>(*w, "selectionSource")->Bounds();
    // The point is the square's size in local coordinates plus GripSize + 3 on each axis, where
    // the test expects the bottom-right grip.
    const QPoint grip = QPoint(int(before.Right - before.Left), int(before.Bottom - before.Top)) +
                        QPoint(Control<TCropSelection>(*w, "selectionSource")->GripSize + 3,
                               Control<TCropSelection>(*w, "selectionSource")->GripSize + 3);
    QTest::mousePress(crop, Qt::LeftButton, Qt::NoModifier, grip);
    // From the 256 square, pulling by (-56, -20) asks for widths of 200 and 236; 236 is kept for
    // both sides, and the top-left corner stays put.
    QMouseEvent pull(QEvent::MouseMove, QPointF(grip + QPoint(-56, -20)),
                     crop->mapToGlobal(QPointF(grip + QPoint(-56, -20))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(crop, &pull);
    QTest::mouseRelease(crop, Qt::LeftButton, Qt::NoModifier, grip);
    QCOMPARE(changes.count(), 2);
    const TpvRect after = Control<TCropSelection>(*w, "selectionSource")->Bounds();
    QCOMPARE(after.Left, before.Left);
    QCOMPARE(after.Top, before.Top);
    QCOMPARE(after.Width(), 236.0f);  // the larger of the two pulled sizes decides
    QCOMPARE(after.Height(), after.Width());

    // Dragged far away, its centre stays on the view's content, within reach.
    dragCrop(*w, crop->rect().center(), crop->rect().center() + QPoint(-5000, 0));
    const TpvRect far = Control<TCropSelection>(*w, "selectionSource")->Bounds();
    // However far the drag goes, the square's horizontal centre is expected at minus the view's
    // left bound, the nearest point still on the view's content.
    QCOMPARE(far.Left + far.Width() / 2, -Control<TImageView>(*w, "imageSource")->Bounds().Left);
    QCOMPARE(changes.count(), 3);

    // A click without a move reports nothing.
    QTest::mouseClick(crop, Qt::LeftButton, Qt::NoModifier, crop->rect().center());
    // A press and release at one place count as no move, so the count stays at three.
    QCOMPARE(changes.count(), 3);
  }

  void sizeFrameSwitching()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    const TpvRect fresh = Control<TCropSelection>(*w, "selectionSource")->Bounds();
    // SetBounds takes left, top, width and height, so this square reads back as (40.5, 12, 296.5,
    // 268).
    Control<TCropSelection>(*w, "selectionSource")->SetBounds(40.5f, 12, 256, 256);

    // Leaving "All Sizes" for 64: every size takes the rectangle of the moment.
    paintSentinels(*w);
    // Leaving All Sizes for 64 moves the current-frame marker into the 64 frame and writes the
    // square of that moment into every frame's text, All Sizes included.
    QTest::mouseClick(Control<TImageView>(*w, "image64"), Qt::LeftButton);
    QCOMPARE(Control<QFrame>(*w, "iconCurrentRect")->parentWidget(), Control<TSizeFrame>(*w, "icon64"));
    const QString moment = QStringLiteral("(40.500,12,296.500,268)");
    for (TSizeFrame* frame :
         {Control<TSizeFrame>(*w, "iconAllSizes"), Control<TSizeFrame>(*w, "icon16"), Control<TSizeFrame>(*w, "icon32"),
          Control<TSizeFrame>(*w, "icon48"), Control<TSizeFrame>(*w, "icon64"), Control<TSizeFrame>(*w, "icon128"),
          Control<TSizeFrame>(*w, "icon256")})
      QCOMPARE(frame->TagText, moment);
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), Rect(40.5f, 12, 296.5f, 268));
    // Only the preview of the size that became current is redrawn.
    for (TImageView* preview : previews(*w))
      QCOMPARE(ShowsSentinel(preview), preview != Control<TImageView>(*w, "image64"));

    // Clicking the current frame's preview does nothing, not even a redraw.
    paintSentinels(*w);
    // Clicking the preview of the frame already current must keep its sentinel.
    QTest::mouseClick(Control<TImageView>(*w, "image64"), Qt::LeftButton);
    QVERIFY(ShowsSentinel(Control<TImageView>(*w, "image64")));

    // With 64 current, moving the crop square redraws only 64.
    dragCrop(*w, Control<TCropSelection>(*w, "selectionSource")->rect().center(),
             Control<TCropSelection>(*w, "selectionSource")->rect().center() + QPoint(10, 0));
    // The drag by 10 pixels shifts the square from 40.5 to 50.5 and redraws only 64.
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), Rect(50.5f, 12, 306.5f, 268));
    for (TImageView* preview : previews(*w))
      QCOMPARE(ShowsSentinel(preview), preview != Control<TImageView>(*w, "image64"));

    // 128 stores 64's rectangle and brings its own; 64 brings it back.
    Control<TCropSelection>(*w, "selectionSource")->SetBounds(0, 0, 100, 100);
    paintSentinels(*w);
    // Leaving 64 stores (0, 0, 100, 100) as 64's text, while 128 brings back the rectangle written
    // when All Sizes was left, not the later drag.
    QTest::mouseClick(Control<TImageView>(*w, "image128"), Qt::LeftButton);
    QCOMPARE(Control<TSizeFrame>(*w, "icon64")->TagText, QStringLiteral("(0,0,100,100)"));
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), Rect(40.5f, 12, 296.5f, 268));
    for (TImageView* preview : previews(*w))
      QCOMPARE(ShowsSentinel(preview), preview != Control<TImageView>(*w, "image128"));
    QTest::mouseClick(Control<TImageView>(*w, "image64"), Qt::LeftButton);
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), Rect(0, 0, 100, 100));

    // Back to "All Sizes": its rectangle and all six previews.
    paintSentinels(*w);
    // Image2 is the preview of the All Sizes frame; going back to it restores its stored rectangle
    // and redraws all six previews.
    QTest::mouseClick(Control<TImageView>(*w, "Image2"), Qt::LeftButton);
    QCOMPARE(Control<QFrame>(*w, "iconCurrentRect")->parentWidget(), Control<TSizeFrame>(*w, "iconAllSizes"));
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), Rect(40.5f, 12, 296.5f, 268));
    for (TImageView* preview : previews(*w))
      QVERIFY(!ShowsSentinel(preview));

    // A style change redraws all six although a size frame is current.
    QTest::mouseClick(Control<TImageView>(*w, "image16"), Qt::LeftButton);
    paintSentinels(*w);
    // A style change redraws every size although 16 is current.
    w->listStyle()->SetItemIndex(1);
    for (TImageView* preview : previews(*w))
      QVERIFY(!ShowsSentinel(preview));

    // A mirror redraws only the current size; a load redraws all six.
    paintSentinels(*w);
    // Flipping redraws only 16, the current size.
    QTest::mouseClick(Control<QToolButton>(*w, "btnFlipVert"), Qt::LeftButton);
    for (TImageView* preview : previews(*w))
      QCOMPARE(ShowsSentinel(preview), preview != Control<TImageView>(*w, "image16"));
    paintSentinels(*w);
    // Rotating redraws all six and leaves 16 current.
    QTest::mouseClick(Control<QToolButton>(*w, "btnRotateRight"), Qt::LeftButton);
    for (TImageView* preview : previews(*w))
      QVERIFY(!ShowsSentinel(preview));
    QCOMPARE(Control<QFrame>(*w, "iconCurrentRect")->parentWidget(), Control<TSizeFrame>(*w, "icon16"));
    Q_UNUSED(fresh);
  }

  // "+" and "-" zoom, "o" is 1:1, "f" best fit, "h" the scale list's 50%.
  void zoom(TfrmMain& w, const QString& steps)
  {
    for (QChar step : steps) {
      switch (step.unicode()) {
      case u'+': QTest::mouseClick(Control<QPushButton>(w, "btnZoomIn"), Qt::LeftButton); break;
      case u'-': QTest::mouseClick(Control<QPushButton>(w, "btnZoomOut"), Qt::LeftButton); break;
      case u'o': QTest::mouseClick(Control<QPushButton>(w, "btnOriginal"), Qt::LeftButton); break;
      case u'f': QTest::mouseClick(Control<QPushButton>(w, "btnFit"), Qt::LeftButton); break;
      // Entry 3 of the scale list is the one the comment above takes as 50%.
      case u'h': Control<TPopupBox>(w, "labelScale")->Pick(3); break;
      }
    }
  }

  void sizeRectanglesFrameTheSamePartAfterZooming_data()
  {
    QTest::addColumn<QString>("beforeStoring");
    QTest::addColumn<QString>("beforeBringingBack");
    // Each row zooms once before the rectangle is stored and once more before it is brought back,
    // so storing and restoring happen at different pixel sizes.
    QTest::newRow("stored at 1:1, zoomed in") << QString() << QStringLiteral("+++");
    QTest::newRow("stored zoomed in, zoomed out") << QStringLiteral("++") << QStringLiteral("----");
    QTest::newRow("stored at best fit, at 50%") << QStringLiteral("f") << QStringLiteral("h");
    QTest::newRow("stored at 50%, at 1:1") << QStringLiteral("h") << QStringLiteral("o");
  }

  void sizeRectanglesFrameTheSamePartAfterZooming()
  {
    QFETCH(QString, beforeStoring);
    QFETCH(QString, beforeBringingBack);
    auto w = windowWithPicture(2400, 1800);
    QVERIFY(w);
    zoom(*w, beforeStoring);
    // Picture pixels (300, 200) to (556, 456) framed, then stored for every
    // size on leaving "All Sizes".
    const TpvRect onPicture = Rect(300, 200, 556, 456);
    // A tolerance of 0.01 picture pixels absorbs float rounding from dividing and multiplying by
    // the pixel size.
    const auto isOnPicture = [&](const TpvRect& R) {
      return std::abs(R.Left - onPicture.Left) < 0.01f && std::abs(R.Top - onPicture.Top) < 0.01f &&
             std::abs(R.Right - onPicture.Right) < 0.01f && std::abs(R.Bottom - onPicture.Bottom) < 0.01f;
    };
    // The crop is in display units, so it is divided by the pixel size current when the check
    // runs, not the one used when it was set.
    const auto frames = [&](const TpvRect& crop) {
      const float pixel = Control<TImageView>(*w, "imageSource")->PixelSize();
      return isOnPicture(TpvRect{crop.Left / pixel, crop.Top / pixel, crop.Right / pixel, crop.Bottom / pixel});
    };
    const float pixel = Control<TImageView>(*w, "imageSource")->PixelSize();
    // Picture pixels times the pixel size give display units; width and height come from the 256
    // by 256 part of the picture.
    Control<TCropSelection>(*w, "selectionSource")
      ->SetBounds(onPicture.Left * pixel, onPicture.Top * pixel, onPicture.Width() * pixel, onPicture.Height() * pixel);
    // Leaving All Sizes writes this square, in picture pixels, into every size's text.
    QTest::mouseClick(Control<TImageView>(*w, "image64"), Qt::LeftButton);
    Control<TCropSelection>(*w, "selectionSource")->SetBounds(0, 0, 10, 10);
    // 64 stores (0, 0, 10, 10) on being left, while 128 still brings the square stored for every
    // size.
    QTest::mouseClick(Control<TImageView>(*w, "image128"), Qt::LeftButton);  // 64 keeps (0, 0, 10, 10)
    zoom(*w, beforeBringingBack);
    // After zooming, the All Sizes square must still frame the same picture pixels, which requires
    // the text to hold picture pixels, not display units.
    QTest::mouseClick(Control<TImageView>(*w, "Image2"), Qt::LeftButton);
    QVERIFY(frames(Control<TCropSelection>(*w, "selectionSource")->Bounds()));
    zoom(*w, beforeBringingBack);
    // Leaving All Sizes for 256 stores 128's rectangle, converted at the zoom of that moment.
    QTest::mouseClick(Control<TImageView>(*w, "image256"), Qt::LeftButton);
    QVERIFY(frames(Control<TCropSelection>(*w, "selectionSource")->Bounds()));
    // The text keeps its form and holds picture pixels.
    QVERIFY(QRegularExpression(QStringLiteral("^\\((-?\\d+(\\.\\d{3})?,){3}-?\\d+(\\.\\d{3})?\\)$"))
              .match(Control<TSizeFrame>(*w, "icon128")->TagText)
              .hasMatch());
    // 128's text was written on leaving it at 293, after the zooms, yet it reads back as the same
    // picture pixels.
    QVERIFY(isOnPicture(StringToRect(Control<TSizeFrame>(*w, "icon128")->TagText)));
  }

  void checkBoxes()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    // The first style turns the picture by 45 degrees: its corners are
    // transparent, the plain crop's are not.
    const auto styled = [](const TImageView* preview) { return qAlpha(preview->Bitmap.Image().pixel(0, 0)) < 255; };
    QVERIFY(styled(Control<TImageView>(*w, "image64")));

    paintSentinels(*w);
    // Unchecking one size unchecks All Sizes and redraws all six previews; 64 then shows the plain
    // crop while 128 keeps the style.
    QTest::mouseClick(Control<QCheckBox>(*w, "check64"), Qt::LeftButton);
    QVERIFY(!Control<QCheckBox>(*w, "check64")->isChecked());
    QVERIFY(!Control<QCheckBox>(*w, "checkAllSizes")->isChecked());
    for (TImageView* preview : previews(*w))
      QVERIFY(!ShowsSentinel(preview));
    QVERIFY(!styled(Control<TImageView>(*w, "image64")));
    QVERIFY(styled(Control<TImageView>(*w, "image128")));

    // Checking 64 again brings its style back, but All Sizes stays unchecked.
    QTest::mouseClick(Control<QCheckBox>(*w, "check64"), Qt::LeftButton);
    QVERIFY(Control<QCheckBox>(*w, "check64")->isChecked());
    QVERIFY(!Control<QCheckBox>(*w, "checkAllSizes")->isChecked());
    QVERIFY(styled(Control<TImageView>(*w, "image64")));

    QTest::mouseClick(Control<QCheckBox>(*w, "checkAllSizes"), Qt::LeftButton);
    QVERIFY(Control<QCheckBox>(*w, "checkAllSizes")->isChecked());
    // Unchecking All Sizes unchecks all six sizes, and every preview loses its style.
    QTest::mouseClick(Control<QCheckBox>(*w, "checkAllSizes"), Qt::LeftButton);
    for (QCheckBox* box :
         {Control<QCheckBox>(*w, "check16"), Control<QCheckBox>(*w, "check32"), Control<QCheckBox>(*w, "check48"),
          Control<QCheckBox>(*w, "check64"), Control<QCheckBox>(*w, "check128"), Control<QCheckBox>(*w, "check256")})
      QVERIFY(!box->isChecked());
    for (TImageView* preview : previews(*w))
      QVERIFY(!styled(preview));
    // Checking All Sizes checks all six again and brings the style back.
    QTest::mouseClick(Control<QCheckBox>(*w, "checkAllSizes"), Qt::LeftButton);
    for (QCheckBox* box :
         {Control<QCheckBox>(*w, "check16"), Control<QCheckBox>(*w, "check32"), Control<QCheckBox>(*w, "check48"),
          Control<QCheckBox>(*w, "check64"), Control<QCheckBox>(*w, "check128"), Control<QCheckBox>(*w, "check256")})
      QVERIFY(box->isChecked());
    QVERIFY(styled(Control<TImageView>(*w, "image256")));
  }

  void thumbnailsScrolledIntoViewShowTheCurrentCrop()
  {
    QTemporaryDir dir;
    // Twenty styles named s00 to s19 alternate between kinds 1 and 2, each with its own angle, so
    // that the list is wider than its view.
    for (int i = 0; i < 20; ++i)
      WriteSampleStyle(dir.filePath(QStringLiteral("s%1.qfsp").arg(i, 2, 10, QChar(u'0'))), uint8_t(1 + i % 2),
                       float(i));
    SamplePicture(800, 600).save(dir.filePath(QStringLiteral("default.jpg")));
    auto w = OpenWindow(dir.path());
    QVERIFY(w);
    TStyleListBox* list = w->listStyle();
    // The last style starts out of view, so its thumbnail is not yet painted with the crop made
    // below.
    QVERIFY(list->VisibleItems().second < 19);
    const QImage lastBefore = list->Items()[19]->FindImage(u"result")->Bitmap.Image().copy();

    dragCrop(*w, Control<TCropSelection>(*w, "selectionSource")->rect().center(),
             Control<TCropSelection>(*w, "selectionSource")->rect().center() + QPoint(-60, -40));
    // Scrolling to the end and repainting at once makes the last thumbnail be painted now, after
    // the crop moved.
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    list->viewport()->repaint();
    QCOMPARE(list->VisibleItems().second, 19);

    // A 48 by 48 reference is composed from the current crop for the last style; the thumbnail
    // must differ from its old image and equal this one.
    TpvBitmap expected(48, 48);
    w->FSourceChanged = true;
    ComposeIcon(*w, expected, *list->Items()[19]);
    const QImage& shown = list->Items()[19]->FindImage(u"result")->Bitmap.Image();
    QVERIFY(shown != lastBefore);
    QCOMPARE(shown, expected.Image());
  }

  void styleButtonsFollowTheSelectedStyle()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    // The first style gives Create... and hides Delete.
    QCOMPARE(Control<QPushButton>(*w, "btnAddStyle")->text(), QStringLiteral("Create..."));
    QVERIFY(Control<QPushButton>(*w, "btnDeleteStyle")->isHidden());
    const QRect last = w->listStyle()->ItemRect(2);
    QTest::mouseClick(w->listStyle()->viewport(), Qt::LeftButton, Qt::NoModifier, last.center());
    QCOMPARE(w->listStyle()->ItemIndex(), 2);
    QCOMPARE(Control<QPushButton>(*w, "btnAddStyle")->text(), QStringLiteral("Edit..."));
    QVERIFY(Control<QPushButton>(*w, "btnDeleteStyle")->isVisible());
    // Delete takes the same x as the add button.
    QCOMPARE(Control<QPushButton>(*w, "btnDeleteStyle")->x(), Control<QPushButton>(*w, "btnAddStyle")->x());
    // One step left reaches a style for which the window again shows Create... and hides Delete.
    QTest::keyClick(w->listStyle(), Qt::Key_Left);
    QCOMPARE(Control<QPushButton>(*w, "btnAddStyle")->text(), QStringLiteral("Create..."));
    QVERIFY(Control<QPushButton>(*w, "btnDeleteStyle")->isHidden());
  }

  void cropTextIgnoresTheLocale()
  {
    // A default-constructed QLocale is the current default, kept so that it can be set back at the
    // end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* numeric = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    Control<TCropSelection>(*w, "selectionSource")->SetBounds(40.5f, 12, 256, 256);
    QTest::mouseClick(Control<TImageView>(*w, "image48"), Qt::LeftButton);
    // The window was opened under a comma-decimal locale, yet the 48 frame's text uses a point.
    QCOMPARE(Control<TSizeFrame>(*w, "icon48")->TagText, QStringLiteral("(40.500,12,296.500,268)"));
    QTest::mouseClick(Control<TImageView>(*w, "Image2"), Qt::LeftButton);
    QCOMPARE(Control<TCropSelection>(*w, "selectionSource")->Bounds(), Rect(40.5f, 12, 296.5f, 268));
    QLocale::setDefault(previous);
    // LC_NUMERIC is reset to "C" only if the German locale was set; setlocale returns null when it
    // is not installed.
    if (numeric)
      std::setlocale(LC_NUMERIC, "C");
  }
};

int main(int argc, char* argv[])
{
  return RunMainWindowTest<TestSizesCrops>(argc, argv);
}

#include "test_sizescrops.moc"
