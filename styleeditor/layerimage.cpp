#include "layerimage.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

namespace {

constexpr int kDragPictureSize = 64;  // the picture under the mouse while dragging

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
  const QImage picture = Bitmap.Image().scaled(kDragPictureSize, kDragPictureSize, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation);
  drag->setPixmap(QPixmap::fromImage(picture));
  drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
  drag->exec(Qt::MoveAction);
}
