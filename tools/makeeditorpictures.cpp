// Draws the default pictures of the custom style editor into forms/.
//
//   makeeditorpictures <forms folder>
//       writes the four default layers (a postage stamp), the empty preview,
//       the checkerboard tile and the waste bin
//   makeeditorpictures --preview <forms folder> <picture> <out.png>
//       composes the four default layers, unshaped as the editor starts, on
//       the middle square of <picture>
//
// Everything is drawn from code with fixed random starting values and written
// without metadata, so a run reproduces the committed files byte for byte.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "composeicon.h"
#include "compositionsource.h"
#include "replacefile.h"
#include "tpvbitmap.h"
#include "tpvstyleitem.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A texture's neutral grey: no lightness shift.
constexpr int kNeutral = 128;

// The stamp, turned by kStampAngle degrees (clockwise on screen) about its
// centre; the picture's sheet lies inside its perforated border.
constexpr double kStampAngle = -3.5;
const QPointF kStampCentre(128, 123);
const QSizeF kStampSize(194, 216);
const QSizeF kSheetSize(154, 176);
// Perforation: half-round bites of this radius, about this far apart.
constexpr double kHoleRadius = 5.2;
constexpr double kHolePitch = 14;
// The relief along the sheet's top and left edges: how wide and how dark.
constexpr double kReliefWidth = 9;
constexpr double kReliefDepth = 52;

QTransform stampFrame()
{
  QTransform t;
  t.translate(kStampCentre.x(), kStampCentre.y());
  t.rotate(kStampAngle);
  return t;
}

// A path drawn about the origin, moved onto the stamp and turned with it.
QPainterPath onStamp(const QPainterPath& centred)
{
  return stampFrame().map(centred);
}

QPainterPath centredRect(QSizeF size)
{
  QPainterPath path;
  path.addRect(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()));
  return path;
}

// The stamp's outline: its rectangle with half-round bites along every edge,
// a quarter bite at each corner.
QPainterPath perforatedStamp()
{
  QPainterPath holes;
  const double w = kStampSize.width(), h = kStampSize.height();
  const auto edge = [&](QPointF from, QPointF to, double length) {
    const int steps = int(std::lround(length / kHolePitch));
    for (int i = 0; i <= steps; ++i)
      holes.addEllipse(from + (to - from) * (double(i) / steps), kHoleRadius, kHoleRadius);
  };
  const QPointF tl(-w / 2, -h / 2), tr(w / 2, -h / 2), br(w / 2, h / 2), bl(-w / 2, h / 2);
  edge(tl, tr, w);
  edge(bl, br, w);
  edge(tl, bl, h);
  edge(tr, br, h);
  return onStamp(centredRect(kStampSize).subtracted(holes));
}

QPainterPath sheet()
{
  return onStamp(centredRect(kSheetSize));
}

QImage blankLayer()
{
  QImage image(LayerSize, LayerSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A soft copy: the picture reduced by factor with averaging and enlarged
// back smoothly, which spreads every edge over about factor pixels.
QImage softened(const QImage& image, int factor)
{
  const QSize small = image.size() / factor;
  return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
    .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A grey picture, one value a pixel.
template <class Value>
QImage greyPicture(Value value)
{
  QImage image(LayerSize, LayerSize, QImage::Format_Grayscale8);
  for (int y = 0; y < LayerSize; ++y) {
    uint8_t* row = image.scanLine(y);
    for (int x = 0; x < LayerSize; ++x)
      row[x] = uint8_t(std::clamp(int(std::lround(value(x + 0.5, y + 0.5))), 0, 255));
  }
  return image;
}

// Mid grey, darkened inside the sheet along its top and left edges so that
// the picture looks pressed into the stamp. Pixel (0, 0), the reference of the
// lightness shift, stays exactly neutral.
QImage reliefTexture()
{
  const QTransform toSheet = QTransform()
                               .translate(kSheetSize.width() / 2, kSheetSize.height() / 2)
                               .rotate(-kStampAngle)
                               .translate(-kStampCentre.x(), -kStampCentre.y());
  return greyPicture([&](double x, double y) {
    const QPointF p = toSheet.map(QPointF(x, y));
    const double u = p.x(), v = p.y();
    // How much of the pixel lies inside the sheet, across each edge.
    const auto inside = [](double d) { return std::clamp(d + 0.5, 0.0, 1.0); };
    const double cover = inside(u) * inside(v) * inside(kSheetSize.width() - u) * inside(kSheetSize.height() - v);
    const auto shade = [](double d) {
      const double f = 1 - std::clamp(d / kReliefWidth, 0.0, 1.0);
      return f * f;
    };
    return kNeutral - kReliefDepth * cover * std::max(shade(u), shade(v));
  });
}

QImage sheetMask()
{
  QImage image(LayerSize, LayerSize, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(sheet(), Qt::white);
  p.end();
  return image.convertToFormat(QImage::Format_Grayscale8);
}

// White paper fading to light grey, a soft shadow, a printed frame line round
// the sheet.
QImage stamp()
{
  const QPainterPath outline = perforatedStamp();
  QImage shadow = blankLayer();
  {
    QPainter p(&shadow);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(2, 5);
    p.fillPath(outline, QColor(0, 0, 0, 120));
  }
  QImage image = softened(shadow, 4);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient paper(stampFrame().map(QPointF(-kStampSize.width() / 2, -kStampSize.height() / 2)),
                        stampFrame().map(QPointF(kStampSize.width() / 2, kStampSize.height() / 2)));
  paper.setStops({{0, QColor(255, 255, 255)}, {0.55, QColor(246, 246, 244)}, {1, QColor(222, 222, 219)}});
  p.fillPath(outline, paper);
  p.setPen(QPen(QColor(0, 0, 0, 45), 1));
  p.drawPath(outline);
  const double gap = 5;
  p.setPen(QPen(QColor(120, 120, 118, 170), 1.2));
  p.drawPath(onStamp(centredRect(kSheetSize + QSizeF(2 * gap, 2 * gap))));
  return image;
}

// A wavy line from x0 to x1 at height y, in the postmark's own coordinates.
QPainterPath wave(double x0, double x1, double y, double amplitude, double period)
{
  QPainterPath path;
  path.moveTo(x0, y + amplitude * std::sin(x0 * 2 * kPi / period));
  for (double x = x0 + 1; x <= x1; x += 1)
    path.lineTo(x, y + amplitude * std::sin(x * 2 * kPi / period));
  return path;
}

// A round postmark in grey ink, lower left: two rings with a ring of dots
// between them, wavy lines inside and running off to the right. The ink is
// uneven, as from a rubber stamp.
QImage postmark()
{
  const QPointF centre(70, 186);
  const double outer = 40, inner = 27;
  QPainterPath ink;
  QPainterPathStroker thick, thin;
  thick.setWidth(3.2);
  thin.setWidth(2.2);
  thin.setCapStyle(Qt::RoundCap);
  QPainterPath ring;
  ring.addEllipse(QPointF(0, 0), outer, outer);
  ink.addPath(thick.createStroke(ring));
  ring.clear();
  ring.addEllipse(QPointF(0, 0), inner, inner);
  ink.addPath(thin.createStroke(ring));
  const int dots = 28;
  for (int i = 0; i < dots; ++i) {
    const double a = 2 * kPi * i / dots;
    ink.addEllipse(QPointF((outer + inner) / 2 * std::cos(a), (outer + inner) / 2 * std::sin(a)), 1.7, 1.7);
  }
  for (int i = -1; i <= 1; ++i) {
    const double y = i * 10;
    const double half = std::sqrt(inner * inner - y * y) - 6;
    ink.addPath(thin.createStroke(wave(-half, half, y, 2.2, 16)));
  }
  for (int i = 0; i < 5; ++i) {
    const double y = (i - 2) * 9;
    const double from = std::sqrt(outer * outer - y * y) + 6;
    ink.addPath(thin.createStroke(wave(from, from + 92, y, 3, 22)));
  }
  ink.setFillRule(Qt::WindingFill);

  QImage image = blankLayer();
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    p.rotate(-14);
    p.fillPath(ink.simplified(), QColor(52, 52, 56));
  }
  // Uneven ink: a smooth random field thins the colour in patches and specks.
  std::mt19937 random(1840);
  std::uniform_real_distribution<double> patch(0.55, 1.0), speck(0, 1);
  QImage field(32, 32, QImage::Format_Grayscale8);
  for (int y = 0; y < field.height(); ++y)
    for (int x = 0; x < field.width(); ++x)
      field.scanLine(y)[x] = uint8_t(255 * patch(random));
  field = field.scaled(LayerSize, LayerSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage out(LayerSize, LayerSize, QImage::Format_ARGB32);
  for (int y = 0; y < LayerSize; ++y)
    for (int x = 0; x < LayerSize; ++x) {
      const QRgb c = image.pixel(x, y);
      const double keep = field.scanLine(y)[x] / 255.0 * (speck(random) < 0.06 ? 0.45 : 1.0);
      const int alpha = int(std::lround(qAlpha(c) * 0.82 * keep));
      out.setPixel(x, y, alpha == 0 ? 0u : qRgba(52, 52, 56, alpha));
    }
  return out;
}

// Light grey and white squares; 36 x 30 of them, an even count each way, so
// the tile repeats seamlessly. Squares of 8 fill whole JPEG blocks, which
// keeps their edges crisp.
QImage checkerboard()
{
  constexpr int square = 8;
  QImage image(288, 240, QImage::Format_Grayscale8);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.scanLine(y)[x] = ((x / square + y / square) % 2) ? 255 : 222;
  return image;
}

// One arrow of the recycling sign: a band of the given width along path from
// a to b (fractions of its length), ending in a head at b. The band's edges
// are the centre line moved out to either side.
QPainterPath arrowAlong(const QPainterPath& path, double a, double b, double width)
{
  const double headEnd = b - width * 1.5 / path.length();
  const int steps = 48;
  QPolygonF left, right;
  QPointF along;
  for (int i = 0; i <= steps; ++i) {
    const double at = a + (headEnd - a) * i / steps;
    const double angle = path.angleAtPercent(at) * kPi / 180;
    along = QPointF(std::cos(angle), -std::sin(angle));
    const QPointF across(-along.y(), along.x()), p = path.pointAtPercent(at);
    left << p + across * width / 2;
    right.prepend(p - across * width / 2);
  }
  const QPointF base = path.pointAtPercent(headEnd), tip = path.pointAtPercent(b) + along * width * 0.35;
  const QPointF across(-along.y(), along.x());
  QPainterPath arrow;
  arrow.addPolygon(left + QPolygonF({base + across * width * 1.1, tip, base - across * width * 1.1}) + right);
  arrow.closeSubpath();
  return arrow;
}

// Three arrows chasing each other round a triangle with rounded corners.
QPainterPath recyclingSign(QPointF centre, double radius, double width)
{
  QPointF corners[3];
  for (int i = 0; i < 3; ++i) {
    const double a = (-90 + 120 * i) * kPi / 180;
    corners[i] = centre + QPointF(radius * std::cos(a), radius * std::sin(a));
  }
  // Start halfway along the side from the last corner to the first.
  QPainterPath triangle;
  const double round = 0.38;
  triangle.moveTo((corners[2] + corners[0]) / 2);
  for (int i = 0; i < 3; ++i) {
    const QPointF c = corners[i], prev = corners[(i + 2) % 3], next = corners[(i + 1) % 3];
    triangle.lineTo(c + (prev - c) * round);
    triangle.quadTo(c, c + (next - c) * round);
  }
  triangle.lineTo((corners[2] + corners[0]) / 2);
  QPainterPath sign;
  sign.setFillRule(Qt::WindingFill);
  const double gap = 0.03;
  for (int i = 0; i < 3; ++i)
    sign.addPath(arrowAlong(triangle, i / 3.0 + gap, (i + 1) / 3.0 - gap, width));
  return sign;
}

// A glass waste bin, slightly tapered, with a green recycling sign.
QImage wasteBin()
{
  const double top = 44, bottom = 232, topHalf = 84, bottomHalf = 64, rimDepth = 17, footDepth = 12;
  const double cx = 128;
  QPainterPath body;
  body.moveTo(cx - topHalf, top);
  body.lineTo(cx - bottomHalf, bottom);
  body.arcTo(QRectF(cx - bottomHalf, bottom - footDepth, 2 * bottomHalf, 2 * footDepth), 180, 180);
  body.lineTo(cx + topHalf, top);
  body.arcTo(QRectF(cx - topHalf, top - rimDepth, 2 * topHalf, 2 * rimDepth), 0, -180);
  body.closeSubpath();
  QPainterPath rim;
  rim.addEllipse(QRectF(cx - topHalf, top - rimDepth, 2 * topHalf, 2 * rimDepth));

  QImage shadow = blankLayer();
  {
    QPainter p(&shadow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(QPointF(cx + 4, bottom + 6), bottomHalf + 16, footDepth + 5);
  }
  QImage image = softened(shadow, 4);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  // The glass: pale blue, clearer in the middle, denser at the sides.
  QLinearGradient glass(cx - topHalf, 0, cx + topHalf, 0);
  glass.setStops({{0, QColor(150, 196, 222, 215)},
                  {0.22, QColor(206, 232, 246, 150)},
                  {0.6, QColor(220, 240, 250, 120)},
                  {1, QColor(126, 172, 204, 225)}});
  p.fillPath(body, glass);
  // The inside of the rim: the far wall seen through the opening.
  QLinearGradient opening(0, top - rimDepth, 0, top + rimDepth);
  opening.setStops({{0, QColor(96, 140, 172, 220)}, {1, QColor(176, 214, 236, 200)}});
  p.fillPath(rim, opening);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(232, 246, 255, 235), 4));
  p.drawEllipse(QRectF(cx - topHalf + 2, top - rimDepth + 2, 2 * topHalf - 4, 2 * rimDepth - 4));
  // Highlights running down the glass.
  p.setPen(Qt::NoPen);
  const auto streak = [&](double x0, double width, int alpha) {
    const double slope = (topHalf - bottomHalf) / (bottom - top);
    const double t0 = top + rimDepth * 0.9, t1 = bottom - 6;
    const auto at = [&](double y, double x) { return cx + (x - cx) * (1 - slope * (y - top) / topHalf); };
    QPainterPath band;
    band.addPolygon(QPolygonF({QPointF(at(t0, x0), t0), QPointF(at(t0, x0 + width), t0),
                               QPointF(at(t1, x0 + width), t1), QPointF(at(t1, x0), t1)}));
    band.closeSubpath();
    QLinearGradient fade(0, t0, 0, t1);
    fade.setStops({{0, QColor(255, 255, 255, alpha)}, {1, QColor(255, 255, 255, alpha / 4)}});
    p.fillPath(band, fade);
  };
  streak(cx - topHalf + 14, 14, 200);
  streak(cx - topHalf + 34, 5, 150);
  streak(cx + topHalf - 24, 7, 110);

  QPainterPath sign = recyclingSign(QPointF(cx, 146), 54, 13);
  p.fillPath(sign.translated(1.5, 2), QColor(0, 60, 30, 70));
  QLinearGradient green(0, 96, 0, 196);
  green.setStops({{0, QColor(72, 190, 96)}, {1, QColor(26, 132, 62)}});
  p.fillPath(sign, green);
  p.setPen(QPen(QColor(14, 92, 42), 1.2));
  p.drawPath(sign);

  // The outline of the glass and its rim.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(58, 96, 128, 230), 3));
  p.drawPath(body);
  p.drawEllipse(QRectF(cx - topHalf, top - rimDepth, 2 * topHalf, 2 * rimDepth));
  return image;
}

// A drawing in premultiplied pixels with straight alpha, divided as the
// program's own PNG writer divides: written by it and read back. Qt's
// conversion rounds colours exactly halfway between two bytes by the
// processor's reciprocal estimate, which differs between processors.
QImage straightAlpha(const QImage& drawing)
{
  TpvBitmap bitmap;
  bitmap.SetImage(drawing);
  QBuffer png;
  png.open(QIODevice::WriteOnly);
  if (!bitmap.SaveToStream(png, "png"))
    return {};
  return QImage::fromData(png.data(), "png");
}

// A PNG with only the chunks that carry the picture: Qt's writer always adds
// the resolution, which would be metadata.
QByteArray pictureChunksOnly(const QByteArray& png)
{
  static const QByteArrayList kept = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
  constexpr int signature = 8, lengthAndType = 8, crc = 4;
  QByteArray out = png.left(signature);
  for (qsizetype at = signature; at + lengthAndType <= png.size();) {
    const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
    const qsizetype chunk = lengthAndType + qsizetype(qFromBigEndian<quint32>(p)) + crc;
    if (kept.contains(png.mid(at + 4, 4)))
      out += png.mid(at, chunk);
    at += chunk;
  }
  return out;
}

// Encodes image as format ("png", "jpg") without metadata and replaces file
// name in folder with it.
bool writePicture(const QImage& image, const QString& folder, const QString& name, const char* format)
{
  const bool png = qstrcmp(format, "png") == 0;
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  QImageWriter writer(&bytes, format);
  // PNG: the strongest compression; JPEG: the finest quantisation, so that
  // the flat grey and black stay exact next to the edges.
  writer.setQuality(png ? 0 : 100);
  writer.setOptimizedWrite(true);
  if (!writer.write(image) ||
      !TryReplaceFile(QDir(folder).filePath(name), png ? pictureChunksOnly(bytes.data()) : bytes.data())) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    return false;
  }
  return true;
}

int makeAll(const QString& folder)
{
  QImage result(1, 1, QImage::Format_ARGB32);
  result.fill(Qt::transparent);
  const struct {
    const char* name;
    QImage image;
    const char* format;
  } pictures[] = {
    {"editor_texture.jpg", reliefTexture(), "jpg"},
    {"editor_mask.jpg", sheetMask(), "jpg"},
    {"editor_background.png", straightAlpha(stamp()), "png"},
    {"editor_front.png", postmark(), "png"},
    {"editor_result.png", result, "png"},
    {"checkerboard.jpg", checkerboard(), "jpg"},
    {"wastebin.png", straightAlpha(wasteBin()), "png"},
  };
  for (const auto& picture : pictures)
    if (!writePicture(picture.image, folder, QString::fromLatin1(picture.name), picture.format))
      return 1;
  return 0;
}

// The editor's first preview: the default layers on an unshaped crop of the
// middle square of picture.
int preview(const QString& folder, const QString& picture, const QString& out)
{
  TPictureSource source;
  if (!source.Picture.LoadFromFile(picture)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(picture));
    return 1;
  }
  source.DisplayWidth = float(source.Picture.Width());
  const float edge = float(std::min(source.Picture.Width(), source.Picture.Height()));
  const float left = (source.Picture.Width() - edge) / 2;
  source.Selection = {left, 0, left + edge, edge};
  TpvStyleItem item;
  const std::pair<const QString&, const char*> layers[] = {{TextureLayerName, "editor_texture.jpg"},
                                                           {MaskLayerName, "editor_mask.jpg"},
                                                           {BackgroundLayerName, "editor_background.png"},
                                                           {FrontLayerName, "editor_front.png"}};
  for (const auto& [name, file] : layers)
    if (!item.AddImage(name, false).Bitmap.LoadFromFile(QDir(folder).filePath(file))) {
      std::fprintf(stderr, "cannot read %s\n", file);
      return 1;
    }
  TpvBitmap icon(IconSize, IconSize);
  ComposeIcon(source, icon, item);
  return icon.SaveToFile(out) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 2)
    return makeAll(args[1]);
  if (args.size() == 5 && args[1] == "--preview")
    return preview(args[2], args[3], args[4]);
  std::fprintf(stderr,
               "usage: makeeditorpictures <forms folder>\n"
               "       makeeditorpictures --preview <forms folder> <picture> <out.png>\n");
  return 2;
}
