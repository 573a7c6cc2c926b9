/*
 * Draws the crop frame and lets the user drag it. Bounds are kept in the owner image's
 * coordinates. Relayout turns them into a widget geometry in the parent, padded by a margin so
 * that grips lying outside the frame still get the mouse, and tells the owner where to leave a
 * hole in its shade. A press picks a grip or the inside. Moves are measured from the press
 * position and bounds in global coordinates. A release emits Change only if a move altered the
 * bounds.
 */
#include "cropselection.h"

#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <cmath>

#include "imageview.h"

namespace {

// Clockwise from the top-left corner; -1 the left or top side, 1 the right or
// bottom side, 0 the middle.
constexpr std::array<std::array<int, 2>, 8> kGrips{
  {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};
// No side shrinks below this while resizing; it also floors the proportional scale.
constexpr float kMinimumSide = 4;  // display units
const QColor kOuterLine(0, 0, 0, 150);
const QColor kInnerLine(255, 255, 255, 235);
const QColor kThirds(255, 255, 255, 90);

// Where a grip sits on the frame.
QPointF gripCentre(const QRectF& frame, const std::array<int, 2>& grip)
{
  // Grip values -1, 0 and 1 pick the left or top edge, the centre, or the right or bottom edge.
  // For example, {1, 0} on a 100x40 frame centred at (50, 20) sits at (100, 20).
  return {frame.center().x() + grip[0] * frame.width() / 2, frame.center().y() + grip[1] * frame.height() / 2};
}

Qt::CursorShape gripCursor(int dx, int dy)
{
  if (dx == 0)
    return Qt::SizeVerCursor;
  if (dy == 0)
    return Qt::SizeHorCursor;
  // The top-left and bottom-right grips, whose signs are equal, share one diagonal cursor; the
  // other two corners take the opposite diagonal.
  return dx == dy ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
}

}  // namespace

TCropSelection::TCropSelection(QWidget* parent) : QWidget(parent)
{
  setMouseTracking(true);
  // Starts hidden, matching FHideSelection's initial true.
  QWidget::setVisible(false);
}

void TCropSelection::SetOwnerImage(TImageView* image)
{
  FOwner = image;
  Relayout();
}

void TCropSelection::SetBounds(float left, float top, float width, float height)
{
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Relayout();
}

void TCropSelection::SetHideSelection(bool hide)
{
  FHideSelection = hide;
  setVisible(!hide);
  Relayout();
}

int TCropSelection::margin() const
{
  // A grip reaches GripSize + 1 past the frame's edge; the margin adds two more units so the whole
  // grip lies inside the widget.
  return GripSize + 3;
}

void TCropSelection::Relayout()
{
  if (!FOwner)
    return;
  const TpvRect image = FOwner->Bounds();
  const int m = margin();
  // floor and ceil round outward so the float frame is wholly covered. For example, image left
  // 10.5 plus FLeft 20.3 floors to 30, before the margin is taken off.
  const int left = int(std::floor(image.Left + FLeft)) - m;
  const int top = int(std::floor(image.Top + FTop)) - m;
  const int right = int(std::ceil(image.Left + FLeft + FWidth)) + m;
  const int bottom = int(std::ceil(image.Top + FTop + FHeight)) + m;
  setGeometry(left, top, right - left, bottom - top);
  raise();
  update();
  if (FHideSelection)
    FOwner->SetShadeHole(std::nullopt);
  else
    FOwner->SetShadeHole(
      QRectF(FLeft + image.Left - std::round(image.Left), FTop + image.Top - std::round(image.Top), FWidth, FHeight));
}

QRectF TCropSelection::frameRect() const
{
  const TpvRect image = FOwner ? FOwner->Bounds() : TpvRect{};
  // Converts image coordinates to this widget's own: the image origin plus the crop offset, minus
  // where this widget sits in the parent.
  const QPointF origin = QPointF(image.Left + FLeft, image.Top + FTop) - QPointF(geometry().topLeft());
  return QRectF(origin, QSizeF(FWidth, FHeight));
}

int TCropSelection::gripAt(QPointF point) const
{
  const QRectF frame = frameRect();
  const qreal reach = margin();
  // Grips are tested in kGrips order, so where their reaches overlap on a tiny frame, the earlier
  // grip wins.
  for (int i = 0; i < int(kGrips.size()); ++i) {
    const QPointF centre = gripCentre(frame, kGrips[i]);
    if (std::abs(point.x() - centre.x()) <= reach && std::abs(point.y() - centre.y()) <= reach)
      return i;
  }
  return -1;
}

void TCropSelection::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  // Antialiasing is off so that the one-unit lines stay sharp.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QRectF frame = frameRect();
  painter.setPen(QPen(kThirds, 1));
  for (int i = 1; i < 3; ++i) {
    const qreal x = frame.left() + frame.width() * i / 3;
    const qreal y = frame.top() + frame.height() * i / 3;
    painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kOuterLine, 1));
  // The dark outline is pushed one unit out at the top-left and the light one pulled one unit in
  // at the bottom-right, so the two one-unit lines lie side by side.
  painter.drawRect(frame.adjusted(-1, -1, 0, 0));
  painter.setPen(QPen(kInnerLine, 1));
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  // Each grip square is 2 * GripSize + 2 across, centred on its grip point; that is 8 units with
  // the default 3.
  const qreal side = 2 * GripSize + 2;
  painter.setPen(QPen(kOuterLine, 1));
  painter.setBrush(Qt::white);
  for (const auto& grip : kGrips) {
    const QPointF centre = gripCentre(frame, grip);
    painter.drawRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
  }
}

void TCropSelection::mousePressEvent(QMouseEvent* event)
{
  // Ignored presses propagate to the parent, so clicks on the padding outside the frame reach what
  // lies below.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  FGrip = gripAt(event->position());
  if (FGrip >= 0)
    FDrag = Drag::Resize;
  else if (frameRect().contains(event->position()))
    FDrag = Drag::Move;
  else {
    event->ignore();
    return;
  }
  // The global position keeps the drag correct while Relayout moves this widget under the mouse.
  FPressPoint = event->globalPosition();
  FPressBounds = Bounds();
  FChanged = false;
}

void TCropSelection::mouseMoveEvent(QMouseEvent* event)
{
  // With no drag, moves only update the cursor; mouse tracking delivers them with no button held.
  if (FDrag == Drag::None) {
    const int grip = gripAt(event->position());
    if (grip >= 0)
      setCursor(gripCursor(kGrips[grip][0], kGrips[grip][1]));
    else if (frameRect().contains(event->position()))
      setCursor(Qt::SizeAllCursor);
    else
      unsetCursor();
    return;
  }
  dragTo(event->globalPosition());
}

void TCropSelection::dragTo(QPointF globalPoint)
{
  const float dx = float(globalPoint.x() - FPressPoint.x());
  const float dy = float(globalPoint.y() - FPressPoint.y());
  const TpvRect& r = FPressBounds;
  float left = r.Left, top = r.Top, width = r.Width(), height = r.Height();
  if (FDrag == Drag::Move) {
    left += dx;
    top += dy;
  } else {
    const int gx = kGrips[FGrip][0], gy = kGrips[FGrip][1];
    // A grip sign of -1 inverts the pull: with width 100, gx -1 and dx -30, the new width is 130.
    float newWidth = std::max(width + gx * dx, kMinimumSide);
    float newHeight = std::max(height + gy * dy, kMinimumSide);
    if (Proportional && width > 0 && height > 0) {
      // The side the user pulls further decides; the other follows.
      float scale;
      if (gx == 0)
        scale = newHeight / height;
      else if (gy == 0)
        scale = newWidth / width;
      else
        scale = std::max(newWidth / width, newHeight / height);
      // The scale is floored so the shorter side stays at least kMinimumSide. For example, a 40x20
      // frame gets a scale of at least 0.2.
      scale = std::max(scale, kMinimumSide / std::min(width, height));
      newWidth = width * scale;
      newHeight = height * scale;
    } else {
      if (gx == 0)
        newWidth = width;
      if (gy == 0)
        newHeight = height;
    }
    // The opposite side stays; a middle grip keeps the other axis centred.
    left = gx < 0 ? r.Right - newWidth : gx > 0 ? r.Left : r.Left + (width - newWidth) / 2;
    top = gy < 0 ? r.Bottom - newHeight : gy > 0 ? r.Top : r.Top + (height - newHeight) / 2;
    width = newWidth;
    height = newHeight;
  }
  if (FOwner) {
    const TpvRect image = FOwner->Bounds();
    if (ParentBounds) {
      // With ParentBounds set, the frame stays inside the image; a frame larger than the image is
      // pinned at 0.
      left = std::clamp(left, 0.0f, std::max(0.0f, image.Width() - width));
      top = std::clamp(top, 0.0f, std::max(0.0f, image.Height() - height));
    } else if (FDrag == Drag::Move && parentWidget()) {
      // Off the picture is allowed, out of reach is not: the centre stays
      // on the view's content.
      const QSize room = parentWidget()->size();
      left = std::clamp(left + width / 2, -image.Left, float(room.width()) - image.Left) - width / 2;
      top = std::clamp(top + height / 2, -image.Top, float(room.height()) - image.Top) - height / 2;
    }
  }
  // When the bounds are unchanged, SetBounds is skipped and FChanged stays false, so a press and
  // release without movement fires no Change.
  if (left != FLeft || top != FTop || width != FWidth || height != FHeight) {
    FChanged = true;
    SetBounds(left, top, width, height);
  }
}

void TCropSelection::mouseReleaseEvent(QMouseEvent* event)
{
  // Releases of other buttons, or with no drag under way, propagate.
  if (FDrag == Drag::None || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  FDrag = Drag::None;
  if (FChanged) {
    FChanged = false;
    emit Change(this);
  }
}

void TCropSelection::hideEvent(QHideEvent* event)
{
  // Hiding during a drag ends it without emitting Change, so later moves do not continue it.
  FDrag = Drag::None;
  QWidget::hideEvent(event);
}
