/*
 * Shows owned style items in one horizontally scrolling row, placing each by summing the widths of
 * the items before it. ItemRect, ItemAt, VisibleItems and ensureVisible all walk the row from
 * index 0. The scroll range follows the items only when Realign runs, which resizeEvent and
 * DeleteItem do. Selection goes through SetItemIndex, which scrolls the item into view, repaints
 * and emits Change. Thumbnails are composed lazily: items marked in FStale are recomposed through
 * ComposeThumbnail while painting.
 */
#include "stylelistbox.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "exceptionhandler.h"

namespace {

constexpr qreal kCornerRadius = 6;

}  // namespace

TStyleListBox::TStyleListBox(QWidget* parent) : QAbstractScrollArea(parent)
{
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // One arrow step of the scroll bar moves half a default item width.
  horizontalScrollBar()->setSingleStep(StyleItemWidth / 2);
}

void TStyleListBox::SetItemIndex(int index)
{
  // Setting the current index again scrolls nothing and fires no Change.
  if (index == FItemIndex)
    return;
  FItemIndex = index;
  ensureVisible(index);
  viewport()->update();
  emit Change(this);
}

TpvStyleItem* TStyleListBox::Selected() const
{
  if (FItemIndex < 0 || FItemIndex >= int(FItems.size()))
    return nullptr;
  return FItems[FItemIndex].get();
}

void TStyleListBox::SelectedChanged()
{
  emit Change(this);
}

int TStyleListBox::itemWidth(int index) const
{
  const int width = FItems[index]->Width;
  // A Width of 0 or less falls back to StyleItemWidth.
  return width > 0 ? width : StyleItemWidth;
}

int TStyleListBox::itemLeft(int index) const
{
  // ItemAt and VisibleItems accumulate the left edge in a single pass instead of calling this for
  // each item.
  int left = 0;
  for (int i = 0; i < index; ++i)
    left += itemWidth(i);
  return left;
}

QRect TStyleListBox::ItemRect(int index) const
{
  return QRect(itemLeft(index) - horizontalScrollBar()->value(), 0, itemWidth(index), viewport()->height());
}

int TStyleListBox::ItemAt(QPoint point) const
{
  int left = -horizontalScrollBar()->value();
  for (int i = 0; i < int(FItems.size()); ++i) {
    const int width = itemWidth(i);
    if (point.x() >= left && point.x() < left + width)
      return i;
    left += width;
  }
  return -1;
}

void TStyleListBox::Realign()
{
  // itemLeft at the size is the sum of all widths: three default items with a viewport two items
  // wide give a range of 0 to one item width.
  const int total = FItems.empty() ? 0 : itemLeft(int(FItems.size()));
  QScrollBar* bar = horizontalScrollBar();
  bar->setRange(0, std::max(0, total - viewport()->width()));
  bar->setPageStep(viewport()->width());
  viewport()->update();
}

void TStyleListBox::DeleteItem(int index)
{
  // Drops the stale mark before the item is freed.
  FStale.erase(FItems[index].get());
  FItems.erase(FItems.begin() + index);
  // A selection above the deleted index keeps its number and so names the following item; deleting
  // the last selected item of five selects index 3.
  FItemIndex = std::min(FItemIndex, int(FItems.size()) - 1);
  Realign();
}

void TStyleListBox::InvalidateThumbnails()
{
  for (const std::unique_ptr<TpvStyleItem>& item : FItems)
    FStale.insert(item.get());
  viewport()->update();
}

void TStyleListBox::RefreshThumbnail(int index)
{
  TpvStyleItem& item = *FItems[index];
  // Unmarked before composing, so a composition that fails is not retried on every paint.
  FStale.erase(&item);
  if (ComposeThumbnail)
    ComposeThumbnail(item);
}

std::pair<int, int> TStyleListBox::VisibleItems() const
{
  int first = -1, last = -2;
  if (viewport()->width() <= 0)
    return {0, -1};
  int left = -horizontalScrollBar()->value();
  for (int i = 0; i < int(FItems.size()); ++i) {
    const int right = left + itemWidth(i);
    // Counts items that are only partly visible: their span overlaps 0 to the viewport width.
    if (right > 0 && left < viewport()->width()) {
      if (first < 0)
        first = i;
      last = i;
    }
    left = right;
  }
  return first < 0 ? std::pair{0, -1} : std::pair{first, last};
}

void TStyleListBox::ensureVisible(int index)
{
  if (index < 0 || index >= int(FItems.size()))
    return;
  QScrollBar* bar = horizontalScrollBar();
  const int left = itemLeft(index);
  const int right = left + itemWidth(index);
  // Scrolls as little as possible, aligning the left edge when the item lies left of the view and
  // otherwise the right edge.
  if (left < bar->value())
    bar->setValue(left);
  else if (right > bar->value() + viewport()->width())
    bar->setValue(right - viewport()->width());
}

void TStyleListBox::paintEvent(QPaintEvent*)
{
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPalette& colours = palette();
  for (int i = 0; i < int(FItems.size()); ++i) {
    const QRect cell = ItemRect(i);
    // Skips cells that lie wholly outside the viewport.
    if (cell.right() < 0 || cell.left() > viewport()->width())
      continue;
    if (i == FItemIndex) {
      // The 2.5 inset keeps the 1.5-pixel outline inside the cell.
      const QRectF box = QRectF(cell).adjusted(2.5, 2.5, -2.5, -2.5);
      QColor fill = colours.color(QPalette::Highlight);
      // The fill is stronger while the list has focus.
      fill.setAlpha(hasFocus() ? 70 : 45);
      painter.setPen(QPen(colours.color(QPalette::Highlight), 1.5));
      painter.setBrush(fill);
      painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
    }
    // A thumbnail that fails to compose is shown as it was; one whose style
    // has no images (they could not be made) is not shown.
    if (FStale.count(FItems[i].get()))
      RunHandler([this, i] { RefreshThumbnail(i); });
    const TpvImage* thumbnail = nullptr;
    RunHandler([this, i, &thumbnail] { thumbnail = FItems[i]->FindImage(ThumbnailImageName); });
    if (thumbnail) {
      const QImage& image = thumbnail->Bitmap.Image();
      QSizeF size = image.size();
      // Only shrinks: were ThumbnailSize 64, a 200x100 image would become 64x32, while smaller
      // images keep their size.
      if (size.width() > ThumbnailSize || size.height() > ThumbnailSize)
        size.scale(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio);
      // Centred in the cell, shifted one pixel right and down.
      const QRectF target(cell.center().x() + 1 - size.width() / 2, cell.center().y() + 1 - size.height() / 2,
                          size.width(), size.height());
      painter.drawImage(target, image);
    }
  }
}

void TStyleListBox::mousePressEvent(QMouseEvent* event)
{
  const int index = ItemAt(event->position().toPoint());
  if (index >= 0)
    SetItemIndex(index);
}

void TStyleListBox::keyPressEvent(QKeyEvent* event)
{
  const int count = int(FItems.size());
  int index = FItemIndex;
  switch (event->key()) {
  // On an empty list these give 0 or -1, but the count check below sets nothing.
  case Qt::Key_Left: index = std::max(0, FItemIndex - 1); break;
  case Qt::Key_Right: index = std::min(count - 1, FItemIndex + 1); break;
  case Qt::Key_Home: index = 0; break;
  case Qt::Key_End: index = count - 1; break;
  default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  if (count > 0)
    SetItemIndex(index);
}

void TStyleListBox::wheelEvent(QWheelEvent* event)
{
  // A vertical wheel scrolls the row sideways.
  const QPoint delta = event->angleDelta();
  // Horizontal motion wins over vertical; a 120-unit notch scrolls 60 pixels, and turning the
  // wheel down (negative delta) moves the row right.
  const int steps = delta.x() != 0 ? delta.x() : delta.y();
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - steps / 2);
  event->accept();
}

void TStyleListBox::resizeEvent(QResizeEvent* event)
{
  QAbstractScrollArea::resizeEvent(event);
  Realign();
}

QSize TStyleListBox::sizeHint() const
{
  // Room for eight default-width items, and 16 pixels of height beyond one item width.
  return QSize(StyleItemWidth * 8, StyleItemWidth + 16);
}
