#include "selectionpoint.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The widget reaches this far on each side of the pixel of its position, a
// little more than the marker, so that the handle is easy to take.
constexpr int kReach = 5;
constexpr int kMarkerRadius = 3;  // the marker covers 7 x 7 pixels
const QColor kMarkerFill(255, 255, 255);
const QColor kMarkerLine(40, 40, 40);

}  // namespace

TSelectionPoint::TSelectionPoint(QWidget* parent) : QWidget(parent)
{
  setCursor(Qt::SizeAllCursor);
  resize(2 * kReach + 1, 2 * kReach + 1);
}

void TSelectionPoint::SetPosition(float x, float y)
{
  FX = x;
  FY = y;
  move(int(std::floor(x)) - kReach, int(std::floor(y)) - kReach);
}

void TSelectionPoint::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  const QRect marker(kReach - kMarkerRadius, kReach - kMarkerRadius, 2 * kMarkerRadius, 2 * kMarkerRadius);
  painter.setPen(kMarkerLine);
  painter.setBrush(kMarkerFill);
  painter.drawRect(marker);
}

QRectF TSelectionPoint::reach(const QWidget& parent) const
{
  // The window's client area in the parent's coordinates; the handle covers
  // the pixels kReach either side of the pixel of its position.
  const QRect client(parent.mapFrom(window(), QPoint(0, 0)), window()->size());
  const float left = std::max(0.0f, float(client.left() + kReach));
  const float top = std::max(0.0f, float(client.top() + kReach));
  const float right = std::max(left, std::min(float(parent.width()), float(client.right() - kReach)));
  const float bottom = std::max(top, std::min(float(parent.height()), float(client.bottom() - kReach)));
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool TSelectionPoint::follow(QPointF globalMouse)
{
  const QPointF target = FPressPosition + (globalMouse - FPressMouse);
  float x = float(target.x()), y = float(target.y());
  if (const QWidget* parent = parentWidget()) {
    const QRectF bounds = reach(*parent);
    x = std::clamp(x, float(bounds.left()), float(bounds.right()));
    y = std::clamp(y, float(bounds.top()), float(bounds.bottom()));
  }
  if (x == FX && y == FY)
    return false;
  SetPosition(x, y);
  return true;
}

void TSelectionPoint::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  FDragging = true;
  FPressMouse = event->globalPosition();
  FPressPosition = position();
}

void TSelectionPoint::mouseMoveEvent(QMouseEvent* event)
{
  if (!FDragging)
    return;
  follow(event->globalPosition());
  emit Track(this);
}

void TSelectionPoint::mouseReleaseEvent(QMouseEvent* event)
{
  if (!FDragging || event->button() != Qt::LeftButton)
    return;
  if (follow(event->globalPosition()))
    emit Track(this);
  FDragging = false;
  emit Change(this);
}
