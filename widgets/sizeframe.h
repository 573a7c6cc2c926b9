#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// A size frame of the icon panel: a rounded frame with a caption strip along
// its bottom (the "container" look of the theme). TagText holds the frame's
// crop rectangle as size crop text, in picture pixels (StoreCropText).
class TSizeFrame : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
public:
  static constexpr int CaptionHeight = 19;

  explicit TSizeFrame(QWidget* parent = nullptr);

  QString TagText;

  QString text() const;
  void setText(const QString& text);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QLabel* FCaption;  // child named "text"
};
