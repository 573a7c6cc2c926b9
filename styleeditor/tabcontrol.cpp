/*
 * Hand-laid tabs: TTabControl finds its TTabItem children anew each time, and SetItemIndex checks
 * one item and shows the page whose object name that item holds, hiding the rest. A click on an
 * item asks its parent control to show it, and the arrow keys step FItemIndex by one. Focus
 * changes repaint the items so the shown tab gains or loses its focus mark.
 */
#include "tabcontrol.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kTabRadius = 4;
const QColor kShownFill(255, 255, 255);
const QColor kHiddenFill(221, 225, 230);
const QColor kTabLine(160, 166, 174);
// The theme's accent for the control with the keyboard focus, drawn inside
// the shown tab this far from its edge.
const QColor kFocusLine(0x3d, 0x6d, 0xf2);
constexpr qreal kFocusInset = 2.5;

}  // namespace

TTabControl::TTabControl(QWidget* parent) : QWidget(parent)
{
  setFocusPolicy(Qt::StrongFocus);
}

QList<TTabItem*> TTabControl::Items() const
{
  return findChildren<TTabItem*>(Qt::FindDirectChildrenOnly);
}

void TTabControl::SetItemIndex(int index)
{
  FItemIndex = index;
  const QList<TTabItem*> items = Items();
  for (int i = 0; i < items.size(); ++i) {
    items[i]->setChecked(i == index);
    // Pages are looked up by object name among direct children only; an item naming no such child
    // just changes its checked state.
    if (QWidget* page = findChild<QWidget*>(items[i]->page(), Qt::FindDirectChildrenOnly))
      page->setVisible(i == index);
  }
}

void TTabControl::keyPressEvent(QKeyEvent* event)
{
  const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
  // Any modifier but the keypad one passes the key on, so Ctrl+Right does not switch tabs while a
  // keypad arrow does.
  if (step == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int index = FItemIndex + step;
  // At either end the step goes nowhere: from tab 0, Left gives -1 and is ignored.
  if (index >= 0 && index < Items().size())
    SetItemIndex(index);
}

void TTabControl::focusInEvent(QFocusEvent* event)
{
  updateItems();
  QWidget::focusInEvent(event);
}

void TTabControl::focusOutEvent(QFocusEvent* event)
{
  updateItems();
  QWidget::focusOutEvent(event);
}

void TTabControl::updateItems()
{
  for (TTabItem* item : Items())
    item->update();
}

void TTabControl::paintEvent(QPaintEvent*)
{
  const QList<TTabItem*> items = Items();
  // The panel starts at the first item's bottom row, so its top line runs under the tabs; with no
  // items it fills the control.
  const int top = items.isEmpty() ? 0 : items.first()->geometry().bottom();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(kTabLine);
  painter.setBrush(kShownFill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, top + 0.5, -0.5, -0.5), kTabRadius, kTabRadius);
}

TTabItem::TTabItem(QWidget* parent) : QAbstractButton(parent)
{
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (auto* control = qobject_cast<TTabControl*>(parentWidget()))
      control->SetItemIndex(int(control->Items().indexOf(this)));
  });
}

void TTabItem::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The checked tab's box ends past the widget's bottom, so its bottom line is clipped away and
  // the tab stays open toward the panel.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, isChecked() ? 1.0 : -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, kTabRadius, kTabRadius);
  QPainterPath squareBottom;
  // Uniting with the lower half squares off the bottom corners, leaving only the top ones rounded.
  squareBottom.addRect(box.adjusted(0, box.height() / 2, 0, 0));
  painter.setPen(kTabLine);
  painter.setBrush(isChecked() ? kShownFill : kHiddenFill);
  painter.drawPath(shape.united(squareBottom));
  const QWidget* control = parentWidget();
  if (isChecked() && control && control->hasFocus()) {
    painter.setPen(kFocusLine);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset),
                            kTabRadius - 1, kTabRadius - 1);
  }
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter, text());
}
