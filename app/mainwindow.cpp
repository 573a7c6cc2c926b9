#include "mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>

#include "application.h"
#include "captionfit.h"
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
// The About title's shadow: black at 0.6, 3 units away towards the lower right.
const QColor kTitleShadow(0, 0, 0, 153);
constexpr qreal kTitleShadowOffset = 2.1;
constexpr qreal kTitleShadowBlur = 4;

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
  pvResources1 = readResourceText(QStringLiteral(":/forms/theme.qss"));
  pvResources2 = readResourceText(QStringLiteral(":/forms/container.qss"));
  setStyleSheet(pvResources1);
  iconPanel->setStyleSheet(pvResources2);
  setUpDecorations();
  layoutAbout->hide();
  pvScene1->installEventFilter(this);
  // The picture image's stored place; the crop square's is in the picture
  // image's coordinates.
  const QRect storedImage = imageSource->geometry();
  imageSource->SetBounds(TpvRect{float(storedImage.left()), float(storedImage.top()),
                                 float(storedImage.left() + storedImage.width()),
                                 float(storedImage.top() + storedImage.height())});
  const QRect storedCrop = selectionSource->geometry();
  selectionSource->SetBounds(storedCrop.x(), storedCrop.y(), storedCrop.width(), storedCrop.height());
  scrollSource->Attach(imageSource, selectionSource);
  listStyle->ComposeThumbnail = [this](TpvStyleItem& item) { composeThumbnail(item); };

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
  // After FormCreate, whose scale text "Best Fit" is the longest.
  FitCaptions(this);
}

// What the layout cannot say: the About panel's texts and title shadow, and
// the pictures and lines that let the mouse through to what lies below.
void TfrmMain::setUpDecorations()
{
  Label2->setText(kCredits + QStringLiteral(FOLDWRIGHT_PACK_HOST));
  Label5->setText(kMakerNotice);
  auto* titleShadow = new QGraphicsDropShadowEffect(Label4);
  titleShadow->setObjectName(QStringLiteral("ShadowEffect1"));
  titleShadow->setColor(kTitleShadow);
  titleShadow->setOffset(kTitleShadowOffset, kTitleShadowOffset);
  titleShadow->setBlurRadius(kTitleShadowBlur);
  Label4->setGraphicsEffect(titleShadow);

  for (QLabel* glyph : findChildren<QLabel*>()) {
    if (qobject_cast<QToolButton*>(glyph->parentWidget()))
      glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  for (QWidget* line : iconPanel->findChildren<QFrame*>(QRegularExpression(QStringLiteral("^Line\\d$"))))
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
  iconCurrentRect->setAttribute(Qt::WA_TransparentForMouseEvents);
  Image5->setAttribute(Qt::WA_TransparentForMouseEvents);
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
    openPicture(FSourceFile);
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

void TfrmMain::Label5MouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, float X, float Y)
{
  if (!Label5->rect().contains(QPointF(X, Y).toPoint()))
    return;  // released elsewhere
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
