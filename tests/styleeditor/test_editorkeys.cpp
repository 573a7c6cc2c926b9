// The custom style editor from the keyboard: Return and Escape as in every
// dialog, the layer tabs in the focus chain, switched with the arrow keys and
// marked while they have the focus.
#include <QDir>
#include <QPushButton>

#include <array>

#include "editorfixture.h"

namespace {

const QColor kFocusAccent(0x3d, 0x6d, 0xf2);

// How many pixels of a picture are of the colour, give or take the edges'
// smoothing.
int CountNear(const QImage& picture, QColor colour)
{
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
            std::abs(pixel.blue() - colour.blue()) <=
          24)
        ++count;
    }
  return count;
}

}  // namespace

class TestEditorKeys : public QObject {
  Q_OBJECT

private:
  QTemporaryDir FDir;
  int FFolders = 0;

  // A main window over a fresh styles folder (one built-in style) and the
  // editor over it, active.
  struct TOpened {
    std::unique_ptr<TfrmMain> Window;
    std::unique_ptr<TfrmCustomStyle> Editor;
  };
  TOpened open()
  {
    const QString folder = FDir.filePath(QStringLiteral("styles%1").arg(++FFolders));
    QDir().mkpath(folder);
    WriteSampleStyle(folder + QStringLiteral("/a_turned.qfsp"), 2, 30);
    SamplePicture(640, 480).save(folder + QStringLiteral("/default.jpg"));
    TOpened opened;
    opened.Window = OpenWindow(folder);
    if (!opened.Window)
      return opened;
    opened.Editor = OpenEditor();
    if (!opened.Editor)
      return opened;
    opened.Editor->activateWindow();
    if (!QTest::qWaitForWindowActive(opened.Editor.get()))
      opened.Editor.reset();
    return opened;
  }
  // Presses key where the desktop sends it: to the window, which hands it to
  // its focused control.
  static void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QTest::keyClick(window.windowHandle(), key, modifiers);
  }

private slots:
  void initTestCase() { QVERIFY(FDir.isValid()); }

  void init() { FailOnQtWarnings(); }

  // Return presses the focused button, OK when no button has the focus;
  // Escape is Cancel wherever the focus is. OK stores a new style (result
  // 1), Cancel stores nothing (result 2).
  void returnAndEscape_data()
  {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("result");
    QTest::newRow("Return on the tabs") << "TabControl1" << int(Qt::Key_Return) << 0 << 1;
    QTest::newRow("keypad Enter on the tabs") << "TabControl1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Return on OK") << "Button1" << int(Qt::Key_Return) << 0 << 1;
    QTest::newRow("Return on Cancel") << "Button2" << int(Qt::Key_Return) << 0 << 2;
    QTest::newRow("Escape on the tabs") << "TabControl1" << int(Qt::Key_Escape) << 0 << 2;
    QTest::newRow("Escape on OK") << "Button1" << int(Qt::Key_Escape) << 0 << 2;
  }
  void returnAndEscape()
  {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, result);
    auto [w, e] = open();
    QVERIFY(e);
    const size_t styles = w->listStyle()->Items().size();
    Control<QWidget>(*e, qPrintable(focus))->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), Control<QWidget>(*e, qPrintable(focus)));
    press(*e, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(e->isHidden());
    QCOMPARE(e->result(), result);
    QCOMPARE(w->listStyle()->Items().size(), styles + (result == 1 ? 1 : 0));
  }

  // Tab reaches the layer tabs from the buttons, as it does in any dialog.
  void tabKeyReachesTheTabs()
  {
    auto [w, e] = open();
    QVERIFY(e);
    auto* tabs = Control<TTabControl>(*e, "TabControl1");
    Control<QPushButton>(*e, "Button2")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 8 && QApplication::focusWidget() != tabs; ++i)
      press(*e, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tabs);
  }

  // The arrow keys show the tab beside the shown one and stop at the ends;
  // with a modifier they leave the tabs alone.
  void arrowsSwitchTabs()
  {
    auto [w, e] = open();
    QVERIFY(e);
    auto* tabs = Control<TTabControl>(*e, "TabControl1");
    const std::array<QWidget*, 4> pages{Control<QWidget>(*e, "Layout4"), Control<QWidget>(*e, "Layout1"),
                                        Control<QWidget>(*e, "Layout2"), Control<QWidget>(*e, "Layout3")};
    tabs->setFocus(Qt::TabFocusReason);
    const std::array<std::pair<Qt::Key, int>, 9> steps{{{Qt::Key_Right, 1},
                                                        {Qt::Key_Right, 2},
                                                        {Qt::Key_Right, 3},
                                                        {Qt::Key_Right, 3},
                                                        {Qt::Key_Left, 2},
                                                        {Qt::Key_Left, 1},
                                                        {Qt::Key_Left, 0},
                                                        {Qt::Key_Left, 0},
                                                        {Qt::Key_Right, 1}}};
    for (const auto& [key, shown] : steps) {
      press(*e, key);
      QCOMPARE(tabs->ItemIndex(), shown);
      for (int i = 0; i < 4; ++i) {
        QCOMPARE(pages[i]->isVisible(), i == shown);
        QCOMPARE(tabs->Items()[i]->isChecked(), i == shown);
      }
    }
    press(*e, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(tabs->ItemIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), tabs);
  }

  // While the tabs have the focus, the shown tab carries the accent mark;
  // it follows the arrow keys and goes with the focus.
  void focusMarkOnTheShownTab()
  {
    auto [w, e] = open();
    QVERIFY(e);
    auto* tabs = Control<TTabControl>(*e, "TabControl1");
    const QList<TTabItem*> items = tabs->Items();
    const auto marked = [&items] {
      QList<int> marks;
      for (TTabItem* item : items)
        marks.append(CountNear(item->grab().toImage(), kFocusAccent) > 0 ? 1 : 0);
      return marks;
    };
    Control<QPushButton>(*e, "Button1")->setFocus(Qt::TabFocusReason);
    QCOMPARE(marked(), (QList<int>{0, 0, 0, 0}));
    tabs->setFocus(Qt::TabFocusReason);
    QCOMPARE(marked(), (QList<int>{1, 0, 0, 0}));
    press(*e, Qt::Key_Right);
    press(*e, Qt::Key_Right);
    QCOMPARE(marked(), (QList<int>{0, 0, 1, 0}));
    // A mark the width of the tab, not a speck.
    QVERIFY(CountNear(items[2]->grab().toImage(), kFocusAccent) >= items[2]->width());
    Control<QPushButton>(*e, "Button2")->setFocus(Qt::TabFocusReason);
    QCOMPARE(marked(), (QList<int>{0, 0, 0, 0}));
  }
};

int main(int argc, char* argv[])
{
  TApplication application(argc, argv);
  TestEditorKeys test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_editorkeys.moc"
