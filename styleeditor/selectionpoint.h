#pragma once

#include <QPointF>
#include <QWidget>

// A corner handle: a small marker centred on its position, a point in its
// parent's coordinates (32-bit floats). While the user drags it, the position
// follows the mouse, kept within the parent's bounds (0 to width, 0 to
// height) and, narrowed where needed, so that the whole handle stays inside
// its window's client area and can be taken again; Track fires on every move,
// on release Change fires once. Setting the position from code fires neither.
class TSelectionPoint : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QPointF position READ position WRITE setPosition)
public:
  explicit TSelectionPoint(QWidget* parent = nullptr);

  float X() const { return FX; }
  float Y() const { return FY; }
  void SetPosition(float x, float y);

  QPointF position() const { return {FX, FY}; }
  void setPosition(QPointF point) { SetPosition(float(point.x()), float(point.y())); }

signals:
  void Track(QObject* Sender);
  void Change(QObject* Sender);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  // Moves to where the mouse has taken the handle since the press; whether
  // the position changed.
  bool follow(QPointF globalMouse);
  // The positions a drag may reach, in the parent's coordinates. Where the
  // window has no room for the whole handle, the left or top limit holds.
  QRectF reach(const QWidget& parent) const;

  float FX = 0, FY = 0;
  bool FDragging = false;
  QPointF FPressMouse;     // global
  QPointF FPressPosition;  // the position at the press
};
