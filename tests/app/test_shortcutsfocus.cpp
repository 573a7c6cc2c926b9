// The main window at the keyboard and on screen: scale and menu shortcuts,
// captions that fit, list highlights, the focus frame.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QStyleOptionComboBox>
#include <QTimer>

#include "mainwindowtest.h"

class TestShortcutsFocus : public MainWindowTest {
  Q_OBJECT

private slots:
  void scaleShortcuts_data()
  {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("fromOneToOne");  // else from best fit
    QTest::addColumn<QString>("expected");
    QTest::newRow("Ctrl+1") << QKeySequence(QStringLiteral("Ctrl+1")) << false << QStringLiteral("100%");
    QTest::newRow("Ctrl+0") << QKeySequence(QStringLiteral("Ctrl+0")) << true << QStringLiteral("Best Fit");
    QTest::newRow("Ctrl+-") << QKeySequence(QStringLiteral("Ctrl+-")) << true << QStringLiteral("90%");
    QTest::newRow("Ctrl++") << QKeySequence(QStringLiteral("Ctrl++")) << true << QStringLiteral("110%");
  }

  void scaleShortcuts()
  {
    QFETCH(QKeySequence, keys);
    QFETCH(bool, fromOneToOne);
    QFETCH(QString, expected);
    auto w = windowWithPicture(3000, 2000);
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    if (fromOneToOne)
      QTest::mouseClick(Control<QPushButton>(*w, "btnOriginal"), Qt::LeftButton);
    QTest::keySequence(w.get(), keys);
    QTRY_COMPARE(Control<TPopupBox>(*w, "labelScale")->text(), expected);  // a shortcut clicks with a short delay
  }

  void menuShortcuts()
  {
    auto w = windowWithPicture(400, 300);
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Ctrl+O and Ctrl+S open the dialogs of "Load..." and "Save...".
    for (const auto& [keys, dialog] :
         {std::pair{QStringLiteral("Ctrl+S"), w->icnsSave()}, std::pair{QStringLiteral("Ctrl+O"), w->OpenDialog()}}) {
      bool shown = false;
      QTimer::singleShot(0, w.get(), [&, dialog = dialog] {
        shown = dialog->isVisible();
        dialog->reject();
      });
      QTest::keySequence(w.get(), QKeySequence(keys));
      QVERIFY2(shown, qPrintable(keys));
      // The offscreen platform leaves the closed dialog the active window.
      w->activateWindow();
      QTRY_COMPARE(QApplication::activeWindow(), w.get());
    }
    // The menus' letters: Alt+H opens "Help", A picks "About...".
    QTest::keySequence(w.get(), QKeySequence(QStringLiteral("Alt+H")));
    QTRY_VERIFY(Control<QMenu>(*w, "Help1")->isVisible());
    QTest::keyClick(Control<QMenu>(*w, "Help1"), Qt::Key_A);
    QVERIFY(Control<QWidget>(*w, "layoutAbout")->isVisible());
    // Return on the About panel's OK button, which has the focus, hides it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(Control<QWidget>(*w, "layoutAbout")->isHidden());
    // Ctrl+Q ends the program.
    QTimer::singleShot(0, w.get(), [&] { QTest::keySequence(w.get(), QKeySequence(QStringLiteral("Ctrl+Q"))); });
    QTimer safety;
    safety.setSingleShot(true);
    connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety.start(5000);
    QCOMPARE(QApplication::exec(), 0);
  }

  void noCaptionIsClipped()
  {
    auto w = OpenWindow(FStylesDefault);  // the scale list shows "Best Fit"
    QVERIFY(w);
    QCOMPARE(w->size(), QSize(923, 761));
    QCOMPARE(Control<TPopupBox>(*w, "labelScale")->text(), QStringLiteral("Best Fit"));
    w->btnAboutClick();
    // Every entry of the format list fits the closed list's text field.
    QComboBox* formats = Control<QComboBox>(*w, "popupFormat");
    for (int i = 0; i < formats->count(); ++i) {
      formats->setCurrentIndex(i);
      QStyleOptionComboBox option;
      option.initFrom(formats);
      option.currentText = formats->currentText();
      option.subControls = QStyle::SC_All;
      const QRect field =
        formats->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, formats);
      QVERIFY2(formats->fontMetrics().horizontalAdvance(formats->currentText()) <= field.width(),
               qPrintable(formats->currentText()));
    }
    // Every caption has the room its style asks for; a wrapping label the
    // height of its lines.
    QStringList clipped;
    for (QWidget* control : w->findChildren<QWidget*>()) {
      if (control->window() != w.get())
        continue;
      QString text;
      QSize needed;
      if (auto* label = qobject_cast<QLabel*>(control)) {
        text = label->text();
        needed = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width())) : label->sizeHint();
      } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        text = button->text();
        needed = button->sizeHint();
      } else if (auto* list = qobject_cast<QComboBox*>(control)) {
        text = list->currentText();
        needed = list->sizeHint();
      }
      if (!text.isEmpty() && (control->width() < needed.width() || control->height() < needed.height()))
        clipped.append(QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                         .arg(control->objectName(), text)
                         .arg(control->width())
                         .arg(control->height())
                         .arg(needed.width())
                         .arg(needed.height()));
    }
    QCOMPARE(clipped, QStringList());
    // Nothing grew out of its place: the tool bar's groups still lie side by side.
    QVERIFY(Control<QWidget>(*w, "ProcessLayout")->geometry().right() <
            Control<QToolButton>(*w, "BitmapButton1")->geometry().left());
    QVERIFY(Control<QToolButton>(*w, "btnLoad")->geometry().right() <
            Control<QWidget>(*w, "ProcessLayout")->geometry().left());
  }

  void everyListHighlightsAlike()
  {
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    // The scale list's entry under the pointer.
    QMenu* scales = Control<TPopupBox>(*w, "labelScale")->menu();
    scales->popup(
      Control<TPopupBox>(*w, "labelScale")->mapToGlobal(QPoint(0, Control<TPopupBox>(*w, "labelScale")->height())));
    QVERIFY(QTest::qWaitForWindowExposed(scales));
    scales->setActiveAction(scales->actions()[3]);
    const QRect scaleEntry = scales->actionGeometry(scales->actions()[3]);
    const QColor highlight = scales->grab().toImage().pixelColor(scaleEntry.center().x(), scaleEntry.top() + 2);
    scales->close();
    // The format list's, open.
    Control<QComboBox>(*w, "popupFormat")->showPopup();
    QAbstractItemView* formats = Control<QComboBox>(*w, "popupFormat")->view();
    QVERIFY(QTest::qWaitForWindowExposed(formats->window()));
    formats->setCurrentIndex(formats->model()->index(1, 0));
    const QRect formatEntry = formats->visualRect(formats->model()->index(1, 0));
    const QImage formatList = formats->viewport()->grab().toImage();
    Control<QComboBox>(*w, "popupFormat")->hidePopup();
    QCOMPARE(formatList.pixelColor(formatEntry.center().x(), formatEntry.top() + 2), highlight);
    QCOMPARE(w->listStyle()->palette().color(QPalette::Highlight), highlight);
    // The highlighted entry's text stands out from its ground.
    const auto lightness = [](QColor c) { return c.lightness(); };
    int brightest = 0;
    for (int x = formatEntry.left(); x < formatEntry.right(); ++x)
      brightest = std::max(brightest, lightness(formatList.pixelColor(x, formatEntry.center().y())));
    QVERIFY2(brightest - lightness(highlight) > 80, qPrintable(QString::number(brightest)));
  }

  void everyControlThatTakesTheFocusShowsIt()
  {
    auto w = OpenWindow(FStylesDefault);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(2);  // a user style: "Delete" shows
    w->btnAboutClick();               // and the About panel's button
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QStringList unmarked;
    int controls = 0;
    for (QWidget* control : w->findChildren<QWidget*>()) {
      if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisible() || !control->isEnabled())
        continue;
      ++controls;
      Control<QWidget>(*w, "pvScene1")->setFocus();
      const QImage without = control->grab().toImage();
      control->setFocus(Qt::TabFocusReason);
      QVERIFY(control->hasFocus());
      if (control->grab().toImage() == without)
        unmarked.append(control->objectName());
    }
    QVERIFY(controls >= 20);  // the tool bar's, the tool row's, the lists and the check boxes
    QCOMPARE(unmarked, QStringList());
  }
};

int main(int argc, char* argv[])
{
  return RunMainWindowTest<TestShortcutsFocus>(argc, argv);
}

#include "test_shortcutsfocus.moc"
