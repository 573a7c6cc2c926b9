/*
 * Makes the bin bob while a drag it accepts hovers over it, by looping a position animation
 * between its resting place and Lift pixels higher.
 */
#include "wastebin.h"

#include <QDropEvent>
#include <QPropertyAnimation>

TWasteBin::TWasteBin(QWidget* parent) : TImageView(parent), FBobbing(new QPropertyAnimation(this, "pos", this))
{
  setDropTarget(true);
  FBobbing->setDuration(Period);
  FBobbing->setLoopCount(-1);
  FBobbing->setEasingCurve(QEasingCurve::InOutSine);
}

bool TWasteBin::event(QEvent* event)
{
  const bool handled = TImageView::event(event);
  switch (event->type()) {
  case QEvent::DragEnter:
  // Acceptance is read after the base handler has run, so only drags the picture control accepts
  // start the bobbing.
  case QEvent::DragMove: setDragOver(event->isAccepted()); break;
  case QEvent::DragLeave:
  case QEvent::Drop: setDragOver(false); break;
  default: break;
  }
  return handled;
}

void TWasteBin::setDragOver(bool over)
{
  if (over == FDragOver)
    return;
  FDragOver = over;
  if (over) {
    // The resting place is taken when the drag enters, so stopping moves the bin back exactly
    // there.
    FRestPlace = pos();
    const QPoint lifted = FRestPlace - QPoint(0, Lift);
    FBobbing->setKeyValues({{0.0, FRestPlace}, {0.5, lifted}, {1.0, FRestPlace}});
    FBobbing->start();
  } else {
    FBobbing->stop();
    move(FRestPlace);
  }
}
