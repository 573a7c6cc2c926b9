#pragma once

#include <QLabel>

// A label that takes the mouse: reports a click (press and release over it)
// and every release.
class TClickLabel : public QLabel {
  Q_OBJECT
public:
  explicit TClickLabel(QWidget* parent = nullptr);

signals:
  void Click(QObject* Sender);
  void MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  bool FPressed = false;
};
