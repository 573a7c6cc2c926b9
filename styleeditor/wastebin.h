#pragma once

#include "imageview.h"

class QPropertyAnimation;

// The waste bin: a picture control that bobs (up by Lift pixels and back,
// Period a cycle, looping) while a drag it accepts is over it, and stands at
// its stored place again when the drag leaves or drops.
class TWasteBin : public TImageView {
  Q_OBJECT
public:
  static constexpr int Lift = 6;
  static constexpr int Period = 800;  // milliseconds

  explicit TWasteBin(QWidget* parent = nullptr);

  bool IsDragOver() const { return FDragOver; }

protected:
  bool event(QEvent* event) override;

private:
  void setDragOver(bool over);

  bool FDragOver = false;
  QPoint FRestPlace;
  QPropertyAnimation* FBobbing;
};
