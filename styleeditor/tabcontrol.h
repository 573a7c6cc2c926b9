#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class TTabItem;

// Tabs laid out by hand: the tab items and their pages are direct children at
// their stored places; each item names its page. Showing a tab checks its
// item and shows its page alone. The control takes the keyboard focus, marked
// on the shown tab; the left and right arrow keys show the tab beside it.
class TTabControl : public QWidget {
  Q_OBJECT
public:
  explicit TTabControl(QWidget* parent = nullptr);

  // The tab items in the order they were made.
  QList<TTabItem*> Items() const;
  int ItemIndex() const { return FItemIndex; }
  // Shows tab index (its page, its item checked), also when it is shown already.
  void SetItemIndex(int index);

protected:
  void paintEvent(QPaintEvent* event) override;  // the panel under the tabs
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void updateItems();  // repaints the tabs, for the focus mark

  int FItemIndex = 0;
};

// One tab of a TTabControl: a caption that shows its page when clicked.
class TTabItem : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString page READ page WRITE setPage)
public:
  explicit TTabItem(QWidget* parent = nullptr);

  QString page() const { return FPage; }  // the object name of its page
  void setPage(const QString& name) { FPage = name; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString FPage;
};
