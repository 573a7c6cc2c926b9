/*
 * Implements a drop-down text button: each menu action calls Pick with its own index, and Pick
 * takes that entry's text and fires Change.
 */
#include "popupbox.h"

#include <QMenu>

TPopupBox::TPopupBox(QWidget* parent) : QToolButton(parent)
{
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setMenu(new QMenu(this));
}

void TPopupBox::setItems(const QStringList& items)
{
  FItems = items;
  menu()->clear();
  for (int i = 0; i < items.size(); ++i)
    connect(menu()->addAction(items[i]), &QAction::triggered, this, [this, i] { Pick(i); });
}

void TPopupBox::Pick(int index)
{
  if (index < 0 || index >= FItems.size() || index == FItemIndex)
    return;
  FItemIndex = index;
  setText(FItems[index]);
  emit Change(this);
}

QSize TPopupBox::sizeHint() const
{
  QSize hint = QToolButton::sizeHint();
  int widest = fontMetrics().horizontalAdvance(text());
  for (const QString& item : FItems)
    widest = std::max(widest, fontMetrics().horizontalAdvance(item));
  // Widens the base hint by the gap between the widest entry and the current text, so the hint
  // leaves room for every entry.
  hint.rwidth() += widest - fontMetrics().horizontalAdvance(text());
  return hint;
}
