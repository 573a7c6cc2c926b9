#pragma once

#include <QMainWindow>
#include <QPointF>

#include <future>
#include <memory>

#include "compositionsource.h"
#include "dragobject.h"
#include "editorhost.h"
#include "stylelibrary.h"

class QFileDialog;
class TStyleListBox;
namespace Ui {
class TfrmMain;
}

// The program's one main window. Built from forms/mainwindow.ui, whose named
// controls it owns (through its Ui::TfrmMain) and whose handlers are bound by
// name. It is the composition source of the style library: the picture of
// imageSource, its displayed width and the crop square.
class TfrmMain : public QMainWindow, public TCompositionSource {
  Q_OBJECT
public:
  // Reads the styles and the default picture of stylesFolder ("styles"
  // beside the executable unless told otherwise).
  explicit TfrmMain(const QString& stylesFolder = StylesFolder(), QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The composition source.
  const TpvBitmap& SourcePicture() const override;
  float SourceDisplayWidth() const override;
  TpvRect SelectionBounds() const override;

  // The control theme (a style sheet, the window's own; the custom style
  // editor takes it too) and the look of the size frames ("container").
  QString pvResources1;
  QString pvResources2;

  // Dialogs of the stored layout, each made when it is first asked for (a
  // file dialog is costly to build, and start-up needs none). OpenDialog's
  // filter is set when it is used; the save dialogs carry their filters and
  // default extensions.
  QFileDialog* OpenDialog();
  QFileDialog* icnsSave();
  QFileDialog* icoSave();
  QFileDialog* pngSave();

  float Scale() const { return FScale; }
  // The folder the styles were read from, where new user styles go.
  const QString& StylesFolderPath() const { return FStylesFolder; }
  const QString& SourceFile() const { return FSourceFile; }
  // The style list, which the custom style editor reads and changes.
  TStyleListBox* listStyle() const;
  // What the custom style editor is handed: the style list, this window as
  // composition source, the styles folder and the theme.
  TEditorHost EditorHost();

  // Picture view (mainwindow_view.cpp).
  void SourceLoaded();
  void ApplyScale();

  // Applying icons (mainwindow_save.cpp).
  void ApplyIconToFolder(const QString& Path);

public slots:
  // Start, About panel, links, exit (mainwindow.cpp).
  void btnAboutClick();
  void btnOkAboutClick();
  void Label5MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
  void Label2Click(QObject* Sender);
  void BitmapButton1Click();
  void Exit1Click();

  // Picture view and scale (mainwindow_view.cpp).
  void btnLoadClick();
  void btnFitClick();
  void btnOriginalClick();
  void btnZoomInClick();
  void btnZoomOutClick();
  void labelScaleChange(QObject* Sender);
  void btnRotateLeftClick();
  void btnRotateRightClick();
  void btnFlipVertClick();
  void btnFlipHorzClick();
  void scrollSourceDragOver(QObject* Sender, const TpvDragObject& Data, QPointF Point, bool& Accept);
  void scrollSourceDragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);

  // Saving and applying icons (mainwindow_save.cpp): btnSave and Save1,
  // image256's drags.
  void btnSaveClick();
  void image256DragOver(QObject* Sender, const TpvDragObject& Data, QPointF Point, bool& Accept);
  void image256DragDrop(QObject* Sender, const TpvDragObject& Data, QPointF Point);

  // Size previews and per-size crops (mainwindow_sizes.cpp).
  void selectionSourceChange(QObject* Sender);
  void listStyleChange(QObject* Sender);
  void image64MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
  void checkAllSizesChange();

  // Style list commands (mainwindow_styles.cpp).
  void btnAddStyleClick();
  void btnDeleteStyleClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void FormDestroy();
  void setUpDecorations();
  // Makes path the picture, unturned, and frames it afresh.
  void openPicture(const QString& path);
  // Reads FSourceFile again, turned by the picture image's TagNumber, and
  // frames it afresh.
  void reloadPicture();
  // Shows picture, taking its pixels, or keeps the picture as it was when
  // there is none (a file the codec cannot read), and frames it afresh.
  void showPicture(TpvBitmap* picture);
  // Makes the halved copies of a picture that its fresh crop square's
  // thumbnails are drawn from.
  static void prepareFreshCrop(const TpvBitmap& picture);
  void composeThumbnail(TpvStyleItem& item);
  // The one update routine behind selectionSourceChange: buttons of the
  // selected style, visible thumbnails, the 256-pixel icon and the previews.
  void updatePreviews();
  void turn(float degrees);
  void layoutAboutPanel();

  std::unique_ptr<Ui::TfrmMain> ui;
  QString FStylesFolder;
  TStyleFolder FUserStyles;            // where new user styles go
  QFileDialog* FOpenDialog = nullptr;  // the dialogs, owned by the window once made
  QFileDialog* FIcnsSave = nullptr;
  QFileDialog* FIcoSave = nullptr;
  QFileDialog* FPngSave = nullptr;
  // The default picture, decoded from the start of the window's construction
  // while the window is built; null when it cannot be read.
  std::future<std::unique_ptr<TpvBitmap>> FDefaultPicture;
  // The styles folder, read from the start of the window's construction.
  TStyleScan FStyleScan;
  bool FUpdatingChecks = false;
  bool FAboutFitted = false;  // the About panel's captions, fitted when it first shows
  std::unique_ptr<TpvBitmap> FIcon256;
  bool FAllSizesChanged = true;
  QString FSourceFile;
  float FScale = 1.0f;
};

// The program's one main window, set before its FormCreate runs.
extern TfrmMain* frmMain;
