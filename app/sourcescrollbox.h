#pragma once

#include <QScrollArea>

#include "dragobject.h"

class TCropSelection;
class TImageView;

// The picture view: a scroll box whose content holds the picture image and
// the crop square. It places the picture again when it changes size, sizes
// its content to the picture and passes drags of files on.
class TSourceScrollBox : public QScrollArea {
  Q_OBJECT
public:
  explicit TSourceScrollBox(QWidget* parent = nullptr);

  void Attach(TImageView* image, TCropSelection* selection);

  // The room the picture has: the view without scroll bars, in display units.
  QSizeF BoxSize() const;

  // Lays the picture out at w x h display units: a picture smaller than the
  // view on both axes is centred (offsets truncated) and kept centred
  // (paCenter); any other starts at the view's left or top edge on an axis it
  // does not fit and is centred on an axis it fits (paNone). The content is
  // sized to it and the crop square moves with it.
  void PlacePicture(float w, float h);

signals:
  void DragOver(QObject* Sender, const TpvDragObject& Data, QPointF Point, bool& Accept);
  void DragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);

protected:
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void layoutContent();

  TImageView* FImage = nullptr;
  TCropSelection* FSelection = nullptr;
};
