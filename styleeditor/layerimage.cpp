#include "layerimage.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

namespace {

// The picture beside the mouse while dragging, up and to the right, so that
// the waste bin stays in sight under the pointer.
constexpr int kDragPictureSize = 48;
constexpr int kDragPictureOffset = 10;

}  // namespace

TLayerImage::TLayerImage(QWidget* parent) : TImageView(parent)
{
  setDropTarget(true);
}

void TLayerImage::mousePressEvent(QMouseEvent* event)
{
  FPressed = event->button() == Qt::LeftButton;
  FPressPoint = event->position().toPoint();
  TImageView::mousePressEvent(event);
}

void TLayerImage::mouseMoveEvent(QMouseEvent* event)
{
  if (!FPressed || !(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - FPressPoint).manhattanLength() < QApplication::startDragDistance())
    return;
  FPressed = false;
  auto* drag = new QDrag(this);
  drag->setMimeData(new TpvSceneDragData(this));
  const QImage picture =
    Bitmap.Image().scaled(kDragPictureSize, kDragPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  drag->setPixmap(QPixmap::fromImage(picture));
  drag->setHotSpot(QPoint(-kDragPictureOffset, picture.height() + kDragPictureOffset));
  drag->exec(Qt::MoveAction);
}
