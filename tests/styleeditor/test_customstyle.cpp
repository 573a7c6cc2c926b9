// The custom style editor driven as a user would: its start, layer drops,
// corner handles and outline, the waste bin, OK and Cancel.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPropertyAnimation>
#include <QSignalSpy>

#include <array>

#include "composeicon.h"
#include "editorfixture.h"
#include "stylelibrary.h"

namespace {

// Expected pixels in the 0xRRGGBBAA form PixelAt returns. kMidGrey is what the texture layer keeps
// where a dropped picture leaves it uncovered. kOutline is the colour of the line joining the
// handles in a grabbed shot of the editor.
constexpr uint32_t kMidGrey = 0x808080FF;  // bytes R, G, B, A
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kOutline = 0x1072C5FF;
// Resource names of the layers, in the same order as layerImages, so index i of each names the
// same layer. The control imageBack holds the layer named "style", and imageTop holds "top".
const std::array<QString, 4> kLayerNames{u"texture"_qs, u"mask"_qs, u"style"_qs, u"top"_qs};

// A user style with four plain layers of the sizes given and the shape given.
void WriteUserStyle(const QString& path, uint8_t kind, std::array<float, 8> quad, QSize backSize = {256, 256})
{
  // Of the shape fields, only Kind, the eight Quad values (four corner pairs) and a nonzero Angle
  // are set here. SameShape can therefore tell a style read back from this file from a default,
  // unshaped item.
  TpvStyleItem item;
  item.Kind = kind;
  std::copy(quad.begin(), quad.end(), item.Quad);
  item.Angle = 12.5f;
  // Clear takes colours with alpha in the top byte (see wasteBin_data). That is the reverse of the
  // byte order PixelAt reports.
  const std::array<std::pair<const char*, uint32_t>, 4> layers{
    {{"texture", 0xFF406080}, {"mask", 0xFFFFFFFF}, {"style", 0xFF20A040}, {"top", 0x80FF8000}}};
  for (const auto& [name, colour] : layers) {
    TpvBitmap& bitmap = item.AddImage(QString::fromLatin1(name), false).Bitmap;
    // Only the background layer ("style") takes backSize. With 300 x 200, a test can see that the
    // layer keeps its own size through loading, editing and the waste bin instead of being scaled
    // to 256.
    const QSize size = QString::fromLatin1(name) == u"style" ? backSize : QSize(256, 256);
    bitmap.SetSize(size.width(), size.height());
    bitmap.Clear(colour);
  }
  QFile file(path);
  // QVERIFY records the failure and returns from this helper only. The calling test function goes
  // on running afterwards.
  QVERIFY(file.open(QIODevice::WriteOnly));
  QVERIFY(WriteStyleFile(file, item));
}

// Format_RGB32 gives an opaque picture, so every pixel reads back as the colour with full alpha;
// Qt::red becomes kRed. The file format comes from the extension in name.
QString SavePlain(const QTemporaryDir& dir, const QString& name, int width, int height, QColor colour)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(name);
  image.save(path);
  return path;
}

// Used with Qt resource paths such as ":/forms/editor_texture.jpg". The unique_ptr lets a caller
// dereference the result inline, as eachOpeningStartsAfresh does.
std::unique_ptr<TpvBitmap> ResourcePicture(const QString& path)
{
  auto picture = std::make_unique<TpvBitmap>();
  picture->LoadFromFile(path);
  return picture;
}

// Hidden and system entries are listed too, so a stray hidden or temporary file left by Cancel
// also changes the result. QDir sorts the names, so two listings of an unchanged folder compare
// equal.
QStringList FolderEntries(const QString& folder)
{
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

// Compares only what places the picture: Kind, the eight Quad values, the translation and Angle,
// all with exact float equality. Layers, names and tags are ignored. Comparing against
// TpvStyleItem() checks that an item is unshaped.
bool SameShape(const TpvStyleItem& a, const TpvStyleItem& b)
{
  return a.Kind == b.Kind && std::equal(std::begin(a.Quad), std::end(a.Quad), std::begin(b.Quad)) &&
         a.TranslateX == b.TranslateX && a.TranslateY == b.TranslateY && a.Angle == b.Angle;
}

}  // namespace

// Each private slot is one Qt Test case, run by QTest::qExec in declaration order. initTestCase
// runs once, init runs before every case, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestCustomStyle : public QObject {
  Q_OBJECT

private:
  // One temporary directory for the whole run, removed with this object. Every styles folder,
  // dropped picture and link target lives under it.
  QTemporaryDir FDir;
  // Numbers the subfolders stylesFolder makes (styles1, styles2, ...), so no two tests share
  // files.
  int FFolders = 0;

  // A fresh styles folder with one built-in style, the user styles named
  // (perspective, with four layers) and a default picture.
  QString stylesFolder(const QStringList& userStyles = {})
  {
    const QString folder = FDir.filePath(QStringLiteral("styles%1").arg(++FFolders));
    QDir().mkpath(folder);
    // Tests rely on this built-in style being list item 0 and the first user style being item 1.
    // Several of them select index 1 and expect UserStyleTag.
    WriteSampleStyle(folder + QStringLiteral("/a_turned.qfsp"), 2, 30);
    for (const QString& name : userStyles)
      WriteUserStyle(folder + u'/' + name, 1, {0.1f, 0.125f, 0.875f, 0.0625f, 0.9375f, 0.875f, 0.0f, 1.0f});
    // opensWithTheDefaultLayers deletes this file for its "no picture loaded yet" row, before the
    // window opens.
    SamplePicture(640, 480).save(folder + QStringLiteral("/default.jpg"));
    return folder;
  }
  // A main window over a fresh styles folder and the editor over it; the
  // editor goes first.
  struct TOpened {
    // Members are destroyed in reverse order of declaration. Declaring Window first is what frees
    // the editor before the window it was opened over.
    std::unique_ptr<TfrmMain> Window;
    std::unique_ptr<TfrmCustomStyle> Editor;
  };
  // If the window fails to open, Editor stays null. Callers check only e, which covers both
  // failures.
  TOpened open()
  {
    TOpened opened;
    opened.Window = OpenWindow(stylesFolder());
    if (opened.Window)
      opened.Editor = OpenEditor();
    return opened;
  }
  // The order here must match kLayerNames. previewShowsEditItem pairs the two by index.
  std::array<TLayerImage*, 4> layerImages(TfrmCustomStyle& e)
  {
    return {Control<TLayerImage>(e, "imageTexture"), Control<TLayerImage>(e, "imageMask"),
            Control<TLayerImage>(e, "imageBack"), Control<TLayerImage>(e, "imageTop")};
  }
  // EditItem holds what the layers show, and the preview is the main window's
  // crop square composed through it.
  bool previewShowsEditItem(TfrmMain& w, TfrmCustomStyle& e)
  {
    // Precondition: EditItem holds all four layer names, since FindImage's result is dereferenced
    // without a check. Each layer control must show exactly the bitmap of its layer.
    for (int i = 0; i < 4; ++i)
      if (!SamePixels(e.EditItem->FindImage(kLayerNames[i])->Bitmap, layerImages(e)[i]->Bitmap))
        return false;
    // The reference is composed afresh at 256 x 256. SamePixels also compares sizes, so a preview
    // of any other size fails.
    TpvBitmap composed(256, 256);
    ComposeIcon(w, composed, *e.EditItem);
    return SamePixels(Control<TImageView>(e, "resultImage")->Bitmap, composed);
  }

private slots:
  // Every test writes under FDir, so a temporary directory that could not be made stops the whole
  // run here.
  void initTestCase()
  {
    FailOnQtWarnings();
    QVERIFY(FDir.isValid());
  }

  // FailOnQtWarnings is repeated before every test function, since initTestCase runs only once.
  // dragInWindow declares the warnings it expects for the same reason.
  void init() { FailOnQtWarnings(); }

  // selected -1 leaves no style chosen. A false picture deletes default.jpg before the window
  // opens. Every row must still open with the same default layers and an unshaped item.
  void opensWithTheDefaultLayers_data()
  {
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("picture");
    QTest::newRow("built-in style") << 0 << true;
    QTest::newRow("no style") << -1 << true;
    QTest::newRow("no picture loaded yet") << 0 << false;
  }
  void opensWithTheDefaultLayers()
  {
    QFETCH(int, selected);
    QFETCH(bool, picture);
    // Each row has a user style in the folder, yet none selects it. The default layers checked
    // below therefore cannot come from that style.
    const QString folder = stylesFolder({QStringLiteral("custom_1.qfsp")});
    if (!picture)
      QVERIFY(QFile::remove(folder + QStringLiteral("/default.jpg")));
    auto w = OpenWindow(folder);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(selected);
    auto e = OpenEditor();
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), QStringLiteral("Add Custom Style"));
    QCOMPARE(e->size(), QSize(678, 470));
    // Tab 0 is the texture tab, whose page is Layout4 (see textsAndTabs); the three other pages
    // must be hidden at the start.
    QCOMPARE(Control<TTabControl>(*e, "TabControl1")->ItemIndex(), 0);
    QVERIFY(Control<QWidget>(*e, "Layout4")->isVisible());
    for (QWidget* page :
         {Control<QWidget>(*e, "Layout1"), Control<QWidget>(*e, "Layout2"), Control<QWidget>(*e, "Layout3")})
      QVERIFY(!page->isVisible());

    // Children() also makes any children set for later, so this counts the layers after they
    // exist.
    QCOMPARE(e->EditItem->Children().size(), size_t(4));
    const std::array<QString, 4> defaults{u":/forms/editor_texture.jpg"_qs, u":/forms/editor_mask.jpg"_qs,
                                          u":/forms/editor_background.png"_qs, u":/forms/editor_front.png"_qs};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(e->EditItem->Children()[i]->ResourceName, kLayerNames[i]);
      // The resource is loaded here apart from the editor. Its width pins the default pictures at
      // 256, the size the layer controls compare at.
      const auto picture = ResourcePicture(defaults[i]);
      QCOMPARE(picture->Width(), 256);
      QVERIFY(SamePixels(layerImages(*e)[i]->Bitmap, *picture));
      QVERIFY(SamePixels(e->EditItem->Children()[i]->Bitmap, *picture));
    }
    QCOMPARE(e->EditItem->Kind, uint8_t(0));
    QVERIFY(SameShape(*e->EditItem, TpvStyleItem()));

    // The preview is the crop square through the default layers, unshaped.
    QVERIFY(previewShowsEditItem(*w, *e));
  }

  void textsAndTabs()
  {
    // The structured binding keeps TOpened's member order, so e is still freed before w when the
    // test ends.
    auto [w, e] = open();
    QVERIFY(e);
    // Each tuple holds a tab, its caption, its page, the explanation label and that label's text.
    const std::array<std::tuple<TTabItem*, QString, QWidget*, QLabel*, QString>, 4> pages{{
      {Control<TTabItem>(*e, "TabItem4"), u"1. Texture"_qs, Control<QWidget>(*e, "Layout4"),
       Control<QLabel>(*e, "Label8"), u"Application of texture map to the source."_qs},
      {Control<TTabItem>(*e, "TabItem1"), u"2. Mask"_qs, Control<QWidget>(*e, "Layout1"), Control<QLabel>(*e, "Label5"),
       u"Masking the source image using \"Mask\"  image as a alpha-channel"_qs},
      {Control<TTabItem>(*e, "TabItem2"), u"3. Background"_qs, Control<QWidget>(*e, "Layout2"),
       Control<QLabel>(*e, "Label6"), u"Blending of masked image with \"Background\"  image."_qs},
      {Control<TTabItem>(*e, "TabItem3"), u"4. Front"_qs, Control<QWidget>(*e, "Layout3"),
       Control<QLabel>(*e, "Label7"), u"Blending of \"Front\" image with previous step result."_qs},
    }};
    // Each tab is clicked in turn, and exactly one page must show at a time. Pages are compared by
    // pointer through element 2 of each tuple.
    for (const auto& [tab, caption, page, label, text] : pages) {
      QTest::mouseClick(tab, Qt::LeftButton);
      QCOMPARE(tab->text(), caption);
      QCOMPARE(label->text(), text);
      QVERIFY(page->isVisible());
      QVERIFY(tab->isChecked());
      for (const auto& other : pages)
        QCOMPARE(std::get<2>(other)->isVisible(), std::get<2>(other) == page);
    }
    // Five size frames all report the default layers as 256x256. Label9, Label1 and the others are
    // control names, not texts.
    for (TSizeFrame* frame :
         {Control<TSizeFrame>(*e, "Label9"), Control<TSizeFrame>(*e, "Label1"), Control<TSizeFrame>(*e, "Label3"),
          Control<TSizeFrame>(*e, "Label4"), Control<TSizeFrame>(*e, "Label2")})
      QCOMPARE(frame->text(), QStringLiteral("256x256"));
  }

  // The editor takes the main window's theme, but not the rules meant for
  // the main window's own controls of the same names (the About box's links,
  // the tool bar's label): the explanations are all of the text colour, the
  // frame captions of the explanations' size.
  void themeRulesStayInTheirWindow()
  {
    auto [w, e] = open();
    QVERIFY(e);
    const auto colour = [](const QWidget* control) { return control->palette().color(QPalette::WindowText); };
    // The explanation labels must all take this one text colour, whatever the theme sets for main
    // window controls with the same names.
    const QColor text(0x23, 0x27, 0x2e);
    // Each explanation is checked on its own tab, after the click has made it visible.
    for (const auto& [tab, label] : {std::pair{"TabItem4", "Label8"}, std::pair{"TabItem1", "Label5"},
                                     std::pair{"TabItem2", "Label6"}, std::pair{"TabItem3", "Label7"}}) {
      QTest::mouseClick(Control<TTabItem>(*e, tab), Qt::LeftButton);
      QVERIFY(Control<QLabel>(*e, label)->isVisible());
      QCOMPARE(colour(Control<QLabel>(*e, label)), text);
    }
    for (const char* frame : {"Label9", "Label1", "Label3", "Label4", "Label2"}) {
      // The frame's caption is its child QLabel named "text". Its pixel size must match the
      // explanation's, which is 11.
      const QLabel* caption = Control<TSizeFrame>(*e, frame)->findChild<QLabel*>(u"text"_qs);
      QCOMPARE(caption->font().pixelSize(), Control<QLabel>(*e, "Label8")->font().pixelSize());
      QCOMPARE(caption->font().pixelSize(), 11);
    }
    // The About box opens from the main window. Its labels share the names Label2, Label5 and
    // Label1 with the editor's controls, and here they must keep the main window's own colours.
    QTest::mouseClick(Control<QToolButton>(*w, "btnAbout"), Qt::LeftButton);
    for (const char* link : {"Label2", "Label5"})
      QCOMPARE(colour(Control<QLabel>(*w, link)), QColor(0x1f, 0x4f, 0xb8));
    QCOMPARE(colour(Control<QLabel>(*w, "Label1")), QColor(0x4a, 0x51, 0x5b));
  }

  void opensFromAUserStyle_data()
  {
    QTest::addColumn<int>("kind");
    QTest::newRow("perspective") << 1;
    QTest::newRow("turned") << 2;
  }
  void opensFromAUserStyle()
  {
    QFETCH(int, kind);
    const QString folder = stylesFolder();
    const std::array<float, 8> quad{0.1f, 0.125f, 0.875f, 0.0625f, 0.9375f, 0.875f, 0.0f, 1.0f};
    // A 300 x 200 background lets the width check below tell the stored layer from a 256 x 256
    // default.
    WriteUserStyle(folder + QStringLiteral("/custom_1.qfsp"), uint8_t(kind), quad, QSize(300, 200));
    auto w = OpenWindow(folder);
    QVERIFY(w);
    // Index 1 is the user style, after the built-in style at index 0.
    w->listStyle()->SetItemIndex(1);
    const TpvStyleItem& style = *w->listStyle()->Selected();
    // The tag is checked before the editor opens, so a failure here points at loading rather than
    // at the editor.
    QCOMPARE(style.TagText, UserStyleTag);

    auto e = OpenEditor();
    QVERIFY(e);
    for (int i = 0; i < 4; ++i) {
      QVERIFY(SamePixels(layerImages(*e)[i]->Bitmap, style.FindImage(kLayerNames[i])->Bitmap));
      QVERIFY(SamePixels(e->EditItem->FindImage(kLayerNames[i])->Bitmap, style.FindImage(kLayerNames[i])->Bitmap));
    }
    // imageBack shows the "style" layer at its own width of 300, not scaled to 256.
    QCOMPARE(Control<TLayerImage>(*e, "imageBack")->Bitmap.Width(), 300);
    QVERIFY(SameShape(*e->EditItem, style));

    // A perspective style puts the handles on its corners, other kinds leave
    // them at their stored places; placing them runs no change.
    const std::array<TSelectionPoint*, 4> handles{
      Control<TSelectionPoint>(*e, "spTopLeft"), Control<TSelectionPoint>(*e, "spTopRight"),
      Control<TSelectionPoint>(*e, "spBottomRight"), Control<TSelectionPoint>(*e, "spBottomLeft")};
    // Default handle places in the layout's coordinates: a 256 x 256 area from (65, 93), with the
    // far corners at 65 + 255 and 93 + 254. Those offsets are the 255/256 and 254/256 fractions
    // other tests expect in Quad.
    const std::array<QPointF, 4> stored{QPointF(65, 93), QPointF(320, 93), QPointF(320, 347), QPointF(65, 347)};
    for (int i = 0; i < 4; ++i) {
      // A perspective corner maps to 256 times its fraction plus the area's offset. The top-left
      // pair (0.1, 0.125) lands at (25.6 + 65, 32 + 93) = (90.6, 125).
      const QPointF expected = kind == 1 ? QPointF(256 * quad[2 * i] + 65, 256 * quad[2 * i + 1] + 93) : stored[i];
      QCOMPARE(handles[i]->position(), expected);
    }
  }

  // A dropped picture is fitted inside 256 x 256 and centred. Rows and columns outside it keep the
  // layer's neutral colour: mid grey for the texture, transparent 0 for the other layers here.
  void layerDrops_data()
  {
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("top");        // first row of the picture
    QTest::addColumn<int>("bottom");     // last row wholly covered
    QTest::addColumn<uint32_t>("edge");  // the row below it, partly covered (0: none)
    QTest::addColumn<uint32_t>("neutral");
    // Wide pictures fit the width and centre vertically. 100 x 50 scales to 256 x 128, leaving 64
    // rows above, so rows 64 to 191 are red.
    QTest::newRow("enlarged") << "imageTexture" << QSize(100, 50) << 64 << 191 << 0u << kMidGrey;
    QTest::newRow("reduced") << "imageTexture" << QSize(512, 256) << 64 << 191 << 0u << kMidGrey;
    // 300 x 200 lies at (0, 42) with size 256 x 170.67: row 212 is two
    // thirds covered.
    QTest::newRow("fractional") << "imageMask" << QSize(300, 200) << 42 << 211 << 0xAA0000AAu << 0u;
    QTest::newRow("own size") << "imageBack" << QSize(256, 256) << 0 << 255 << 0u << 0u;
    // A 1 x 1 picture is square, so it fills the whole 256 x 256 layer.
    QTest::newRow("one pixel") << "imageTop" << QSize(1, 1) << 0 << 255 << 0u << 0u;
    // Tall pictures fit the height and centre horizontally. 128 x 256 stays 128 wide, at columns
    // 64 to 191, which layerDrops derives from the aspect.
    QTest::newRow("tall") << "imageTop" << QSize(128, 256) << 0 << 255 << 0u << 0u;
  }
  void layerDrops()
  {
    QFETCH(QString, layer);
    QFETCH(QSize, picture);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(uint32_t, edge);
    QFETCH(uint32_t, neutral);
    auto [w, e] = open();
    QVERIFY(e);
    auto* target = e->findChild<TLayerImage*>(layer);
    const QString file = SavePlain(FDir, QStringLiteral("red%1x%2.png").arg(picture.width()).arg(picture.height()),
                                   picture.width(), picture.height(), Qt::red);
    // copy() makes a deep copy, so this snapshot keeps the old pixels however the preview's bitmap
    // changes afterwards.
    const QImage previewBefore = Control<TImageView>(*e, "resultImage")->Bitmap.Image().copy();
    QVERIFY(DragFiles(target, {file}, true));

    const TpvBitmap& b = target->Bitmap;
    QCOMPARE(b.Width(), 256);
    QCOMPARE(b.Height(), 256);
    // A square picture counts as wide, so it spans every column.
    const int left = picture.width() >= picture.height() ? 0 : 64;
    const int right = picture.width() >= picture.height() ? 255 : 191;
    for (int y = 0; y < 256; ++y) {
      // Rows inside the covered span are red, the one row just below it may take the edge colour,
      // and all others keep the neutral colour.
      const uint32_t expectedRow = y >= top && y <= bottom ? kRed : (y == bottom + 1 && edge ? edge : neutral);
      // Only five columns are sampled per row: both layer edges, both bounds of the covered span
      // and the middle.
      for (int x : {0, left, 128, right, 255}) {
        const uint32_t expected = x >= left && x <= right ? expectedRow : neutral;
        // On failure the message shows the coordinates and the pixel as eight zero-padded hex
        // digits.
        QVERIFY2(PixelAt(b, x, y) == expected,
                 qPrintable(QStringLiteral("(%1,%2): %3").arg(x).arg(y).arg(PixelAt(b, x, y), 8, 16, QChar(u'0'))));
      }
    }
    QVERIFY(previewShowsEditItem(*w, *e));
    // The drop must also change the preview, not just the layer.
    QVERIFY(Control<TImageView>(*e, "resultImage")->Bitmap.Image() != previewBefore);
  }

  // A large photo is decoded reduced but lands where its own size puts it.
  void largePhotoDrop()
  {
    auto [w, e] = open();
    QVERIFY(e);
    QImage photo(3000, 1500, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const QString path = FDir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(photo.save(path, "JPEG", 95));
    QVERIFY(DragFiles(Control<TLayerImage>(*e, "imageTexture"), {path}, true));
    const TpvBitmap& b = Control<TLayerImage>(*e, "imageTexture")->Bitmap;
    // At 2:1 the photo covers rows 64 to 191, as a 100 x 50 picture does. Rows 63 and 192, just
    // outside, stay mid grey.
    for (int x : {0, 128, 255}) {
      QCOMPARE(PixelAt(b, x, 63), kMidGrey);
      QCOMPARE(PixelAt(b, x, 192), kMidGrey);
      for (int y : {64, 128, 191}) {
        const uint32_t p = PixelAt(b, x, y);
        // JPEG may shift the red by a few levels, so the colour bytes get a small tolerance. Alpha
        // must stay full.
        QVERIFY2((p >> 24) >= 250 && ((p >> 16) & 0xFF) <= 4 && ((p >> 8) & 0xFF) <= 4 && (p & 0xFF) == 255,
                 qPrintable(QString::number(p, 16)));
      }
    }
  }

  void undecodableFileGivesThePlainNeutralColour_data()
  {
    QTest::addColumn<QString>("layer");
    QTest::addColumn<uint32_t>("neutral");
    QTest::newRow("texture") << "imageTexture" << kMidGrey;
    QTest::newRow("mask") << "imageMask" << 0u;
  }
  void undecodableFileGivesThePlainNeutralColour()
  {
    QFETCH(QString, layer);
    QFETCH(uint32_t, neutral);
    auto [w, e] = open();
    QVERIFY(e);
    const QString path = FDir.filePath(QStringLiteral("broken.png"));
    QFile broken(path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    auto* target = e->findChild<TLayerImage*>(layer);
    QVERIFY(DragFiles(target, {path}, true));
    TpvBitmap plain(256, 256);
    // neutral is 0xRRGGBBAA, as PixelAt reads it. Moving the alpha byte to the top gives the form
    // Clear takes: kMidGrey 0x808080FF becomes 0xFF808080.
    plain.Clear(neutral >> 8 | neutral << 24);
    QVERIFY(SamePixels(target->Bitmap, plain));
  }

  void onlyTheFirstFileCounts()
  {
    auto [w, e] = open();
    QVERIFY(e);
    const QString red = SavePlain(FDir, QStringLiteral("first.png"), 256, 256, Qt::red);
    const QString blue = SavePlain(FDir, QStringLiteral("second.png"), 256, 256, Qt::blue);
    QVERIFY(DragFiles(Control<TLayerImage>(*e, "imageTexture"), {red, blue}, true));
    // Red at the centre shows the first file was taken and the blue second one was not.
    QCOMPARE(PixelAt(Control<TLayerImage>(*e, "imageTexture")->Bitmap, 128, 128), kRed);
  }

  void whatLayersTake_data()
  {
    // An empty name stands for a path that is never written. "<image>" drags the mask layer
    // control instead of a file.
    QTest::addColumn<QString>("file");  // "" for another layer image
    QTest::addColumn<bool>("accepted");
    QTest::newRow("capitals") << "SHOUT.PNG" << true;
    QTest::newRow("mixed case") << "photo.JpG" << true;
    QTest::newRow("no extension") << "picture" << false;
    QTest::newRow("other type") << "notes.txt" << false;
    QTest::newRow("missing file") << "" << false;
    QTest::newRow("another layer image") << "<image>" << false;
  }
  void whatLayersTake()
  {
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    auto [w, e] = open();
    QVERIFY(e);
    const QImage before = Control<TLayerImage>(*e, "imageTexture")->Bitmap.Image().copy();
    bool took = false;
    // A layer image dragged onto another layer goes through the in-program drag, not a file drop.
    if (file == u"<image>") {
      took = DragObject(Control<TLayerImage>(*e, "imageTexture"), Control<TLayerImage>(*e, "imageMask"), true);
    } else {
      QString path = FDir.filePath(QStringLiteral("missing.png"));
      if (!file.isEmpty()) {
        path = FDir.filePath(file);
        // Every name gets a valid 8 x 8 PNG, even notes.txt or picture, so a refusal comes from
        // the name alone.
        QImage(8, 8, QImage::Format_RGB32).save(path, "PNG");
      }
      took = DragFiles(Control<TLayerImage>(*e, "imageTexture"), {path}, true);
    }
    QCOMPARE(took, accepted);
    // The layer must change exactly when the drop was accepted.
    QCOMPARE(Control<TLayerImage>(*e, "imageTexture")->Bitmap.Image() == before, !accepted);
  }

  void handleRelease()
  {
    auto [w, e] = open();
    QVERIFY(e);
    // Track is expected during the drag and Change only once, at the release.
    QSignalSpy tracks(Control<TSelectionPoint>(*e, "spTopLeft"), &TSelectionPoint::Track);
    QSignalSpy changes(Control<TSelectionPoint>(*e, "spTopLeft"), &TSelectionPoint::Change);
    const QImage before = Control<TImageView>(*e, "resultImage")->Bitmap.Image().copy();
    // Moves the top-left handle by (10, 10) from its default place (65, 93).
    DragHandle(Control<TSelectionPoint>(*e, "spTopLeft"), QPoint(75, 103));
    QVERIFY(tracks.count() >= 1);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(Control<TSelectionPoint>(*e, "spTopLeft")->position(), QPointF(75, 103));
    // 10 / 256 = 0.0390625 for both top-left coordinates. The other corners keep their default
    // 255/256 and 254/256 fractions.
    const std::array<float, 8> expected{0.0390625f, 0.0390625f, 0.99609375f, 0, 0.99609375f, 0.9921875f, 0, 0.9921875f};
    QVERIFY(std::equal(expected.begin(), expected.end(), std::begin(e->EditItem->Quad)));
    // The first handle release makes the item perspective, with Angle reset to 0.
    QCOMPARE(e->EditItem->Kind, uint8_t(1));
    QCOMPARE(e->EditItem->Angle, 0.0f);
    QVERIFY(previewShowsEditItem(*w, *e));
    QVERIFY(Control<TImageView>(*e, "resultImage")->Bitmap.Image() != before);
  }

  void trackingComposesNothing()
  {
    auto [w, e] = open();
    QVERIFY(e);
    QWidget* handle = Control<TSelectionPoint>(*e, "spBottomRight");
    const QImage before = Control<TImageView>(*e, "resultImage")->Bitmap.Image().copy();
    // The press is never released: the move alone must update the handle without composing or
    // changing Kind.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, handle->rect().center());
    const QPoint to(250, 300);
    // The move is built by hand so its global position comes from the layout that holds the
    // handle, matching the local point relative to the handle's own position.
    QMouseEvent move(QEvent::MouseMove, QPointF(to - handle->pos()),
                     Control<QWidget>(*e, "DistortLayout")->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QCOMPARE(Control<TSelectionPoint>(*e, "spBottomRight")->position(), QPointF(250, 300));
    QCOMPARE(e->EditItem->Kind, uint8_t(0));
    QCOMPARE(Control<TImageView>(*e, "resultImage")->Bitmap.Image(), before);
    // The outline already runs through the handle.
    QCOMPARE(PixelAt(*grabbed(*e), 300 + 250, 300), kOutline);
  }

  // Each handle dragged far past each edge stops where it is still wholly
  // inside the window (only the top and the right edge narrow the layout's
  // bounds), and the mouse takes it again where it shows and brings it back.
  void handlesStayWithinReach_data()
  {
    QTest::addColumn<QString>("handle");
    QTest::addColumn<int>("corner");  // its pair in Quad
    QTest::addColumn<QPoint>("away");
    QTest::addColumn<int>("axis");     // 0: x, 1: y
    QTest::addColumn<float>("stop");   // where it stops on that axis
    QTest::addColumn<float>("value");  // the corner's coordinate there
    // value is (stop − offset) / 256 with the offsets 65 and 93. Left: (0 − 65) / 256 =
    // −0.25390625. Top: (5 − 93) / 256 = −0.34375. Right: (372 − 65) / 256 = 1.19921875. Bottom:
    // (417 − 93) / 256 = 1.265625.
    const std::array<std::tuple<const char*, QPoint, int, float, float>, 4> edges{{
      {"left", QPoint(-1000, 0), 0, 0, -0.25390625f},
      {"top", QPoint(0, -1000), 1, 5, -0.34375f},
      {"right", QPoint(1000, 0), 0, 372, 1.19921875f},
      {"bottom", QPoint(0, 1000), 1, 417, 1.265625f},
    }};
    const std::array<const char*, 4> handles{"spTopLeft", "spTopRight", "spBottomRight", "spBottomLeft"};
    // Four handles times four edges give sixteen rows.
    for (int corner = 0; corner < 4; ++corner)
      for (const auto& [edge, away, axis, stop, value] : edges)
        QTest::addRow("%s %s", handles[corner], edge)
          << QString::fromLatin1(handles[corner]) << corner << away << axis << stop << value;
  }
  void handlesStayWithinReach()
  {
    QFETCH(QString, handle);
    QFETCH(int, corner);
    QFETCH(QPoint, away);
    QFETCH(int, axis);
    QFETCH(float, stop);
    QFETCH(float, value);
    auto [w, e] = open();
    QVERIFY(e);
    auto* point = Control<TSelectionPoint>(*e, qPrintable(handle));
    QSignalSpy changes(point, &TSelectionPoint::Change);
    const QPointF stored = point->position();
    // The default quad, which the drag back must restore exactly.
    const float storedCorner[8] = {0, 0, 0.99609375f, 0, 0.99609375f, 0.9921875f, 0, 0.9921875f};

    // visiblePlace finds a point where the handle itself is hit, since parts of it may be covered.
    // childAt confirms that the press there reaches it.
    const QPoint from = visiblePlace(*e, *point);
    QCOMPARE(e->childAt(from), point);
    // The drag goes through the window as desktop input does, so hit testing picks the handle from
    // the window point.
    dragInWindow(*e, from, from + away);
    const QPointF expected = axis == 0 ? QPointF(stop, stored.y()) : QPointF(stored.x(), stop);
    QCOMPARE(point->position(), expected);
    // The handle's rectangle, mapped to the window, must lie wholly inside the window.
    QVERIFY(e->rect().contains(QRect(point->mapTo(e.get(), QPoint(0, 0)), point->size())));
    QCOMPARE(e->EditItem->Quad[2 * corner + axis], value);

    const QPoint again = visiblePlace(*e, *point);
    QCOMPARE(e->childAt(again), point);
    // Dragging back by the remaining offset returns the handle to its stored place.
    dragInWindow(*e, again, again + (stored - point->position()).toPoint());
    QCOMPARE(point->position(), stored);
    // One Change per release: the drag away and the drag back.
    QCOMPARE(changes.count(), 2);
    QVERIFY(std::equal(std::begin(storedCorner), std::end(storedCorner), std::begin(e->EditItem->Quad)));
  }

  void outlineJoinsTheHandles()
  {
    auto [w, e] = open();
    QVERIFY(e);
    // Unshaped: the outline still runs through the stored places. Every
    // corner begins a dash of one of the four lines.
    const auto before = grabbed(*e);
    // Unshaped, the outline still runs through the default corners, shifted 300 right in the grab.
    for (QPoint corner : {QPoint(365, 93), QPoint(620, 93), QPoint(620, 347), QPoint(365, 347)})
      QCOMPARE(PixelAt(*before, corner.x(), corner.y()), kOutline);
    // (300, 120) in the layout shows at (600, 120) in the grab, where the outline must now pass.
    // The old corner must no longer be on it.
    DragHandle(Control<TSelectionPoint>(*e, "spTopRight"), QPoint(300, 120));
    const auto after = grabbed(*e);
    QCOMPARE(PixelAt(*after, 600, 120), kOutline);
    QVERIFY(PixelAt(*after, 620, 93) != kOutline);
  }

  void wasteBin_data()
  {
    QTest::addColumn<QString>("layer");
    QTest::addColumn<uint32_t>("colour");  // $AARRGGBB
    QTest::newRow("texture") << "imageTexture" << 0xFF808080u;
    QTest::newRow("mask") << "imageMask" << 0xFFFFFFFFu;
    QTest::newRow("background") << "imageBack" << 0u;
    QTest::newRow("front") << "imageTop" << 0u;
  }
  void wasteBin()
  {
    QFETCH(QString, layer);
    QFETCH(uint32_t, colour);
    // A user style whose background is 300 x 200: the bin keeps each size.
    const QString folder = stylesFolder();
    // Kind 0 keeps the style unshaped. Only the background size differs from the other layers.
    WriteUserStyle(folder + QStringLiteral("/custom_1.qfsp"), 0, {}, QSize(300, 200));
    auto w = OpenWindow(folder);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(1);
    auto e = OpenEditor();
    QVERIFY(e);
    auto* image = e->findChild<TLayerImage*>(layer);
    const QSize size(image->Bitmap.Width(), image->Bitmap.Height());
    const QPoint rest = Control<TWasteBin>(*e, "Trash")->pos();
    // The bin's rest position, which the bobbing must return to.
    QCOMPARE(rest, QPoint(7, 391));

    // Without the drop, only the enter and move are offered, which starts the bobbing.
    QVERIFY(DragObject(Control<TWasteBin>(*e, "Trash"), image, false));
    QVERIFY(Control<TWasteBin>(*e, "Trash")->IsDragOver());  // bobbing
    // A leave must stop the bobbing and put the bin back at rest.
    QDragLeaveEvent leave;
    QApplication::sendEvent(Control<TWasteBin>(*e, "Trash"), &leave);
    QVERIFY(!Control<TWasteBin>(*e, "Trash")->IsDragOver());
    QCOMPARE(Control<TWasteBin>(*e, "Trash")->pos(), rest);

    QVERIFY(DragObject(Control<TWasteBin>(*e, "Trash"), image, true));
    QVERIFY(!Control<TWasteBin>(*e, "Trash")->IsDragOver());
    QCOMPARE(Control<TWasteBin>(*e, "Trash")->pos(), rest);
    // The dropped layer is cleared to its neutral colour at its own size. For the background that
    // is 300 x 200.
    TpvBitmap plain(size.width(), size.height());
    plain.Clear(colour);
    QVERIFY(SamePixels(image->Bitmap, plain));
    QVERIFY(previewShowsEditItem(*w, *e));
  }

  void wasteBinBobs()
  {
    auto [w, e] = open();
    QVERIFY(e);
    auto* bin = Control<TWasteBin>(*e, "Trash");
    QVERIFY(DragObject(bin, Control<TLayerImage>(*e, "imageTop"), false));
    auto* bobbing = bin->findChild<QPropertyAnimation*>();
    QVERIFY(bobbing);
    QCOMPARE(bobbing->state(), QAbstractAnimation::Running);
    // Paused, the animation's time is the test's to set: eased in and out,
    // up by 6 at half a cycle, at rest at each whole one, looping.
    bobbing->pause();
    constexpr int period = TWasteBin::Period;
    // Eased motion: a quarter period has risen only 2 of the 6, the half the full 6, and the whole
    // is back at 391. Three halves repeats the half, since the animation loops.
    const std::pair<int, int> heights[] = {
      {0, 391}, {period / 4, 389}, {period / 2, 385}, {3 * period / 4, 389}, {period, 391}, {3 * period / 2, 385}};
    for (const auto& [time, y] : heights) {
      bobbing->setCurrentTime(time);
      QCOMPARE(bin->pos(), QPoint(7, y));
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(bin, &leave);
    // A leave stops the animation rather than pausing it, and the bin returns to rest.
    QCOMPARE(bobbing->state(), QAbstractAnimation::Stopped);
    QCOMPARE(bin->pos(), QPoint(7, 391));
  }

  void wasteBinRefusesFiles()
  {
    auto [w, e] = open();
    QVERIFY(e);
    const QString file = SavePlain(FDir, QStringLiteral("bin.png"), 20, 20, Qt::red);
    // File drops are refused, and the bin does not start bobbing for them.
    QVERIFY(!DragFiles(Control<TWasteBin>(*e, "Trash"), {file}, true));
    QVERIFY(!Control<TWasteBin>(*e, "Trash")->IsDragOver());
  }

  void okStoresANewStyle_data()
  {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("moveHandle");
    QTest::addColumn<QString>("stored");
    QTest::newRow("first") << QStringList() << false << "custom_1.qfsp";
    // With custom_1 and custom_3 present, the lowest free number, 2, is used.
    QTest::newRow("gap filled") << QStringList{u"custom_1.qfsp"_qs, u"custom_3.qfsp"_qs} << true << "custom_2.qfsp";
  }
  void okStoresANewStyle()
  {
    QFETCH(QStringList, present);
    QFETCH(bool, moveHandle);
    QFETCH(QString, stored);
    const QString folder = stylesFolder(present);
    auto w = OpenWindow(folder);
    QVERIFY(w);
    const size_t count = w->listStyle()->Items().size();
    auto e = OpenEditor();
    QVERIFY(e);
    QVERIFY(DragFiles(Control<TLayerImage>(*e, "imageTexture"),
                      {SavePlain(FDir, QStringLiteral("tex.png"), 64, 64, Qt::red)}, true));
    // Moving a handle is what turns the saved style perspective. Without it the file holds an
    // unshaped item.
    if (moveHandle)
      DragHandle(Control<TSelectionPoint>(*e, "spBottomLeft"), QPoint(90, 330));
    // Button1 is OK. It stores the style and closes the editor with result 1.
    QTest::mouseClick(Control<QPushButton>(*e, "Button1"), Qt::LeftButton);
    QCOMPARE(e->result(), 1);
    QVERIFY(!e->isVisible());

    // The file holds EditItem: four layers and the shape, unshaped when no
    // handle moved.
    const QString path = folder + u'/' + stored;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    TStyleList readBack;
    TPictureSource source;
    // Reads the written file into a fresh list with a plain picture source, separate from the
    // window's own list.
    ReadStyleFile(readBack, file, source);
    QCOMPARE(readBack.size(), size_t(1));
    for (const QString& name : kLayerNames)
      QVERIFY(SamePixels(readBack[0]->FindImage(name)->Bitmap, e->EditItem->FindImage(name)->Bitmap));
    QVERIFY(SameShape(*readBack[0], *e->EditItem));
    QCOMPARE(readBack[0]->Kind, uint8_t(moveHandle ? 1 : 0));
    if (!moveHandle)
      QVERIFY(SameShape(*readBack[0], TpvStyleItem()));

    // The new style is the selected last item, marked as the user's with the
    // file written, and the buttons show it as one at once.
    TStyleListBox& list = *w->listStyle();
    // A new style is appended and selected, so its index equals the old count.
    QCOMPARE(list.Items().size(), count + 1);
    QCOMPARE(list.ItemIndex(), int(count));
    QCOMPARE(list.Selected()->TagText, UserStyleTag);
    QCOMPARE(list.Selected()->BindingName, path);
    QCOMPARE(list.Selected()->FileName, stored.toUtf8());
    QVERIFY(SameShape(*list.Selected(), *e->EditItem));
    QCOMPARE(Control<QPushButton>(*w, "btnAddStyle")->text(), QStringLiteral("Edit..."));
    QVERIFY(!Control<QPushButton>(*w, "btnDeleteStyle")->isHidden());
    // Delete acts on the file just written.
    QTest::mouseClick(Control<QPushButton>(*w, "btnDeleteStyle"), Qt::LeftButton);
    QCOMPARE(list.Items().size(), count);
    QVERIFY(!QFileInfo::exists(path));
  }

  void aLinkTakesItsNumber()
  {
    const QString folder = stylesFolder();
    const QString outside = FDir.filePath(QStringLiteral("outside.qfsp"));
    // The link points at a file that does not exist, so custom_1.qfsp is taken by a dangling link.
    // OK must neither write through it nor replace it.
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/custom_1.qfsp")));
    auto w = OpenWindow(folder);
    QVERIFY(w);
    auto e = OpenEditor();
    QVERIFY(e);
    QTest::mouseClick(Control<QPushButton>(*e, "Button1"), Qt::LeftButton);
    QVERIFY(QFileInfo(folder + QStringLiteral("/custom_2.qfsp")).isFile());
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(QFileInfo(folder + QStringLiteral("/custom_1.qfsp")).isSymLink());
  }

  void okWithoutAStylesFolderKeepsTheEditorOpen()
  {
    const QString folder = stylesFolder();
    auto w = OpenWindow(folder);
    QVERIFY(w);
    const size_t count = w->listStyle()->Items().size();
    // The folder is removed after the window has opened, so OK fails to create its file.
    QVERIFY(QDir(folder).removeRecursively());
    auto e = OpenEditor();
    QVERIFY(e);
    // OK, bound by name, fails: each time its message is shown once, after
    // the click, and the editor stays open for OK again or Cancel.
    ShownFailures shown;
    const QString message = QStringLiteral("Unable to create file \"%1/custom_1.qfsp\"").arg(folder);
    for (int i = 1; i <= 2; ++i) {
      QTest::mouseClick(Control<QPushButton>(*e, "Button1"), Qt::LeftButton);
      // The message is not shown at the click itself. Only Deliver brings it, once per click.
      QCOMPARE(shown.Messages.size(), i - 1);
      ShownFailures::Deliver();
      QCOMPARE(shown.Messages, QStringList(i, message));
      QVERIFY(e->isVisible());
      // Result 0 means the editor is still open and has not finished.
      QCOMPARE(e->result(), 0);
    }
    QCOMPARE(w->listStyle()->Items().size(), count);
    QVERIFY(!QFileInfo::exists(folder));
    // Button2 is Cancel. It closes the editor with result 2.
    QTest::mouseClick(Control<QPushButton>(*e, "Button2"), Qt::LeftButton);
    QCOMPARE(e->result(), 2);
    QVERIFY(!e->isVisible());
  }

  void okChangesTheUserStyleAndItsFile()
  {
    const QString folder = stylesFolder({QStringLiteral("custom_1.qfsp")});
    const QString path = folder + QStringLiteral("/custom_1.qfsp");
    auto w = OpenWindow(folder);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(1);
    TpvStyleItem& style = *w->listStyle()->Selected();
    auto e = OpenEditor();
    QVERIFY(e);
    QVERIFY(DragFiles(Control<TLayerImage>(*e, "imageTexture"),
                      {SavePlain(FDir, QStringLiteral("edit.png"), 80, 40, Qt::red)}, true));
    DragHandle(Control<TSelectionPoint>(*e, "spTopLeft"), QPoint(100, 60));
    QTest::mouseClick(Control<QPushButton>(*e, "Button1"), Qt::LeftButton);
    QCOMPARE(e->result(), 1);
    // Editing a user style changes it in place, with no new item and the same selection.
    QCOMPARE(w->listStyle()->Items().size(), size_t(2));
    QCOMPARE(w->listStyle()->ItemIndex(), 1);

    // A fresh start reads what the editor showed, under the same name.
    TStyleList fresh;
    // LoadStyles reads the folder afresh, as a new start of the program would.
    LoadStyles(fresh, folder);
    QCOMPARE(fresh.size(), size_t(2));
    const TpvStyleItem& reread = *fresh[1];
    QCOMPARE(reread.BindingName, path);
    QVERIFY(SameShape(reread, *e->EditItem));
    for (const QString& name : kLayerNames) {
      QVERIFY(SamePixels(reread.FindImage(name)->Bitmap, e->EditItem->FindImage(name)->Bitmap));
      // The item in the list is the same style, its small copies included.
      QVERIFY(SamePixels(style.FindImage(name)->Bitmap, reread.FindImage(name)->Bitmap));
      // Each layer also has a smaller "_style" copy, which must match the fresh read as well.
      QVERIFY(SamePixels(style.FindImage(name + QStringLiteral("_style"))->Bitmap,
                         reread.FindImage(name + QStringLiteral("_style"))->Bitmap));
    }
    QVERIFY(SameShape(style, reread));
    QCOMPARE(style.TagText, UserStyleTag);
    QCOMPARE(style.BindingName, path);
    // Its thumbnail shows the new layers under the new shape.
    TpvBitmap thumbnail(48, 48);
    // The thumbnail is composed at 48 x 48 and must equal the style's "result" image.
    ComposeIcon(*w, thumbnail, style);
    QVERIFY(SamePixels(style.FindImage(u"result")->Bitmap, thumbnail));
  }

  void unwritableUserStyleKeepsTheEditorOpen()
  {
    const QString folder = stylesFolder({QStringLiteral("custom_1.qfsp")});
    const QString path = folder + QStringLiteral("/custom_1.qfsp");
    auto w = OpenWindow(folder);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(1);
    const TpvStyleItem& style = *w->listStyle()->Selected();
    const QImage textureBefore = style.FindImage(u"texture")->Bitmap.Image().copy();
    const uint8_t kindBefore = style.Kind;
    QVERIFY(QFile::remove(path));
    // A folder under the file's name makes writing fail.
    QVERIFY(QDir().mkdir(path));  // something that is not a file takes its name
    auto e = OpenEditor();
    QVERIFY(e);
    QVERIFY(DragFiles(Control<TLayerImage>(*e, "imageTexture"),
                      {SavePlain(FDir, QStringLiteral("lost.png"), 32, 32, Qt::red)}, true));
    DragHandle(Control<TSelectionPoint>(*e, "spTopLeft"), QPoint(70, 100));
    ShownFailures shown;
    QTest::mouseClick(Control<QPushButton>(*e, "Button1"), Qt::LeftButton);
    ShownFailures::Deliver();
    QCOMPARE(shown.Messages, QStringList{QStringLiteral("Unable to create file \"%1\"").arg(path)});
    QVERIFY(e->isVisible());
    // A failed write must leave the listed style's layers and shape as they were.
    QCOMPARE(style.FindImage(u"texture")->Bitmap.Image(), textureBefore);
    QCOMPARE(style.Kind, kindBefore);
    QVERIFY(QFileInfo(path).isDir());
  }

  void cancelChangesNothing_data()
  {
    QTest::addColumn<int>("selected");
    QTest::newRow("new style") << 0;
    QTest::newRow("user style") << 1;
  }
  void cancelChangesNothing()
  {
    QFETCH(int, selected);
    const QString folder = stylesFolder({QStringLiteral("custom_1.qfsp")});
    const QStringList entries = FolderEntries(folder);
    // A snapshot of the file's bytes, or an empty array if it cannot be read.
    const QByteArray bytes = [&] {
      QFile file(folder + QStringLiteral("/custom_1.qfsp"));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    auto w = OpenWindow(folder);
    QVERIFY(w);
    w->listStyle()->SetItemIndex(selected);
    const TpvStyleItem& style = *w->listStyle()->Selected();
    // Read only when the selected style has a texture layer. A null image skips the final check.
    const QImage textureBefore =
      style.FindImage(u"texture") ? style.FindImage(u"texture")->Bitmap.Image().copy() : QImage();
    auto e = OpenEditor();
    QVERIFY(e);
    QVERIFY(DragFiles(Control<TLayerImage>(*e, "imageTexture"),
                      {SavePlain(FDir, QStringLiteral("gone.png"), 32, 32, Qt::red)}, true));
    // A layer is cleared, a file dropped and two handles moved, so Cancel has each kind of change
    // to discard.
    QVERIFY(DragObject(Control<TWasteBin>(*e, "Trash"), Control<TLayerImage>(*e, "imageMask"), true));
    DragHandle(Control<TSelectionPoint>(*e, "spTopLeft"), QPoint(70, 100));
    DragHandle(Control<TSelectionPoint>(*e, "spBottomRight"), QPoint(300, 300));
    QTest::mouseClick(Control<QPushButton>(*e, "Button2"), Qt::LeftButton);
    QCOMPARE(e->result(), 2);
    QCOMPARE(w->listStyle()->Items().size(), size_t(2));
    QCOMPARE(w->listStyle()->ItemIndex(), selected);
    // Cancel must leave the folder's entries and the file's bytes exactly as they were.
    QCOMPARE(FolderEntries(folder), entries);
    QFile file(folder + QStringLiteral("/custom_1.qfsp"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    if (!textureBefore.isNull())
      QCOMPARE(style.FindImage(u"texture")->Bitmap.Image(), textureBefore);
  }

  void eachOpeningStartsAfresh()
  {
    auto [w, e] = open();
    QVERIFY(e);
    QVERIFY(DragFiles(Control<TLayerImage>(*e, "imageTexture"),
                      {SavePlain(FDir, QStringLiteral("once.png"), 32, 32, Qt::red)}, true));
    DragHandle(Control<TSelectionPoint>(*e, "spTopLeft"), QPoint(70, 100));
    // Destroying the editor discards its EditItem. The next one must start from the default layers
    // and shape.
    e.reset();
    e = OpenEditor();
    QVERIFY(e);
    QVERIFY(SamePixels(e->EditItem->FindImage(u"texture")->Bitmap, *ResourcePicture(u":/forms/editor_texture.jpg"_qs)));
    QCOMPARE(e->EditItem->Kind, uint8_t(0));
    // The handle is back at its default place (65, 93).
    QCOMPARE(Control<TSelectionPoint>(*e, "spTopLeft")->position(), QPointF(65, 93));
  }

private:
  // The middle of what shows of a control, in the window's coordinates.
  static QPoint visiblePlace(QWidget& window, QWidget& control)
  {
    // The centre of the visible part's bounding box, in the control's own coordinates, mapped to
    // the window.
    return control.mapTo(&window, control.visibleRegion().boundingRect().center());
  }
  // A drag with the mouse as the desktop delivers it to the window: press at
  // from, a move to to, release there (window coordinates).
  static void dragInWindow(QWidget& window, QPoint from, QPoint to)
  {
    QWindow* handle = window.windowHandle();
    // Only points past the right or bottom edge are expected to raise the "outside target window"
    // warning, twice per drag, for the move and the release. Declaring both keeps the warning rule
    // from failing the test.
    if (to.x() >= window.width() || to.y() >= window.height())
      for (int i = 0; i < 2; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("occurs outside target window")));
    // Events go to the QWindow, not to a widget, so the window routes them to whatever control
    // lies under each point.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(handle, to);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
  }
  static std::unique_ptr<TpvBitmap> grabbed(TfrmCustomStyle& e)
  {
    auto shot = std::make_unique<TpvBitmap>();
    // A grab paints Root1 and its children, outline included, into an image for PixelAt.
    shot->SetImage(Control<TSceneBackground>(e, "Root1")->grab().toImage());
    return shot;
  }
};

int main(int argc, char* argv[])
{
  // The test runs under the program's own TApplication type rather than a plain QApplication.
  // qExec takes the command line to pick tests and rows.
  TApplication application(argc, argv);
  TestCustomStyle test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_customstyle.moc"
