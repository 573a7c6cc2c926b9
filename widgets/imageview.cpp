/*
 * Paints a TImageView's Bitmap in one of three wrap modes, dims it when disabled, and shades
 * everything outside an optional hole. Float bounds live in FBounds and are rounded into the
 * widget geometry. Move and resize events adopt a geometry only when it differs from the rounded
 * bounds. Stretched reductions are cached in FScaled until PictureChanged or a size change makes
 * them stale. Drag events go to ForwardDragEvent before normal handling.
 */
#include "imageview.h"

#include "exceptionhandler.h"
#include "glow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor kShade(0, 0, 0, 110);  // over the picture outside the crop square
constexpr double kDisabledOpacity = 0.45;

// Each edge is rounded on its own, and the size is taken from the rounded edges: Left 0.4 and
// Right 10.6 give left 0 and width 11.
QRect roundedRect(const TpvRect& r)
{
  const int left = int(std::lround(r.Left));
  const int top = int(std::lround(r.Top));
  return QRect(left, top, int(std::lround(r.Right)) - left, int(std::lround(r.Bottom)) - top);
}

}  // namespace

TImageView::TImageView(QWidget* parent) : QWidget(parent)
{
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImageView::PictureChanged()
{
  FScaledStale = true;
  update();
}

void TImageView::SetBounds(const TpvRect& bounds)
{
  // Stored before setGeometry, so the move and resize events it causes find the geometry equal to
  // the rounded bounds and keep the fractions.
  FBounds = bounds;
  const QRect r = roundedRect(bounds);
  setGeometry(r);
}

void TImageView::SetShadeHole(std::optional<QRectF> hole)
{
  if (hole == FShadeHole)
    return;
  FShadeHole = hole;
  update();
}

void TImageView::setWrapMode(TWrapMode mode)
{
  FWrapMode = mode;
  update();
}

void TImageView::setGlow(bool on)
{
  if (on && !FGlow)
    GlowOnHover(this);
  FGlow = FGlow || on;
}

void TImageView::setOpacity(double opacity)
{
  FOpacity = opacity;
  update();
}

void TImageView::setPicture(const QString& path)
{
  FPicture = path;
  Bitmap.LoadFromFile(path);
  PictureChanged();
}

bool TImageView::event(QEvent* event)
{
  if (ForwardDragEvent(this, event))
    return true;
  return QWidget::event(event);
}

void TImageView::paintEvent(QPaintEvent* event)
{
  QPainter painter(this);
  // A disabled control draws at 0.45 of its opacity, e.g. 1.0 becomes 0.45.
  painter.setOpacity(isEnabled() ? FOpacity : FOpacity * kDisabledOpacity);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage& image = Bitmap.Image();
  switch (FWrapMode) {
  case pvImageOriginal: {
    // A picture larger than the control gets a negative offset and is cropped evenly, e.g. 200
    // wide in 100 gives x = -50.
    const QPoint at((width() - image.width()) / 2, (height() - image.height()) / 2);
    painter.drawImage(at, image);
    break;
  }
  case pvImageFit: {
    QSizeF size = image.size();
    // The picture is scaled up or down to fill one dimension: 400×200 into 100×100 becomes 100×50,
    // drawn from y = 25.
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, image);
    break;
  }
  // A failure while stretching goes to HandleException instead of out of paintEvent, and the shade
  // below is still painted.
  case pvImageStretch: RunHandler([&] { paintStretched(painter, event->rect()); }); break;
  }
  if (FShadeHole) {
    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath hole;
    hole.addRect(*FShadeHole);
    // The shade ignores the control's opacity and the disabled dimming.
    painter.setOpacity(1);
    painter.fillPath(outside.subtracted(hole), kShade);
  }
}

void TImageView::paintStretched(QPainter& painter, const QRect& exposed)
{
  const QImage& image = Bitmap.Image();
  // Guards the divisions by width and height below.
  if (width() <= 0 || height() <= 0)
    return;
  // A reduced picture is drawn once with area averaging (from the bitmap's
  // halved copies) and kept; a larger one draws only the exposed part
  // straight from the bitmap.
  if (width() < image.width() && height() < image.height()) {
    if (FScaledStale || FScaled.Width() != width() || FScaled.Height() != height()) {
      FScaled.SetSize(width(), height());
      FScaled.Clear(0);
      FScaled.Canvas().DrawBitmap(Bitmap, TpvRect{0, 0, float(image.width()), float(image.height())},
                                  TpvRect{0, 0, float(width()), float(height())});
      FScaledStale = false;
    }
    // FScaled has the control's size, so the exposed rectangle is the same in both.
    painter.drawImage(exposed.topLeft(), FScaled.Image(), exposed);
    return;
  }
  // Reached unless the picture is smaller in both dimensions. Maps the exposed rectangle into
  // bitmap pixels: a 100-wide bitmap on a 200-wide control gives kx 0.5, so exposed x 40, width 20
  // reads source x 20, width 10.
  const qreal kx = qreal(image.width()) / width();
  const qreal ky = qreal(image.height()) / height();
  const QRectF source(exposed.x() * kx, exposed.y() * ky, exposed.width() * kx, exposed.height() * ky);
  painter.drawImage(QRectF(exposed), image, source);
}

void TImageView::mouseReleaseEvent(QMouseEvent* event)
{
  emit MouseUp(this, event->button(), event->modifiers(), float(event->position().x()), float(event->position().y()));
}

// Geometry given by a layout or the stored form becomes the bounds; bounds set
// with SetBounds keep their fractions.
void TImageView::takeGeometryAsBounds()
{
  if (roundedRect(FBounds) != geometry())
    FBounds = TpvRect{float(x()), float(y()), float(x() + width()), float(y() + height())};
}

void TImageView::moveEvent(QMoveEvent* event)
{
  takeGeometryAsBounds();
  QWidget::moveEvent(event);
}

void TImageView::resizeEvent(QResizeEvent* event)
{
  takeGeometryAsBounds();
  QWidget::resizeEvent(event);
}
