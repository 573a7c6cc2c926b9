// Picture view and scale: loading, best fit, zoom, turns, mirrors and the
// fresh crop square after every load.
#include <QFileDialog>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

#include "busycursor.h"
#include "exceptionhandler.h"
#include "filedialogs.h"
#include "mainwindow.h"
#include "picturefile.h"
#include "sizecroptext.h"
#include "ui_mainwindow.h"

namespace {

constexpr double kZoomInFactor = 1.1;  // products in double, stored as float
constexpr double kZoomOutFactor = 0.9;
constexpr float kMaximumScale = 4.0f;
constexpr float kMinimumScale = 0.05f;
constexpr float kFreshCropPixels = 256;  // side of a fresh crop square, in picture pixels
const QString kBestFitText = QStringLiteral("Best Fit");
const QString kOpenFilter = QStringLiteral("All Images|");

}  // namespace

void TfrmMain::openPicture(const QString& path)
{
  FSourceFile = path;
  ui->imageSource->TagNumber = 0;
  reloadPicture();
}

void TfrmMain::reloadPicture()
{
  const TBusyCursor busy;  // a large photo takes seconds to decode and frame
  TpvBitmap picture;
  showPicture(picture.LoadFromFile(FSourceFile, int(ui->imageSource->TagNumber)) ? &picture : nullptr);
}

void TfrmMain::showPicture(TpvBitmap* picture)
{
  if (picture)
    ui->imageSource->Bitmap.Swap(*picture);
  ui->imageSource->PictureChanged();
  SourceLoaded();
}

void TfrmMain::prepareFreshCrop(const TpvBitmap& picture)
{
  picture.PrepareReduced(kFreshCropPixels / ThumbnailSize);
}

void TfrmMain::btnLoadClick()
{
  RunHandler([this] {
    QFileDialog* dialog = OpenDialog();
    dialog->setNameFilters(NameFilters(kOpenFilter + TpvBitmap::GetFileTypes()));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
      return;
    openPicture(dialog->selectedFiles().first());
  });
}

void TfrmMain::scrollSourceDragOver(QObject*, const TpvDragObject& Data, QPointF, bool& Accept)
{
  Accept = IsPictureFileDrag(Data.Files);
}

void TfrmMain::scrollSourceDragDrop(QObject*, const TpvDragObject& Data, QPointF)
{
  if (Data.Files.isEmpty())
    return;
  RunHandler([&] { openPicture(Data.Files.first()); });
}

void TfrmMain::btnFitClick()
{
  const TpvBitmap& picture = ui->imageSource->Bitmap;
  const QSizeF box = ui->scrollSource->BoxSize();
  TpvRect R{0, 0, float(picture.Width()), float(picture.Height())};
  const float ratio = FitRect(R, TpvRect{0, 0, float(box.width()), float(box.height())});
  FScale = 1 / ratio;
  if (!(FScale <= 1))  // also an infinite or undefined scale
    FScale = 1;
  ApplyScale();
  if (FScale != 1.0f)
    ui->labelScale->setText(kBestFitText);
}

void TfrmMain::btnOriginalClick()
{
  FScale = 1.0f;
  ApplyScale();
}

void TfrmMain::btnZoomOutClick()
{
  FScale = float(double(FScale) * kZoomOutFactor);
  if (FScale < kMinimumScale)
    FScale = kMinimumScale;
  ApplyScale();
}

void TfrmMain::btnZoomInClick()
{
  FScale = float(double(FScale) * kZoomInFactor);
  if (FScale > kMaximumScale)
    FScale = kMaximumScale;
  ApplyScale();
}

void TfrmMain::labelScaleChange(QObject*)
{
  // A text that is no number changes nothing.
  QString text = ui->labelScale->text();
  text.chop(1);
  bool ok = false;
  const int percent = text.toInt(&ok);
  if (!ok)
    return;
  FScale = float(percent) / 100;
  ApplyScale();
}

void TfrmMain::ApplyScale()
{
  const TpvBitmap& picture = ui->imageSource->Bitmap;
  const float oldWidth = ui->imageSource->Bounds().Width();
  const float w = float(picture.Width() * double(FScale));
  const float h = float(picture.Height() * double(FScale));
  ui->scrollSource->PlacePicture(w, h);
  // A picture image without width gives no factor: the crop square stays.
  const float k = oldWidth > 0 ? ui->imageSource->Bounds().Width() / oldWidth : 1.0f;
  ui->labelScale->setText(QString::number(std::lrint(100.0 * FScale)) + u'%');

  // The crop square frames the same part of the picture.
  ui->selectionSource->SetBounds(ui->selectionSource->Left() * k, ui->selectionSource->Top() * k,
                                 ui->selectionSource->BoundsWidth() * k, ui->selectionSource->BoundsHeight() * k);

  // Its centre comes to the middle of the view as far as the scroll ranges
  // allow; a scroll bar without a range (hidden) keeps its value 0.
  const QSizeF box = ui->scrollSource->BoxSize();
  const float boxW = float(box.width()), boxH = float(box.height());
  ui->scrollSource->horizontalScrollBar()->setValue(
    int(std::lround(ui->selectionSource->Left() + ui->selectionSource->BoundsWidth() / 2 - boxW / 2)));
  ui->scrollSource->verticalScrollBar()->setValue(
    int(std::lround(ui->selectionSource->Top() + ui->selectionSource->BoundsHeight() / 2 - boxH / 2)));
}

void TfrmMain::SourceLoaded()
{
  btnFitClick();
  if (ui->listStyle->ItemIndex() < 0) {
    // The update below composes the first style: its change event need not.
    const QSignalBlocker once(ui->listStyle);
    ui->listStyle->SetItemIndex(0);
  }
  ui->selectionSource->SetHideSelection(false);

  // The fresh crop square: 256 picture pixels when they fit on the displayed
  // picture, else 256 display units; centred on the picture either way.
  const TpvBitmap& picture = ui->imageSource->Bitmap;
  const float imgW = ui->imageSource->Bounds().Width(), imgH = ui->imageSource->Bounds().Height();
  const TpvRect image{0, 0, imgW, imgH};
  const float side = kFreshCropPixels * imgW / float(picture.Width());
  TpvRect R{0, 0, side, side};
  if (FitRect(R, image) > 1) {
    R = TpvRect{0, 0, kFreshCropPixels, kFreshCropPixels};
    RectCenter(R, image);
  }
  ui->selectionSource->SetBounds(R.Left, R.Top, R.Width(), R.Height());

  const QString text = StoreCropText(R, ui->imageSource->PixelSize());
  for (TSizeFrame* frame : {ui->iconAllSizes, ui->icon16, ui->icon32, ui->icon48, ui->icon64, ui->icon128, ui->icon256})
    frame->TagText = text;

  FAllSizesChanged = true;
  updatePreviews();
  ui->layoutControls->setEnabled(true);
  ui->ProcessLayout->setEnabled(true);
}

void TfrmMain::turn(float degrees)
{
  ui->imageSource->TagNumber += degrees;
  if (!FSourceFile.isEmpty())
    reloadPicture();
}

void TfrmMain::btnRotateRightClick()
{
  RunHandler([this] { turn(90); });
}

void TfrmMain::btnRotateLeftClick()
{
  RunHandler([this] { turn(-90); });
}

void TfrmMain::btnFlipVertClick()
{
  RunHandler([this] {
    ui->imageSource->Bitmap.FlipHorizontal();
    ui->imageSource->PictureChanged();
    updatePreviews();
  });
}

void TfrmMain::btnFlipHorzClick()
{
  RunHandler([this] {
    ui->imageSource->Bitmap.FlipVertical();
    ui->imageSource->PictureChanged();
    updatePreviews();
  });
}
