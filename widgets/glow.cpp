#include "glow.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace {

const QColor kGlowColour(0xFF, 0xD7, 0x00, 230);  // gold, 0.9 opaque
constexpr qreal kGlowRadius = 14;

// Owned by its target; the effect exists only while the mouse is over it.
class GlowFilter : public QObject {
public:
  explicit GlowFilter(QWidget* target) : QObject(target) { target->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    auto* target = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Enter && target->isEnabled()) {
      auto* glow = new QGraphicsDropShadowEffect(target);
      glow->setColor(kGlowColour);
      glow->setBlurRadius(kGlowRadius);
      glow->setOffset(0, 0);
      target->setGraphicsEffect(glow);  // takes ownership
    } else if (event->type() == QEvent::Leave) {
      target->setGraphicsEffect(nullptr);
    }
    return false;
  }
};

}  // namespace

void GlowOnHover(QWidget* target)
{
  new GlowFilter(target);
}
