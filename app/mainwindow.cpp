#include "mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>

#include "captionfit.h"
#include "exceptionhandler.h"
#include "filedialogs.h"
#include "openurl.h"
#include "ui_mainwindow.h"

TfrmMain* frmMain = nullptr;

namespace {

const QString kVersionText = QStringLiteral("Version " FOLDWRIGHT_VERSION);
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

// The dialog held in field, made by make the first time.
template <class Make>
QFileDialog* madeOnce(QFileDialog*& field, Make make)
{
  if (!field)
    field = make();
  return field;
}

QString defaultPicture(const QString& stylesFolder)
{
  return QDir(stylesFolder).filePath(kDefaultPicture);
}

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

TfrmMain::TfrmMain(const QString& stylesFolder, QWidget* parent)
  : QMainWindow(parent),
    ui(std::make_unique<Ui::TfrmMain>()),
    FStylesFolder(stylesFolder),
    FUserStyles(UserStylesFolder(stylesFolder)),
    FStyleScan(stylesFolder, FUserStyles)
{
  frmMain = this;
  // The default picture is decoded, with the halved copies its first
  // thumbnails are drawn from, on a thread of its own while the window is
  // built; FormCreate takes it when it comes to the picture.
  FDefaultPicture = std::async(std::launch::async | std::launch::deferred, [path = defaultPicture(stylesFolder)] {
    auto picture = std::make_unique<TpvBitmap>();
    if (!picture->LoadFromFile(path))
      picture.reset();
    else
      prepareFreshCrop(*picture);
    return picture;
  });
  initResources();
  // The theme is set before the controls are made, so that each takes it as
  // it is made instead of being styled twice.
  pvResources1 = readResourceText(QStringLiteral(":/forms/theme.qss"));
  pvResources2 = readResourceText(QStringLiteral(":/forms/container.qss"));
  setStyleSheet(pvResources1);
  ui->setupUi(this);
  ui->iconPanel->setStyleSheet(pvResources2);
  setUpDecorations();
  ui->layoutAbout->hide();
  ui->pvScene1->installEventFilter(this);
  // The picture image's stored place; the crop square's is in the picture
  // image's coordinates.
  const QRect storedImage = ui->imageSource->geometry();
  ui->imageSource->SetBounds(TpvRect{float(storedImage.left()), float(storedImage.top()),
                                     float(storedImage.left() + storedImage.width()),
                                     float(storedImage.top() + storedImage.height())});
  const QRect storedCrop = ui->selectionSource->geometry();
  ui->selectionSource->SetBounds(storedCrop.x(), storedCrop.y(), storedCrop.width(), storedCrop.height());
  ui->scrollSource->Attach(ui->imageSource, ui->selectionSource);
  ui->listStyle->ComposeThumbnail = [this](TpvStyleItem& item) { composeThumbnail(item); };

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
  RunHandler([this] { FormCreate(); });
  // After FormCreate, whose scale text "Best Fit" is the longest. The About
  // panel, whose title and version take fonts of their own, is fitted when
  // it is first shown.
  FitCaptions(this, ui->layoutAbout);
}

// What the layout cannot say: the About panel's texts and title shadow, and
// the pictures and lines that let the mouse through to what lies below.
void TfrmMain::setUpDecorations()
{
  ui->Label2->setText(kCredits + QStringLiteral(FOLDWRIGHT_PACK_HOST));
  ui->Label5->setText(kMakerNotice);
  auto* titleShadow = new QGraphicsDropShadowEffect(ui->Label4);
  titleShadow->setObjectName(QStringLiteral("ShadowEffect1"));
  titleShadow->setColor(kTitleShadow);
  titleShadow->setOffset(kTitleShadowOffset, kTitleShadowOffset);
  titleShadow->setBlurRadius(kTitleShadowBlur);
  ui->Label4->setGraphicsEffect(titleShadow);

  for (QLabel* glyph : findChildren<QLabel*>()) {
    if (qobject_cast<QToolButton*>(glyph->parentWidget()))
      glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  for (QWidget* line : ui->iconPanel->findChildren<QFrame*>(QRegularExpression(QStringLiteral("^Line\\d$"))))
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
  ui->iconCurrentRect->setAttribute(Qt::WA_TransparentForMouseEvents);
  ui->Image5->setAttribute(Qt::WA_TransparentForMouseEvents);
}

TfrmMain::~TfrmMain()
{
  FormDestroy();
  if (frmMain == this)
    frmMain = nullptr;
}

void TfrmMain::FormCreate()
{
  ui->labelVersion->setText(kVersionText);
  FSourceChanged = true;
  FAllSizesChanged = true;
  FScale = 1.0f;
  {
    // Thumbnails are composed from the crop when the list shows them, also
    // when the scan fails part way.
    const auto composeWhenShown = qScopeGuard([this] { ui->listStyle->InvalidateThumbnails(); });
    FStyleScan.TakeInto(ui->listStyle->Items());
  }
  ui->listStyle->Realign();
  FSourceFile = defaultPicture(FStylesFolder);
  if (QFileInfo(FSourceFile).isFile()) {
    ui->imageSource->TagNumber = 0;
    const std::unique_ptr<TpvBitmap> picture = FDefaultPicture.get();
    showPicture(picture.get());
  } else {
    ui->layoutControls->setEnabled(false);
    ui->ProcessLayout->setEnabled(false);
  }
}

void TfrmMain::FormDestroy()
{
  F256Crop.reset();
  F48Crop.reset();
  FIcon256.reset();
}

QFileDialog* TfrmMain::OpenDialog()
{
  return madeOnce(FOpenDialog,
                  [this] { return MakeFileDialog(this, QStringLiteral("OpenDialog"), QFileDialog::AcceptOpen); });
}

QFileDialog* TfrmMain::icnsSave()
{
  return madeOnce(FIcnsSave, [this] {
    return MakeSaveDialog(this, QStringLiteral("icnsSave"), QStringLiteral("Mac OS X Icon|*.icns"),
                          QStringLiteral("icns"));
  });
}

QFileDialog* TfrmMain::icoSave()
{
  return madeOnce(FIcoSave, [this] {
    return MakeSaveDialog(this, QStringLiteral("icoSave"), QStringLiteral("Windows Vista Icon|*.ico"),
                          QStringLiteral("ico"));
  });
}

QFileDialog* TfrmMain::pngSave()
{
  return madeOnce(FPngSave, [this] {
    return MakeSaveDialog(this, QStringLiteral("pngSave"), QStringLiteral("Portable Network Graphics|*.png"),
                          QStringLiteral("png"));
  });
}

TStyleListBox* TfrmMain::listStyle() const
{
  return ui->listStyle;
}

const TpvBitmap& TfrmMain::SourcePicture() const
{
  return ui->imageSource->Bitmap;
}

float TfrmMain::SourceDisplayWidth() const
{
  return ui->imageSource->Bounds().Width();
}

TpvRect TfrmMain::SelectionBounds() const
{
  return ui->selectionSource->Bounds();
}

void TfrmMain::btnAboutClick()
{
  if (!FAboutFitted) {
    FitCaptions(ui->layoutAbout);
    FAboutFitted = true;
  }
  layoutAboutPanel();
  ui->layoutAbout->show();
  ui->layoutAbout->raise();
  ui->btnOkAbout->setFocus();
}

void TfrmMain::btnOkAboutClick()
{
  ui->layoutAbout->hide();
}

void TfrmMain::Label5MouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, float X, float Y)
{
  if (!ui->Label5->rect().contains(QPointF(X, Y).toPoint()))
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
  ui->layoutAbout->setGeometry(ui->pvScene1->rect());
  QRect panel = ui->Rectangle7->geometry();
  panel.moveCenter(ui->layoutAbout->rect().center());
  ui->Rectangle7->move(panel.topLeft());
  ui->Image5->move(panel.topLeft() + kEmblemOffset);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == ui->pvScene1 && event->type() == QEvent::Resize)
    layoutAboutPanel();
  return QMainWindow::eventFilter(watched, event);
}
