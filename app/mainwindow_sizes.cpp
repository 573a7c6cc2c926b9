// Size previews and per-size crops: the one update routine, the style list's
// change, the switching of the current size frame and the size check boxes.
#include <QScopeGuard>

#include <array>

#include "composeicon.h"
#include "exceptionhandler.h"
#include "mainwindow.h"
#include "sizecroptext.h"
#include "ui_mainwindow.h"

namespace {

constexpr int kMarkerInset = 2;         // the frame marker's inset on the left, top and right
constexpr int kMarkerBottomInset = 20;  // and above the caption strip

}  // namespace

void TfrmMain::selectionSourceChange(QObject*)
{
  RunHandler([this] { updatePreviews(); });
}

void TfrmMain::updatePreviews()
{
  const TpvStyleItem* selected = ui->listStyle->Selected();
  if (selected && selected->TagText == UserStyleTag) {
    ui->btnAddStyle->setText(QStringLiteral("Edit..."));
    ui->btnDeleteStyle->move(ui->btnAddStyle->x(), ui->btnDeleteStyle->y());
    ui->btnDeleteStyle->show();
  } else {
    ui->btnAddStyle->setText(QStringLiteral("Create..."));
    ui->btnDeleteStyle->hide();
  }
  if (!selected) {
    // No style left to show (the last one was deleted): nothing composed, as
    // at a start without styles, so that nothing of a deleted style is saved.
    FIcon256.reset();
    for (TImageView* preview : {ui->image16, ui->image32, ui->image48, ui->image64, ui->image128, ui->image256}) {
      preview->Bitmap.SetSize(1, 1);
      preview->Bitmap.Clear(0);
      preview->PictureChanged();
    }
    return;
  }

  // Every thumbnail is composed from the same 48-pixel crop: it is drawn
  // afresh for the first one and kept for the others, then the 256-pixel
  // composition draws its own crop afresh. The list shows a few of them: those
  // are composed now, the others when they are scrolled into view (from the
  // crop kept here; at least one thumbnail is composed to draw it).
  // A style that fails stops neither the others nor the previews: the first
  // failure is raised once the update is done.
  TFirstFailure failure;
  FSourceChanged = true;
  ui->listStyle->InvalidateThumbnails();
  auto [first, last] = ui->listStyle->VisibleItems();
  last = std::max(last, first);
  for (int i = first; i <= last && i < int(ui->listStyle->Items().size()); ++i) {
    failure.Run([this, i] {
      TpvImage* thumbnail = ui->listStyle->Items()[i]->FindImage(ThumbnailImageName);
      const bool drawsSmallCrop = FSourceChanged && thumbnail && thumbnail->Bitmap.Width() == ThumbnailSize;
      ui->listStyle->RefreshThumbnail(i);
      if (drawsSmallCrop)
        FSourceChanged = false;
    });
  }
  FSourceChanged = true;

  if (!FIcon256)
    FIcon256 = std::make_unique<TpvBitmap>(IconSize, IconSize);
  failure.Run([this, selected] { ComposeIcon(*this, *FIcon256, *selected); });

  const QWidget* current = ui->iconCurrentRect->parentWidget();
  // One row for each of IconSizes, in its order.
  const std::array<std::tuple<TSizeFrame*, TImageView*, QCheckBox*>, IconSizes.size()> sizes{{
    {ui->icon16, ui->image16, ui->check16},
    {ui->icon32, ui->image32, ui->check32},
    {ui->icon48, ui->image48, ui->check48},
    {ui->icon64, ui->image64, ui->check64},
    {ui->icon128, ui->image128, ui->check128},
    {ui->icon256, ui->image256, ui->check256},
  }};
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto& [frame, preview, check] = sizes[i];
    const int size = IconSizes[i];
    if (current != ui->iconAllSizes && current != frame && !FAllSizesChanged)
      continue;
    const TpvBitmap* source = check->isChecked() ? FIcon256.get() : F256Crop.get();
    preview->Bitmap.SetSize(size, size);
    preview->Bitmap.Clear(0);
    if (source) {
      preview->Bitmap.Canvas().DrawBitmap(*source, TpvRect{0, 0, IconSize, IconSize},
                                          TpvRect{0, 0, float(preview->width()), float(preview->height())});
    }
    preview->PictureChanged();
  }
  FAllSizesChanged = false;
  failure.Raise();
}

void TfrmMain::composeThumbnail(TpvStyleItem& item)
{
  if (TpvImage* thumbnail = item.FindImage(ThumbnailImageName))
    ComposeIcon(*this, thumbnail->Bitmap, item);
}

// Choosing a style whose layers could not be made tries to make them again;
// the previews follow the choice either way, and the failure is raised after.
void TfrmMain::listStyleChange(QObject*)
{
  RunHandler([this] {
    FAllSizesChanged = true;
    TFirstFailure failure;
    if (TpvStyleItem* selected = ui->listStyle->Selected())
      failure.Run([selected] { selected->MakeChildren(); });
    failure.Run([this] { updatePreviews(); });
    failure.Raise();
  });
}

void TfrmMain::image64MouseUp(QObject* Sender, Qt::MouseButton, Qt::KeyboardModifiers, float, float)
{
  RunHandler([&] {
    const auto* image = qobject_cast<QWidget*>(Sender);
    auto* target = image ? qobject_cast<TSizeFrame*>(image->parentWidget()) : nullptr;
    auto* leaving = qobject_cast<TSizeFrame*>(ui->iconCurrentRect->parentWidget());
    if (!target || !leaving || target == leaving)
      return;

    leaving->TagText = StoreCropText(ui->selectionSource->Bounds(), ui->imageSource->PixelSize());
    leaving->update();
    if (leaving == ui->iconAllSizes) {
      for (TSizeFrame* frame : {ui->icon16, ui->icon32, ui->icon48, ui->icon64, ui->icon128, ui->icon256})
        frame->TagText = leaving->TagText;
    }

    ui->iconCurrentRect->setParent(target);
    ui->iconCurrentRect->setGeometry(kMarkerInset, kMarkerInset, target->width() - 2 * kMarkerInset,
                                     target->height() - kMarkerInset - kMarkerBottomInset);
    ui->iconCurrentRect->show();
    ui->iconCurrentRect->lower();

    if (!target->TagText.isEmpty()) {
      const TpvRect R = RestoreCropText(target->TagText, ui->imageSource->PixelSize());
      ui->selectionSource->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    }
    updatePreviews();
  });
}

void TfrmMain::checkAllSizesChange()
{
  RunHandler([this] {
    if (FUpdatingChecks)
      return;
    QObject* Sender = sender();
    const std::array<QCheckBox*, 6> sizeBoxes{ui->check16, ui->check32,  ui->check48,
                                              ui->check64, ui->check128, ui->check256};
    const auto resetFlag = qScopeGuard([this] { FUpdatingChecks = false; });
    if (std::find(sizeBoxes.begin(), sizeBoxes.end(), Sender) != sizeBoxes.end() &&
        !static_cast<QCheckBox*>(Sender)->isChecked()) {
      FUpdatingChecks = true;
      ui->checkAllSizes->setChecked(false);
      FUpdatingChecks = false;
    }
    if (Sender == ui->checkAllSizes) {
      FUpdatingChecks = true;
      for (QCheckBox* box : sizeBoxes)
        box->setChecked(ui->checkAllSizes->isChecked());
      FUpdatingChecks = false;
    }
    FAllSizesChanged = true;
    updatePreviews();
  });
}
