#include "mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QResizeEvent>
#include <QScreen>

#include "application.h"
#include "filedialogs.h"
#include "openurl.h"

TfrmMain* frmMain = nullptr;

namespace {

const QString kVersionText = QStringLiteral("Version 1.40");
const QString kDefaultPicture = QStringLiteral("default.jpg");
// The component pack's credits line; its maker's web host follows it.
const QString kCredits =
  QStringLiteral("This software was made using Plenvex component library from Ravelin company. ");
const QString kMakerNotice = QStringLiteral("\u00A9 2026 The Foldwright makers");
const QPoint kEmblemOffset(-25, -20);  // the emblem overlaps the About panel's top-left corner

QString readResourceText(const QString& path)
{
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// The layout's pictures and themes live in a static library's resources.
static void initResources()
{
  Q_INIT_RESOURCE(resources);
}

TfrmMain::TfrmMain(const QString& stylesFolder, QWidget* parent) : QMainWindow(parent), FStylesFolder(stylesFolder)
{
  frmMain = this;
  initResources();
  setupUi(this);
  // The control theme (pvResources1) and the size frames' look (pvResources2).
  setStyleSheet(readResourceText(QStringLiteral(":/forms/theme.qss")));
  iconPanel->setStyleSheet(readResourceText(QStringLiteral(":/forms/container.qss")));
  Label2->setText(kCredits + QStringLiteral(FOLDWRIGHT_PACK_HOST));
  Label5->setText(kMakerNotice);
  for (QLabel* glyph : findChildren<QLabel*>()) {
    if (glyph->parentWidget() && qobject_cast<QToolButton*>(glyph->parentWidget()))
      glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  for (QWidget* line : iconPanel->findChildren<QFrame*>(QRegularExpression(QStringLiteral("^Line\\d$"))))
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
  iconCurrentRect->setAttribute(Qt::WA_TransparentForMouseEvents);
  Image5->setAttribute(Qt::WA_TransparentForMouseEvents);
  layoutAbout->hide();
  pvScene1->installEventFilter(this);
  // The crop square's stored place is in the picture image's coordinates.
  const QRect storedCrop = selectionSource->geometry();
  selectionSource->SetBounds(storedCrop.x(), storedCrop.y(), storedCrop.width(), storedCrop.height());
  scrollSource->Attach(imageSource, selectionSource);

  OpenDialog = MakeFileDialog(this, QStringLiteral("OpenDialog"), QFileDialog::AcceptOpen);
  icnsSave = MakeSaveDialog(this, QStringLiteral("icnsSave"), QStringLiteral("Mac OS X Icon|*.icns"),
                            QStringLiteral("icns"));
  icoSave = MakeSaveDialog(this, QStringLiteral("icoSave"), QStringLiteral("Windows Vista Icon|*.ico"),
                           QStringLiteral("ico"));
  pngSave = MakeSaveDialog(this, QStringLiteral("pngSave"), QStringLiteral("Portable Network Graphics|*.png"),
                           QStringLiteral("png"));

  // Lay the controls out now, outer layouts first, so that FormCreate sees
  // the view's real size although the window is not shown yet.
  for (QLayout* layout : findChildren<QLayout*>())
    layout->activate();
  if (const QScreen* screen = this->screen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  // A failure while the window is set up goes to the default handler; the
  // window opens all the same with what was done so far.
  try {
    FormCreate();
  } catch (const std::exception& failure) {
    HandleException(failure);
  }
}

TfrmMain::~TfrmMain()
{
  FormDestroy();
  if (frmMain == this)
    frmMain = nullptr;
}

void TfrmMain::FormCreate()
{
  labelVersion->setText(kVersionText);
  FSourceChanged = true;
  FAllSizesChanged = true;
  FScale = 1.0f;
  LoadStyles(listStyle->Items(), *this, FStylesFolder);
  listStyle->Realign();
  FSourceFile = QDir(FStylesFolder).filePath(kDefaultPicture);
  if (QFileInfo(FSourceFile).isFile()) {
    imageSource->TagNumber = 0;
    loadPicture(FSourceFile);
    SourceLoaded();
  } else {
    layoutControls->setEnabled(false);
    ProcessLayout->setEnabled(false);
  }
}

void TfrmMain::FormDestroy()
{
  F256Crop.reset();
  F48Crop.reset();
  FIcon256.reset();
}

const TpvBitmap& TfrmMain::SourcePicture() const
{
  return imageSource->Bitmap;
}

float TfrmMain::SourceDisplayWidth() const
{
  return imageSource->Bounds().Width();
}

TpvRect TfrmMain::SelectionBounds() const
{
  return selectionSource->Bounds();
}

void TfrmMain::btnAboutClick()
{
  layoutAboutPanel();
  layoutAbout->show();
  layoutAbout->raise();
  btnOkAbout->setFocus();
}

void TfrmMain::btnOkAboutClick()
{
  layoutAbout->hide();
}

void TfrmMain::Label5MouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, float, float)
{
  OpenURL(QStringLiteral("https://" FOLDWRIGHT_MAKER_HOST));
}

void TfrmMain::Label2Click(QObject*)
{
  OpenURL(QStringLiteral("https://" FOLDWRIGHT_PACK_HOST "?from=foldwright"));
}

void TfrmMain::BitmapButton1Click()
{
  OpenURL(QStringLiteral("https://" FOLDWRIGHT_MAKER_HOST "/foldwright/help/index.html"));
}

void TfrmMain::Exit1Click()
{
  QCoreApplication::quit();
}

void TfrmMain::layoutAboutPanel()
{
  layoutAbout->setGeometry(pvScene1->rect());
  QRect panel = Rectangle7->geometry();
  panel.moveCenter(layoutAbout->rect().center());
  Rectangle7->move(panel.topLeft());
  Image5->move(panel.topLeft() + kEmblemOffset);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == pvScene1 && event->type() == QEvent::Resize)
    layoutAboutPanel();
  return QMainWindow::eventFilter(watched, event);
}
