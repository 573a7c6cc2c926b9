#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

#include "dragobject.h"
#include "geometry.h"
#include "tpvbitmap.h"

// A picture control: shows its Bitmap at its own size, stretched over the
// control or fitted into it. Its bounds are kept in float display units; the
// widget takes them rounded. It may glow while the mouse is over it, reports
// mouse releases and, when asked, drags of files.
class TImageView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(TWrapMode wrapMode READ wrapMode WRITE setWrapMode)
  Q_PROPERTY(bool glow READ glow WRITE setGlow)  // gold glow while the mouse is over it
  Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
  Q_PROPERTY(QString picture READ picture WRITE setPicture)
  Q_PROPERTY(bool dropTarget READ dropTarget WRITE setDropTarget)

public:
  enum TWrapMode { pvImageOriginal, pvImageStretch, pvImageFit };
  Q_ENUM(TWrapMode)
  // How the owner keeps the control placed when its parent changes size.
  enum TAlign { paNone, paCenter };

  explicit TImageView(QWidget* parent = nullptr);

  TpvBitmap Bitmap;
  float TagNumber = 0;  // free for the owner (the picture view keeps its turn here)
  TAlign Align = paNone;

  // Call after changing Bitmap's pixels: drops cached scalings and repaints.
  void PictureChanged();

  TpvRect Bounds() const { return FBounds; }
  // The display units one pixel of Bitmap measures across.
  float PixelSize() const { return FBounds.Width() / float(Bitmap.Width()); }
  void SetBounds(const TpvRect& bounds);

  // A rectangle of the control left unshaded while the rest is dimmed
  // (the crop square on the picture); none shades nothing.
  void SetShadeHole(std::optional<QRectF> hole);

  TWrapMode wrapMode() const { return FWrapMode; }
  void setWrapMode(TWrapMode mode);
  bool glow() const { return FGlow; }
  void setGlow(bool on);  // once on, stays on
  double opacity() const { return FOpacity; }
  void setOpacity(double opacity);
  QString picture() const { return FPicture; }
  void setPicture(const QString& path);  // a stored picture, e.g. from the resources
  bool dropTarget() const { return acceptDrops(); }
  void setDropTarget(bool on) { setAcceptDrops(on); }

signals:
  void MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
  void DragOver(QObject* Sender, const TpvDragObject& Data, QPointF Point, bool& Accept);
  void DragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void paintStretched(class QPainter& painter, const QRect& exposed);
  void takeGeometryAsBounds();

  TpvRect FBounds;
  TWrapMode FWrapMode = pvImageStretch;
  bool FGlow = false;
  double FOpacity = 1.0;
  QString FPicture;
  std::optional<QRectF> FShadeHole;
  TpvBitmap FScaled;  // Bitmap reduced to the control's size, made on demand
  bool FScaledStale = true;
};
