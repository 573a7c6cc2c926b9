#include "sourcescrollbox.h"

#include <cmath>

#include "cropselection.h"
#include "imageview.h"

TSourceScrollBox::TSourceScrollBox(QWidget* parent) : QScrollArea(parent)
{
  setWidgetResizable(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
}

void TSourceScrollBox::Attach(TImageView* image, TCropSelection* selection)
{
  FImage = image;
  FSelection = selection;
  FSelection->SetOwnerImage(FImage);
  layoutContent();
}

QSizeF TSourceScrollBox::BoxSize() const
{
  return maximumViewportSize();
}

void TSourceScrollBox::PlacePicture(float w, float h)
{
  if (!FImage)
    return;
  const QSizeF box = BoxSize();
  const float boxW = float(box.width()), boxH = float(box.height());
  if (boxW > w && boxH > h) {
    TpvRect R{0, 0, w, h};
    FitRect(R, TpvRect{0, 0, boxW, boxH});
    FImage->SetBounds(R);
    FImage->Align = TImageView::paCenter;
  } else {
    FImage->Align = TImageView::paNone;
    const float x = boxW > w ? (boxW - w) / 2 : 0;
    const float y = boxH > h ? (boxH - h) / 2 : 0;
    FImage->SetBounds(TpvRect{x, y, x + w, y + h});
  }
  layoutContent();
}

void TSourceScrollBox::layoutContent()
{
  if (!FImage || !widget())
    return;
  const TpvRect bounds = FImage->Bounds();
  const QSizeF box = BoxSize();
  // Content reaches to the picture's far edges, and at least fills the view.
  const int width = std::max(int(std::ceil(bounds.Right)), int(box.width()));
  const int height = std::max(int(std::ceil(bounds.Bottom)), int(box.height()));
  widget()->resize(width, height);
  FSelection->Relayout();
}

bool TSourceScrollBox::viewportEvent(QEvent* event)
{
  if (ForwardDragEvent(this, event))
    return true;
  return QScrollArea::viewportEvent(event);
}

void TSourceScrollBox::resizeEvent(QResizeEvent* event)
{
  QScrollArea::resizeEvent(event);
  if (FImage)
    PlacePicture(FImage->Bounds().Width(), FImage->Bounds().Height());
}
