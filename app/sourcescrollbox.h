#pragma once

#include <QScrollArea>

#include "dragobject.h"

class TCropSelection;
class TImageView;

// The picture view: a scroll box whose content holds the picture image and
// the crop square. It keeps a centre-aligned picture centred when it changes
// size, sizes its content to the picture and passes drags of files on.
class TSourceScrollBox : public QScrollArea {
  Q_OBJECT
public:
  explicit TSourceScrollBox(QWidget* parent = nullptr);

  void Attach(TImageView* image, TCropSelection* selection);

  // The room the picture has: the view without scroll bars, in display units.
  QSizeF BoxSize() const;

  // Sizes the content after the picture's bounds changed and places the crop
  // square with it; the scroll bars follow.
  void LayoutContent();

signals:
  void DragOver(QObject* Sender, const TpvDragObject& Data, QPointF Point, bool& Accept);
  void DragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);

protected:
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  TImageView* FImage = nullptr;
  TCropSelection* FSelection = nullptr;
};
