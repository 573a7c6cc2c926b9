#pragma once

// The common ground of the main window tests: one folder of sample styles
// without a default picture and one with it, made once for each test
// program, and ways to drive the window and look at its previews.

#include <array>

#include "application.h"
#include "windowfixture.h"

Q_DECLARE_METATYPE(TpvRect)

inline TpvRect Rect(float left, float top, float right, float bottom)
{
  return TpvRect{left, top, right, bottom};
}

// Paints a preview with a colour no update draws, to see which previews an
// update redraws.
constexpr uint32_t kSentinel = 0xFFFF00FF;
inline bool ShowsSentinel(const TImageView* preview)
{
  return preview->Bitmap.Image().pixel(0, 0) == qRgba(0xFF, 0, 0xFF, 0xFF);
}

class MainWindowTest : public QObject {
  Q_OBJECT

protected:
  QTemporaryDir FDir;
  QString FStyles;         // two built-in styles and one user style, no default picture
  QString FStylesDefault;  // the same with default.jpg

  std::array<TImageView*, 6> previews(TfrmMain& w)
  {
    return {Control<TImageView>(w, "image16"), Control<TImageView>(w, "image32"),  Control<TImageView>(w, "image48"),
            Control<TImageView>(w, "image64"), Control<TImageView>(w, "image128"), Control<TImageView>(w, "image256")};
  }
  void paintSentinels(TfrmMain& w)
  {
    for (TImageView* preview : previews(w))
      preview->Bitmap.Clear(kSentinel);
  }
  std::unique_ptr<TfrmMain> windowWithPicture(int width, int height)
  {
    auto w = OpenWindow(FStylesDefault);
    if (w)
      DragFiles(Control<TSourceScrollBox>(*w, "scrollSource")->viewport(),
                {SavePicture(FDir, QStringLiteral("pic%1x%2.png").arg(width).arg(height), width, height)}, true);
    return w;
  }
  void dragCrop(TfrmMain& w, QPoint from, QPoint to)
  {
    QWidget* crop = Control<TCropSelection>(w, "selectionSource");
    QTest::mousePress(crop, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), crop->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(crop, &move);
    QTest::mouseRelease(crop, Qt::LeftButton, Qt::NoModifier,
                        to - (crop->pos() - Control<TCropSelection>(w, "selectionSource")->pos()));
  }

private slots:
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
      WriteSampleStyle(folder + QStringLiteral("/a_turned.qfsp"), 2, 45);
      WriteSampleStyle(folder + QStringLiteral("/b_warped.qfsp"), 1);
      WriteSampleStyle(folder + QStringLiteral("/custom_1.qfsp"), 2, 30);
    }
    SamplePicture(1200, 800).save(FStylesDefault + QStringLiteral("/default.jpg"));
  }

  void init() { FailOnQtWarnings(); }
};

// Runs the test object of class Test under the program's own application.
template <typename Test>
int RunMainWindowTest(int argc, char* argv[])
{
  TApplication application(argc, argv);
  Test test;
  return QTest::qExec(&test, argc, argv);
}
