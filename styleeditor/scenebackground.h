#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

// The background of a window's scene. Paint fires each time an area of it is
// painted, after the background and every control on it, so that what its
// handler draws lies on top of them all. Canvas draws in the background's
// coordinates, clipped to the area; ARect is that area.
class TSceneBackground : public QWidget {
  Q_OBJECT
public:
  explicit TSceneBackground(QWidget* parent = nullptr);

signals:
  void Paint(QObject* Sender, QPainter& Canvas, const QRectF& ARect);

protected:
  void childEvent(QChildEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  class TopLayer;
  TopLayer* FTopLayer = nullptr;  // the last child, over all others
};
