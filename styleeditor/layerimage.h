#pragma once

#include <QPoint>

#include "imageview.h"

// A layer picture of the style editor. Besides taking drops like any picture
// control, it can itself be dragged inside the program (onto the waste bin):
// the drag carries the control as its scene object and no files.
class TLayerImage : public TImageView {
  Q_OBJECT
public:
  explicit TLayerImage(QWidget* parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  QPoint FPressPoint;
  bool FPressed = false;
};
