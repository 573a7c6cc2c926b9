#pragma once

#include <QDialog>
#include <QPointF>
#include <QRectF>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "dragobject.h"
#include "editorhost.h"
#include "tpvstyleitem.h"

class QPainter;
class TImageView;
namespace Ui {
class TfrmCustomStyle;
}

// The modal window "Add Custom Style", built from forms/customstyle.ui, whose
// named controls it owns (through its Ui::TfrmCustomStyle) and whose handlers
// are bound by name. It builds a style from four layer pictures and four
// corner handles, shows it composed live through the main window's crop
// square, and on OK stores it as a new user style or changes the selected
// user style, file included. It sees the window that opens it only through
// the host it is handed.
class TfrmCustomStyle : public QDialog {
  Q_OBJECT
public:
  TfrmCustomStyle(QWidget* AOwner, const TEditorHost& Host);
  ~TfrmCustomStyle() override;

  // The style being built, owned by the editor from FormCreate to
  // FormDestroy: exactly the four layers "texture", "mask", "style" and
  // "top", always what the preview shows.
  std::unique_ptr<TpvStyleItem> EditItem;

public slots:
  // Layer drops: one body for the four layer images.
  void imageTextureDragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);
  void DropTarget1DragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);
  void DropTarget2DragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);
  void DropTarget3DragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);
  void imageBackDragOver(QObject* Sender, const TpvDragObject& Data, QPointF Point, bool& Accept);

  // Corner handles and the outline through them.
  void spTopLeftTrack(QObject* Sender);
  void spTopRightChange(QObject* Sender);
  void Root1Paint(QObject* Sender, QPainter& Canvas, const QRectF& ARect);

  // The waste bin.
  void TrashDragOver(QObject* Sender, const TpvDragObject& Data, QPointF Point, bool& Accept);
  void TrashDragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);

  void Button1Click();  // OK: stores the style, modal result 1
  void Button2Click();  // Cancel: modal result 2

protected:
  // Escape presses Cancel; Return, as in every dialog, presses the focused
  // button, or OK when no button has the focus.
  void keyPressEvent(QKeyEvent* event) override;

private:
  // A layer page: its image, the EditItem child it fills and its neutral
  // colours ($AARRGGBB) under a drop and after the waste bin.
  struct TLayer {
    TImageView* Image;
    QString Name;
    uint32_t DropNeutral;
    uint32_t BinNeutral;
  };
  std::array<TLayer, 4> layers() const;
  std::optional<TLayer> layerOf(const QObject* image) const;

  void FormCreate();
  void FormDestroy();
  void dropLayer(TImageView* target, const TpvDragObject& Data);
  // Gives item a copy of each editor layer that having has by name (adding
  // what item lacks).
  void takeLayers(TpvStyleItem& item, const TpvStyleItem& having) const;
  void compose();
  void storeNewStyle();
  void changeUserStyle(TpvStyleItem& style);

  std::unique_ptr<Ui::TfrmCustomStyle> ui;
  TEditorHost FHost;
};

// The editor while btnAddStyleClick shows it, else null.
extern TfrmCustomStyle* frmCustomStyle;
