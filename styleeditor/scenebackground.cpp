#include "scenebackground.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>

// A see-through child over the whole background, kept above every other
// child; it paints what the background's Paint handler draws and lets the
// mouse and drops through.
class TSceneBackground::TopLayer : public QWidget {
public:
  explicit TopLayer(TSceneBackground* owner) : QWidget(owner), FOwner(owner)
  {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("TopLayer"));
  }

protected:
  void paintEvent(QPaintEvent* event) override
  {
    QPainter canvas(this);
    emit FOwner->Paint(FOwner, canvas, QRectF(event->rect()));
  }

private:
  TSceneBackground* FOwner;
};

TSceneBackground::TSceneBackground(QWidget* parent) : QWidget(parent)
{
  FTopLayer = new TopLayer(this);
}

void TSceneBackground::childEvent(QChildEvent* event)
{
  QWidget::childEvent(event);
  if (event->type() == QEvent::ChildAdded && FTopLayer && event->child() != FTopLayer)
    FTopLayer->raise();
}

void TSceneBackground::resizeEvent(QResizeEvent* event)
{
  FTopLayer->setGeometry(rect());
  QWidget::resizeEvent(event);
}
