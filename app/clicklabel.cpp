/*
 * Remembers a left press, so that a later left release inside the label's rectangle counts as a
 * click.
 */
#include "clicklabel.h"

#include <QMouseEvent>

#include "glow.h"

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent)
{
  setCursor(Qt::PointingHandCursor);
  GlowOnHover(this);
}

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
  FPressed = event->button() == Qt::LeftButton;
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
  const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressed = false;
  // Every release reports MouseUp first, whatever the button or place, and only then Click.
  emit MouseUp(this, event->button(), event->modifiers(), float(event->position().x()), float(event->position().y()));
  if (click)
    emit Click(this);
}
