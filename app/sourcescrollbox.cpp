/*
 * Places the picture view and its crop square in a scroll area and keeps the scrolled content
 * large enough to cover both the picture's far edges and the visible box. Attach has to come
 * first: it sets the picture and the crop square, which LayoutContent and resizeEvent then work
 * on. Drag events reaching the viewport go through ForwardDragEvent first.
 */
#include "sourcescrollbox.h"

#include <cmath>

#include "cropselection.h"
#include "imageview.h"

TSourceScrollBox::TSourceScrollBox(QWidget* parent) : QScrollArea(parent)
{
  setWidgetResizable(false);
  setAcceptDrops(true);
  // A QScrollArea's drops land on its viewport, so the viewport must accept them as well.
  viewport()->setAcceptDrops(true);
}

void TSourceScrollBox::Attach(TImageView* image, TCropSelection* selection)
{
  FImage = image;
  FSelection = selection;
  FSelection->SetOwnerImage(FImage);
  LayoutContent();
}

QSizeF TSourceScrollBox::BoxSize() const
{
  return maximumViewportSize();
}

void TSourceScrollBox::LayoutContent()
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
  if (FImage && FImage->Align == TImageView::paCenter) {
    TpvRect bounds = FImage->Bounds();
    const QSizeF box = BoxSize();
    // Re-centring comes before LayoutContent so that the content is sized from the new bounds.
    RectCenter(bounds, TpvRect{0, 0, float(box.width()), float(box.height())});
    FImage->SetBounds(bounds);
  }
  LayoutContent();
}
