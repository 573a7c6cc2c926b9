// Style list commands: the custom style editor opened for a new style or the
// selected user style, and the deletion of a user style with its file.
#include <QScopeGuard>

#include <memory>

#include "customstyle.h"
#include "exceptionhandler.h"
#include "mainwindow.h"
#include "replacefile.h"
#include "ui_mainwindow.h"

TEditorHost TfrmMain::EditorHost()
{
  return TEditorHost{*ui->listStyle, *this, FUserStyles, pvResources1, pvResources2};
}

void TfrmMain::btnAddStyleClick()
{
  RunHandler([this] {
    const std::unique_ptr<TfrmCustomStyle> editor(new TfrmCustomStyle(this, EditorHost()));
    frmCustomStyle = editor.get();
    const auto forget = qScopeGuard([] { frmCustomStyle = nullptr; });
    frmCustomStyle->exec();
  });
}

// Only the file the selected user style was read from is erased, and only
// while its name still holds that file; the style goes only with its file,
// and a failure to erase stays silent. A style whose layers cannot be made
// shows that failure and keeps its file. The update then follows the style
// now selected, or shows that none is.
void TfrmMain::btnDeleteStyleClick()
{
  TpvStyleItem* selected = ui->listStyle->Selected();
  if (!selected || selected->TagText != UserStyleTag)
    return;
  bool layersMade = false;
  RunHandler([&] {
    selected->MakeChildren();
    layersMade = true;
  });
  if (!layersMade)
    return;
  if (!RemoveSameFileIn(selected->Folder.Open(), selected->FileName, selected->FileIdentity))
    return;
  ui->listStyle->DeleteItem(ui->listStyle->ItemIndex());
  listStyleChange(ui->listStyle);
}
