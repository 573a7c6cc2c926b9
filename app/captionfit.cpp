#include "captionfit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLayout>

namespace {

// What a control needs to show its caption whole; an empty size for a control
// without a caption. A wrapping label keeps its width and needs the height of
// its lines.
QSize captionSize(QWidget* control)
{
  control->ensurePolished();
  if (const auto* label = qobject_cast<QLabel*>(control)) {
    if (label->text().isEmpty())
      return {};
    if (label->wordWrap())
      return {label->width(), label->heightForWidth(label->width())};
    return label->sizeHint();
  }
  if (const auto* button = qobject_cast<QAbstractButton*>(control))
    return button->text().isEmpty() ? QSize() : button->sizeHint();
  if (qobject_cast<QComboBox*>(control))
    return control->sizeHint();  // the widest entry
  return {};
}

void growTo(QWidget* widget, QSize size)
{
  widget->setMinimumSize(widget->minimumSize().expandedTo(size));
  widget->setMaximumSize(widget->maximumSize().expandedTo(size));
  widget->resize(widget->size().expandedTo(size));
}

// A box laid out by its layout grows to what its grown contents need.
void growToLayout(QWidget* box)
{
  QLayout* layout = box->layout();
  if (!layout)
    return;
  for (QLayout* inner : layout->findChildren<QLayout*>())
    inner->invalidate();
  layout->invalidate();
  const QSize needed = layout->totalMinimumSize();
  if (box->width() < needed.width() || box->height() < needed.height() || box->maximumWidth() < needed.width() ||
      box->maximumHeight() < needed.height())
    growTo(box, needed);
}

}  // namespace

void FitCaptions(QWidget* root, const QWidget* later)
{
  QWidget* window = root->window();
  for (QWidget* control : root->findChildren<QWidget*>()) {
    if (control->window() != window)
      continue;  // dialogs and menus are windows of their own
    if (later && (control == later || later->isAncestorOf(control)))
      continue;
    const QSize needed = captionSize(control);
    if (needed.isEmpty() || (control->width() >= needed.width() && control->height() >= needed.height()))
      continue;
    growTo(control, needed);
    for (QWidget* box = control->parentWidget(); box && box != window; box = box->parentWidget())
      growToLayout(box);
  }
  if (QLayout* layout = window->layout())
    layout->activate();
}
