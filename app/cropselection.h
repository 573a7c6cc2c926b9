#pragma once

#include <QPointF>
#include <QWidget>

#include "geometry.h"

class TImageView;

// The crop square on the picture. Its bounds are float display units in the
// coordinates of its owner image (origin at the image's top-left corner); it
// lies in the owner's parent so that it may reach beyond the picture.
// The user moves it by its inside and resizes it by eight grips; with
// Proportional it keeps its aspect. Change fires only when the user releases
// it after moving or resizing, never when the bounds are set in code.
class TCropSelection : public QWidget {
  Q_OBJECT
public:
  explicit TCropSelection(QWidget* parent = nullptr);

  bool Proportional = true;
  bool ParentBounds = false;  // false: may leave the owner image's bounds
  int GripSize = 3;           // half the side of a grip, less one

  void SetOwnerImage(TImageView* image);

  // (left, top, left + width, top + height)
  TpvRect Bounds() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  float Left() const { return FLeft; }
  float Top() const { return FTop; }
  float BoundsWidth() const { return FWidth; }
  float BoundsHeight() const { return FHeight; }
  void SetBounds(float left, float top, float width, float height);

  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool hide);

  // Places the widget after the owner image moved.
  void Relayout();

signals:
  void Change(QObject* Sender);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  int margin() const;
  QRectF frameRect() const;
  int gripAt(QPointF point) const;  // index into kGrips, or -1
  void dragTo(QPointF globalPoint);

  TImageView* FOwner = nullptr;
  float FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FHideSelection = true;

  enum class Drag { None, Move, Resize } FDrag = Drag::None;
  int FGrip = -1;
  QPointF FPressPoint;
  TpvRect FPressBounds;
  bool FChanged = false;
};
