#pragma once

#include <QAbstractScrollArea>

#include "tpvstyleitem.h"

// The horizontal list of icon styles: one item beside the other, each as wide
// as its Width (60 for a style read from a file) and showing its 48-pixel
// "result" thumbnail. Owns its items. Change fires whenever the selected
// index is set to a new value, by the user or by code, before the setter
// returns.
class TStyleListBox : public QAbstractScrollArea {
  Q_OBJECT
public:
  static constexpr int DefaultItemWidth = 60;

  explicit TStyleListBox(QWidget* parent = nullptr);

  TStyleList& Items() { return FItems; }
  const TStyleList& Items() const { return FItems; }

  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);
  // The selected item; none when the index lies outside the list.
  TpvStyleItem* Selected() const;

  // Lays the items out side by side again (scroll range, repaint).
  void Realign();
  // Repaints the thumbnails after they were composed anew.
  void RefreshThumbnails();

  // The item at a point of the viewport, or -1.
  int ItemAt(QPoint point) const;
  QRect ItemRect(int index) const;  // in viewport coordinates

signals:
  void Change(QObject* Sender);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QSize sizeHint() const override;

private:
  int itemWidth(int index) const;
  int itemLeft(int index) const;  // in content coordinates
  void ensureVisible(int index);

  TStyleList FItems;
  int FItemIndex = -1;
};
