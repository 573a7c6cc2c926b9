// Saving the icon as .icns, .ico or PNG, and applying it as the file-manager
// icon of folders and files.
#include "mainwindow.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

#include "busycursor.h"
#include "exceptionhandler.h"
#include "fileerrors.h"
#include "icnsfile.h"
#include "icofile.h"
#include "ownfolder.h"
#include "replacefile.h"
#include "ui_mainwindow.h"
#include "workspace.h"

namespace {

// The entries of popupFormat, in their stored order.
enum TSaveFormat { sfIcns = 0, sfIco = 1, sfPng = 2, sfFolderIcon = 3 };

const QString kProposedName = QStringLiteral("myicon");
const QString kScratchName = QStringLiteral("folder.icns");
const QString kScratchFolder = QStringLiteral("foldwright");  // in $XDG_CACHE_HOME
// What the picture codec writes, named when a save asks for anything else.
const QString kPictureExtensions = QStringLiteral(".jpg, .jpeg, .jp2, .bmp, .png, .tif, .tiff or .gif");

// "myicon" with the dialog's default extension, in the folder it shows.
void proposeName(QFileDialog* dialog)
{
  dialog->selectFile(kProposedName + QLatin1Char('.') + dialog->defaultSuffix());
}

// The one file the user confirmed, or an empty text when cancelled.
QString askFileName(QFileDialog* dialog)
{
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
    return {};
  return dialog->selectedFiles().constFirst();
}

// The icon file's own image (its largest, decoded by the picture codec)
// becomes the file-manager icon of path. An unreadable file gives no icon.
void SetIconFromFile(const QString& iconFile, const QString& path)
{
  TpvBitmap image;
  if (image.LoadFromFile(iconFile))
    NSWorkspace::sharedWorkspace().setIcon_forFile_options(image.Image(), path, 0);
}

// Makes the image held in FileName the file-manager icon of that same file.
void SetFileIconToItself(const QString& FileName)
{
  SetIconFromFile(FileName, FileName);
}

// Saves the picture through the codec in the format its name's extension
// chooses, replacing the file only once it is encoded. Raises the creation
// error for a file that cannot be made, and names the codec's extensions for
// a name it does not write.
void SavePicture(const TpvBitmap& Bitmap, const QString& FileName)
{
  QBuffer encoded;
  encoded.open(QIODevice::WriteOnly);
  if (!Bitmap.SaveToStream(encoded, QFileInfo(FileName).suffix().toLatin1().constData()))
    throw std::runtime_error(QStringLiteral("Unable to save \"%1\": a picture is saved as %2")
                               .arg(FileName, kPictureExtensions)
                               .toStdString());
  ReplaceFile(FileName, encoded.data());
}

// "folder.icns" in the executable's folder, rewritten at every application;
// where the user cannot write that folder, in the folder "foldwright" of
// $XDG_CACHE_HOME, made when needed and never reached through a link (then
// the file cannot be created).
QString ScratchFile()
{
  const QString beside = QCoreApplication::applicationDirPath();
  if (UserCanWriteFolder(beside))
    return beside + QLatin1Char('/') + kScratchName;
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QString scratch = cache + QLatin1Char('/') + kScratchFolder + QLatin1Char('/') + kScratchName;
  if (!OpenOwnFolder(cache, {kScratchFolder}, true).IsOpen())
    throw EFCreateError(scratch);
  return scratch;
}

}  // namespace

void TfrmMain::btnSaveClick()
{
  RunHandler([this] {
    for (QFileDialog* dialog : {icoSave(), icnsSave(), pngSave()})
      proposeName(dialog);

    switch (ui->popupFormat->currentIndex()) {
    case sfIcns:
      if (const QString name = askFileName(icnsSave()); !name.isEmpty()) {
        const TBusyCursor busy;
        WriteIcnsFile(ui->image16->Bitmap, ui->image32->Bitmap, ui->image48->Bitmap, ui->image128->Bitmap,
                      ui->image256->Bitmap, name);
        SetFileIconToItself(name);
      }
      break;
    case sfIco:
      if (const QString name = askFileName(icoSave()); !name.isEmpty()) {
        const TBusyCursor busy;
        WriteIcoFile(ui->image16->Bitmap, ui->image32->Bitmap, ui->image48->Bitmap, ui->image64->Bitmap,
                     ui->image128->Bitmap, ui->image256->Bitmap, name);
      }
      break;
    case sfPng:
      if (const QString name = askFileName(pngSave()); !name.isEmpty())
        SavePicture(ui->image256->Bitmap, name);
      break;
    case sfFolderIcon: {
      const std::unique_ptr<QFileDialog> dialog = std::make_unique<QFileDialog>(this);
      dialog->setObjectName(QStringLiteral("SelectDirectoryDialog"));
      dialog->setFileMode(QFileDialog::Directory);
      if (const QString folder = askFileName(dialog.get()); !folder.isEmpty())
        ApplyIconToFolder(folder);
      break;
    }
    default: break;
    }
  });
}

void TfrmMain::ApplyIconToFolder(const QString& Path)
{
  const TBusyCursor busy;
  const QString scratch = ScratchFile();
  WriteIcnsFile(ui->image16->Bitmap, ui->image32->Bitmap, ui->image48->Bitmap, ui->image128->Bitmap,
                ui->image256->Bitmap, scratch);
  SetIconFromFile(scratch, Path);
}

void TfrmMain::image256DragOver(QObject*, const TpvDragObject& Data, QPointF, bool& Accept)
{
  Accept = !Data.Files.isEmpty();
}

void TfrmMain::image256DragDrop(QObject*, const TpvDragObject& Data, QPointF)
{
  // A failure leaves the handler at once: the items after it are left alone.
  RunHandler([&] {
    for (const QString& path : Data.Files)
      ApplyIconToFolder(path);
  });
}
