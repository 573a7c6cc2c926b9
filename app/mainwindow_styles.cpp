// Style list commands: the custom style editor opened for a new style or the
// selected user style, and the deletion of a user style with its file.
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <memory>

#include "customstyle.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

TEditorHost TfrmMain::EditorHost()
{
  return TEditorHost{*ui->listStyle, *this, FStylesFolder, pvResources1, pvResources2};
}

void TfrmMain::btnAddStyleClick()
{
  const std::unique_ptr<TfrmCustomStyle> editor(new TfrmCustomStyle(this, EditorHost()));
  frmCustomStyle = editor.get();
  const auto forget = qScopeGuard([] { frmCustomStyle = nullptr; });
  frmCustomStyle->exec();
}

// Only the file the selected user style was read from is erased, whatever the
// length of its path; the style goes only with its file. Failures are
// swallowed, and no update runs: the previews keep what they show.
void TfrmMain::btnDeleteStyleClick()
{
  try {
    const TpvStyleItem* selected = ui->listStyle->Selected();
    if (!selected || selected->TagText != UserStyleTag)
      return;
    if (!QFileInfo::exists(selected->BindingName))
      return;
    if (!QFile::remove(selected->BindingName))
      return;
    ui->listStyle->DeleteItem(ui->listStyle->ItemIndex());
  } catch (...) {
  }
}
