#include "customstyle.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "composeicon.h"
#include "exceptionhandler.h"
#include "geometry.h"
#include "layercopies.h"
#include "picturefile.h"
#include "replacefile.h"
#include "stylefile.h"
#include "stylelibrary.h"
#include "stylelistbox.h"
#include "ui_customstyle.h"

TfrmCustomStyle* frmCustomStyle = nullptr;

namespace {

constexpr uint32_t kMidGrey = 0xFF808080;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr uint32_t kTransparent = 0;
// A handle at (hx, hy) stands for the corner ((hx - 65) / 256, (hy - 93) / 256).
constexpr float kCornerOriginX = 65;
constexpr float kCornerOriginY = 93;
constexpr float kCornerScale = 256;
const QColor kOutlineColour(0x10, 0x72, 0xC5);
const QString kUserStylePrefix = QStringLiteral("custom_");
const QString kStyleExtension = QStringLiteral(".qfsp");

QByteArray styleFileBytes(const TpvStyleItem& item)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  WriteStyleFile(buffer, item);
  return buffer.data();
}

void copyShape(const TpvStyleItem& from, TpvStyleItem& to)
{
  to.Kind = from.Kind;
  std::copy(std::begin(from.Quad), std::end(from.Quad), to.Quad);
  to.TranslateX = from.TranslateX;
  to.TranslateY = from.TranslateY;
  to.Angle = from.Angle;
}

}  // namespace

// The layout's pictures live in a static library's resources.
static void initResources()
{
  Q_INIT_RESOURCE(customstyle);
}

TfrmCustomStyle::TfrmCustomStyle(QWidget* AOwner, const TEditorHost& Host)
  : QDialog(AOwner), ui(std::make_unique<Ui::TfrmCustomStyle>()), FHost(Host)
{
  initResources();
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(size());
  if (const QScreen* screen = this->screen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  FormCreate();
}

TfrmCustomStyle::~TfrmCustomStyle()
{
  FormDestroy();
}

std::array<TfrmCustomStyle::TLayer, 4> TfrmCustomStyle::layers() const
{
  return {{
    {ui->imageTexture, TextureLayerName, kMidGrey, kMidGrey},
    {ui->imageMask, MaskLayerName, kTransparent, kOpaqueWhite},
    {ui->imageBack, BackgroundLayerName, kTransparent, kTransparent},
    {ui->imageTop, FrontLayerName, kTransparent, kTransparent},
  }};
}

std::optional<TfrmCustomStyle::TLayer> TfrmCustomStyle::layerOf(const QObject* image) const
{
  for (const TLayer& layer : layers())
    if (layer.Image == image)
      return layer;
  return std::nullopt;
}

void TfrmCustomStyle::FormCreate()
{
  setStyleSheet(FHost.Theme);
  ui->Root1->setStyleSheet(FHost.FrameTheme);
  ui->TabControl1->SetItemIndex(0);

  EditItem = std::make_unique<TpvStyleItem>();
  for (const TLayer& layer : layers())
    EditItem->AddImage(layer.Name, false);

  TpvStyleItem* selected = FHost.StyleList.Selected();
  if (selected && selected->TagText == UserStyleTag) {
    // Layers that cannot be made keep the editor from opening, so that OK
    // never rewrites the style's file without them.
    selected->MakeChildren();
    for (const TLayer& layer : layers()) {
      if (const TpvImage* child = selected->FindImage(layer.Name)) {
        layer.Image->Bitmap.Assign(child->Bitmap);
        layer.Image->PictureChanged();
      }
    }
    copyShape(*selected, *EditItem);
    if (EditItem->Kind == 1) {
      const std::array<TSelectionPoint*, 4> corners{ui->spTopLeft, ui->spTopRight, ui->spBottomRight, ui->spBottomLeft};
      for (int i = 0; i < 4; ++i)
        corners[i]->SetPosition(kCornerScale * EditItem->Quad[2 * i] + kCornerOriginX,
                                kCornerScale * EditItem->Quad[2 * i + 1] + kCornerOriginY);
    }
  }
  takeLayers(*EditItem, *EditItem);
  compose();
}

void TfrmCustomStyle::FormDestroy()
{
  EditItem.reset();
}

void TfrmCustomStyle::takeLayers(TpvStyleItem& item, const TpvStyleItem& having) const
{
  for (const TLayer& layer : layers()) {
    if (!having.FindImage(layer.Name))
      continue;
    TpvImage* child = item.FindImage(layer.Name);
    if (!child)
      child = &item.AddImage(layer.Name, false);
    child->Bitmap.Assign(layer.Image->Bitmap);
  }
}

void TfrmCustomStyle::compose()
{
  ComposeIcon(FHost.Source, ui->resultImage->Bitmap, *EditItem);
  ui->resultImage->PictureChanged();
}

void TfrmCustomStyle::imageBackDragOver(QObject*, const TpvDragObject& Data, QPointF, bool& Accept)
{
  Accept = IsPictureFileDrag(Data.Files);
}

void TfrmCustomStyle::imageTextureDragDrop(QObject*, const TpvDragObject& Data, QPointF)
{
  RunHandler([&] { dropLayer(ui->imageTexture, Data); });
}

void TfrmCustomStyle::DropTarget1DragDrop(QObject*, const TpvDragObject& Data, QPointF)
{
  RunHandler([&] { dropLayer(ui->imageMask, Data); });
}

void TfrmCustomStyle::DropTarget2DragDrop(QObject*, const TpvDragObject& Data, QPointF)
{
  RunHandler([&] { dropLayer(ui->imageBack, Data); });
}

void TfrmCustomStyle::DropTarget3DragDrop(QObject*, const TpvDragObject& Data, QPointF)
{
  RunHandler([&] { dropLayer(ui->imageTop, Data); });
}

// The first file, whatever its size, is fitted into the layer with its
// proportions kept (its longer side becomes 256, enlarged or reduced), centred
// at whole-pixel offsets, over the layer's neutral colour. A file that does
// not decode leaves the plain neutral colour.
void TfrmCustomStyle::dropLayer(TImageView* target, const TpvDragObject& Data)
{
  if (Data.Files.isEmpty())
    return;
  const TLayer layer = *layerOf(target);
  // A large photo is decoded reduced, to no less than twice the layer: the
  // whole of it is still drawn into the rectangle its own size gives.
  TpvBitmap picture(1, 1);
  QSize size = picture.LoadFromFileReduced(Data.Files.first(), 2 * LayerSize);
  if (!size.isValid())
    size = QSize(1, 1);
  const float W = float(size.width()), H = float(size.height());
  const float ratio = std::max(W / LayerSize, H / LayerSize);
  TpvRect R{0, 0, W / ratio, H / ratio};
  RectCenter(R, TpvRect{0, 0, LayerSize, LayerSize});

  target->Bitmap.SetSize(LayerSize, LayerSize);
  target->Bitmap.Clear(layer.DropNeutral);
  target->Bitmap.Canvas().DrawBitmap(picture, TpvRect{0, 0, float(picture.Width()), float(picture.Height())}, R);
  target->PictureChanged();

  EditItem->FindImage(layer.Name)->Bitmap.Assign(target->Bitmap);
  compose();
}

void TfrmCustomStyle::spTopLeftTrack(QObject*)
{
  ui->DistortLayout->update();
}

void TfrmCustomStyle::spTopRightChange(QObject*)
{
  RunHandler([this] {
    const std::array<const TSelectionPoint*, 4> corners{ui->spTopLeft, ui->spTopRight, ui->spBottomRight,
                                                        ui->spBottomLeft};
    for (int i = 0; i < 4; ++i) {
      EditItem->Quad[2 * i] = (corners[i]->X() - kCornerOriginX) / kCornerScale;
      EditItem->Quad[2 * i + 1] = (corners[i]->Y() - kCornerOriginY) / kCornerScale;
    }
    EditItem->Kind = 1;
    compose();
  });
}

// The dashed outline through the four handles, whatever the style's kind.
// The layout lies at the top edge, so only its horizontal place is added.
void TfrmCustomStyle::Root1Paint(QObject*, QPainter& Canvas, const QRectF&)
{
  QPen stroke(kOutlineColour, 1, Qt::DashLine);
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  Canvas.setPen(stroke);
  const float X = float(ui->DistortLayout->x());
  const auto P = [X](const TSelectionPoint* h) { return QPointF(X + h->X() + 0.5f, h->Y() + 0.5f); };
  Canvas.drawLine(P(ui->spTopLeft), P(ui->spTopRight));
  Canvas.drawLine(P(ui->spTopRight), P(ui->spBottomRight));
  Canvas.drawLine(P(ui->spBottomRight), P(ui->spBottomLeft));
  Canvas.drawLine(P(ui->spTopLeft), P(ui->spBottomLeft));
}

void TfrmCustomStyle::TrashDragOver(QObject*, const TpvDragObject& Data, QPointF, bool& Accept)
{
  Accept = qobject_cast<TImageView*>(Data.Source) != nullptr;
}

void TfrmCustomStyle::TrashDragDrop(QObject*, const TpvDragObject& Data, QPointF)
{
  auto* image = qobject_cast<TImageView*>(Data.Source);
  if (!image)
    return;
  RunHandler([&] {
    const std::optional<TLayer> layer = layerOf(image);
    image->Bitmap.Clear(layer ? layer->BinNeutral : kTransparent);
    image->PictureChanged();
    takeLayers(*EditItem, *EditItem);
    compose();
  });
}

void TfrmCustomStyle::Button1Click()
{
  // A failure leaves the editor open with no modal result.
  RunHandler([this] {
    TpvStyleItem* selected = FHost.StyleList.Selected();
    if (selected && selected->TagText == UserStyleTag)
      changeUserStyle(*selected);
    else
      storeNewStyle();
    done(1);
  });
}

void TfrmCustomStyle::Button2Click()
{
  done(2);
}

void TfrmCustomStyle::keyPressEvent(QKeyEvent* event)
{
  if (event->matches(QKeySequence::Cancel))
    ui->Button2->click();
  else
    QDialog::keyPressEvent(event);
}

// The first "custom_<n>.qfsp" that is free when the finished file takes it,
// so that another copy of the program storing a style at the same moment
// gets another number. The list item is read from the bytes just written,
// marked as a user style, then selected, so that the main window's update
// shows it as one.
void TfrmCustomStyle::storeNewStyle()
{
  const TStyleFolder& folder = FHost.UserStyles;
  const auto nameFor = [](int n) { return QFile::encodeName(kUserStylePrefix + QString::number(n) + kStyleExtension); };
  const QByteArray bytes = styleFileBytes(*EditItem);
  const TNewFile file = CreateNumberedFileIn(folder.Open(true), nameFor, bytes,
                                             QDir(folder.Path()).filePath(QFile::decodeName(nameFor(1))));

  QBuffer written;
  written.setData(bytes);
  written.open(QIODevice::ReadOnly);
  TStyleListBox& list = FHost.StyleList;
  const size_t before = list.Items().size();
  ReadStyleFile(list.Items(), written, FHost.Source);
  if (list.Items().size() == before)
    return;
  MarkUserStyle(*list.Items().back(), folder, file.Name, file.Identity);
  list.Realign();
  list.SetItemIndex(int(list.Items().size()) - 1);
}

// The style's own file is rewritten first, only while its name still holds
// the file the style was read from (never through a link), and only from
// layers the style has made; only then does the item take the layers it has
// and the shape, with its 48-pixel layer copies redrawn, so that the list,
// the previews and the next start all show the same style.
void TfrmCustomStyle::changeUserStyle(TpvStyleItem& style)
{
  style.MakeChildren();
  TpvStyleItem changed;
  takeLayers(changed, style);
  copyShape(*EditItem, changed);
  style.FileIdentity = ReplaceSameFileIn(style.Folder.Open(), style.FileName, style.FileIdentity,
                                         styleFileBytes(changed), style.BindingName);

  takeLayers(style, style);
  copyShape(*EditItem, style);
  RebuildLayerCopies(style);
  FHost.StyleList.SelectedChanged();
}
