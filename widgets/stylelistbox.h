#pragma once

#include <QAbstractScrollArea>

#include <functional>
#include <unordered_set>

#include "tpvstyleitem.h"

// The horizontal list of icon styles: one item beside the other, each as wide
// as its Width (StyleItemWidth when that is 0) and showing its thumbnail
// (ThumbnailImageName) at most ThumbnailSize pixels a side. Owns its items.
// Change fires whenever the selected index is set to a new value, by the user
// or by code, before the setter returns, and when the selected item is
// changed in place (SelectedChanged).
class TStyleListBox : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TStyleListBox(QWidget* parent = nullptr);

  TStyleList& Items() { return FItems; }
  const TStyleList& Items() const { return FItems; }

  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);
  // The selected item; none when the index lies outside the list.
  TpvStyleItem* Selected() const;
  // Tells the list's owner that the selected item was changed in place: fires
  // Change as a new selection would.
  void SelectedChanged();

  // Frees the item at index. The selected index keeps its number (the item
  // that followed is selected), or becomes the new last one, or -1 when the
  // list is empty; no Change fires.
  void DeleteItem(int index);

  // Lays the items out side by side again (scroll range, repaint).
  void Realign();
  // Thumbnails are composed when they are shown: InvalidateThumbnails marks
  // every one out of date and ComposeThumbnail brings one up to date; an item
  // out of date is composed just before it is painted.
  std::function<void(TpvStyleItem& item)> ComposeThumbnail;
  void InvalidateThumbnails();
  void RefreshThumbnail(int index);  // composes it now
  // The items the list shows at least in part (first, last); last < first
  // when it shows none.
  std::pair<int, int> VisibleItems() const;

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
  std::unordered_set<const TpvStyleItem*> FStale;  // thumbnails to compose before they are shown
};
