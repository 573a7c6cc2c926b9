// Draws the built-in styles and the default picture of styles/.
//
//   makestyles <styles folder>                  writes every *.qfsp and default.jpg
//   makestyles --preview <styles folder> <out>  composes each style of the folder
//                                               on default.jpg into <out>/<name>.png
//
// Everything is drawn from code with fixed random starting values, so a run reproduces
// the committed files.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "composeicon.h"
#include "compositionsource.h"
#include "replacefile.h"
#include "stylefile.h"
#include "tpvstyleitem.h"

namespace {

// Pi to double precision, for turning degrees into radians and for the sine periods of the canvas
// weave.
constexpr double kPi = 3.14159265358979323846;
// A texture's neutral grey: no lightness shift at either size.
constexpr int kNeutral = 128;

// The gradient with its colour stops, lowest position first.
template <class Gradient>
Gradient withStops(Gradient gradient, const QGradientStops& stops)
{
  // Takes the gradient by value and returns the changed copy, so that a gradient with all its
  // stops can be built as one const expression at each use.
  gradient.setStops(stops);
  return gradient;
}

// Every layer of a style starts as this transparent LayerSize square, so all shape coordinates in
// this file are pixels of that square.
QImage blankLayer()
{
  QImage image(LayerSize, LayerSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Blurs every channel with three box passes of the given radius each way.
QImage blurred(const QImage& source, int radius)
{
  // Converting to premultiplied first means colour is averaged weighted by alpha, so the colour of
  // fully transparent pixels cannot bleed into a shadow's edge. Each pass averages 2 * radius + 1
  // neighbours, e.g. 11 for radius 5. Three box passes each way approach a Gaussian. The pixel
  // access below assumes 4 bytes a pixel, which this format guarantees.
  QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width(), h = image.height();
  std::vector<int> line;
  const auto pass = [&](bool horizontal) {
    const int count = horizontal ? w : h, lines = horizontal ? h : w;
    // One line is copied out before it is written back, because averaging in place would feed
    // already blurred values into the later sums of the same line.
    line.resize(size_t(count) * 4);
    for (int l = 0; l < lines; ++l) {
      const auto pixel = [&](int i) -> uint8_t* {
        // Horizontal passes walk along row l; vertical passes walk down column l by taking byte 4
        // * l of each row i.
        return horizontal ? image.scanLine(l) + 4 * i : image.scanLine(i) + 4 * l;
      };
      for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
          line[size_t(i) * 4 + c] = pixel(i)[c];
      for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) {
          int sum = 0;
          for (int k = -radius; k <= radius; ++k)
            sum += line[size_t(std::clamp(i + k, 0, count - 1)) * 4 + c];
          // Integer division truncates, so each pass can lose up to one step of brightness or
          // alpha.
          pixel(i)[c] = uint8_t(sum / (2 * radius + 1));
        }
    }
  };
  for (int i = 0; i < 3; ++i) {
    pass(true);
    pass(false);
  }
  return image;
}

// A soft shadow of a path, offset downward.
void drawShadow(QImage& layer, const QPainterPath& shape, QPointF offset, int radius, int alpha)
{
  // The shape is filled in flat black at the given alpha, blurred, and then drawn over the layer.
  // Callers draw their own object on the layer afterwards, so the shadow lies underneath it. The
  // inner block ends the first painter before the image is read by blurred.
  QImage shadow = blankLayer();
  {
    QPainter p(&shadow);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(offset);
    p.fillPath(shape, QColor(0, 0, 0, alpha));
  }
  QPainter p(&layer);
  p.drawImage(0, 0, blurred(shadow, radius));
}

// A grey texture from a value per pixel (128 = no shift), with the reference
// pixel (0, 0) held at the neutral grey so that both sizes agree.
QImage texture(const std::function<double(double x, double y)>& value)
{
  // The value is sampled at pixel centres (x + 0.5, y + 0.5), rounded and clamped to 0..255, and
  // written as an opaque grey.
  QImage image(LayerSize, LayerSize, QImage::Format_ARGB32);
  for (int y = 0; y < LayerSize; ++y)
    for (int x = 0; x < LayerSize; ++x) {
      const int v = std::clamp(int(std::lround(value(x + 0.5, y + 0.5))), 0, 255);
      image.setPixel(x, y, qRgb(v, v, v));
    }
  // Overwrites whatever the value gave at (0, 0): in glossyTile that pixel would be about 142, and
  // here it becomes 128.
  image.setPixel(0, 0, qRgb(kNeutral, kNeutral, kNeutral));
  return image;
}

// An opacity mask: white (opaque) inside the path, black outside.
QImage mask(const QPainterPath& shape)
{
  // Antialiasing leaves grey pixels along the edge, which give a partial opacity there.
  QImage image(LayerSize, LayerSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(shape, Qt::white);
  return image;
}

QPainterPath roundedSquare(double inset, double radius)
{
  QPainterPath path;
  // The square is inset by the same amount from every side, e.g. roundedSquare(22, 46) runs from
  // 22 to LayerSize - 22 with corners of radius 46.
  path.addRoundedRect(QRectF(inset, inset, LayerSize - 2 * inset, LayerSize - 2 * inset), radius, radius);
  return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
  QPainterPath path;
  path.addPolygon(QPolygonF(points));
  // Closing the subpath makes the last corner join the first, so fills and outlines are complete.
  path.closeSubpath();
  return path;
}

// A rectangle of the given size centred on centre and turned by degrees.
QPainterPath turnedRect(QPointF centre, QSizeF size, double degrees, double radius = 0)
{
  QPainterPath rect;
  // The rectangle is built about the origin so that the rotation turns it about its own centre
  // before the translation moves it into place. With Qt's downward y, positive degrees turn
  // clockwise on screen.
  rect.addRoundedRect(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), radius, radius);
  QTransform t;
  t.translate(centre.x(), centre.y());
  t.rotate(degrees);
  return t.map(rect);
}

struct Style {
  // One style in drawable form; writeStyle copies these fields into a TpvStyleItem. Kind stays 0
  // unless turnAbout or setQuad sets it. Quad holds four corners as x, y pairs in fractions of
  // LayerSize. Any image left null is not written.
  QString FileName;
  uint8_t Kind = 0;
  float Quad[8] = {};
  float TranslateX = 0, TranslateY = 0, Angle = 0;
  QImage Texture, Mask, Background, Front;
};

// Kind 2 turns the picture about the icon's top-left corner; these values turn
// it by degrees and put the picture's centre at centre (pixels of a 256 icon).
void turnAbout(Style& style, double degrees, QPointF centre)
{
  // Turning the layer about its top-left corner by a moves its centre (half, half) to (half c -
  // half s, half s + half c). The translation then carries that point to the wanted centre and is
  // stored as a fraction of LayerSize. At 0 degrees it is simply the offset of centre from the
  // layer's own centre.
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double half = LayerSize / 2.0;
  style.Kind = 2;
  style.Angle = float(degrees);
  style.TranslateX = float((centre.x() - (half * c - half * s)) / LayerSize);
  style.TranslateY = float((centre.y() - (half * s + half * c)) / LayerSize);
}

void setQuad(Style& style, std::initializer_list<QPointF> corners)
{
  // Every caller passes exactly four corners in the order top-left, top-right, bottom-right,
  // bottom-left, filling all eight floats.
  style.Kind = 1;
  int i = 0;
  for (const QPointF& p : corners) {
    style.Quad[i++] = float(p.x() / LayerSize);
    style.Quad[i++] = float(p.y() / LayerSize);
  }
}

// A glossy rounded app tile: lit from above, a gloss over the top, a shadow.
Style glossyTile()
{
  Style s;
  s.FileName = "01_glossy_tile.qfsp";
  const QPainterPath tile = roundedSquare(22, 46);
  s.Mask = mask(tile);
  // The texture falls linearly from 14 above neutral at the top to 14 below at the bottom,
  // lighting the tile from above.
  s.Texture = texture([](double, double y) { return kNeutral + 14 - 28 * y / LayerSize; });
  s.Background = blankLayer();
  drawShadow(s.Background, tile, {0, 7}, 6, 150);

  s.Front = blankLayer();
  QPainter p(&s.Front);
  p.setRenderHint(QPainter::Antialiasing);
  // The clip keeps the gloss ellipse on the tile. The ellipse reaches down to y 120, so only the
  // upper part of the tile is shiny, and its lower edge curves.
  p.setClipPath(tile);
  QPainterPath gloss;
  gloss.addEllipse(QRectF(-60, -150, 376, 270));
  const auto shine =
    withStops(QLinearGradient(0, 22, 0, 120), {{0, QColor(255, 255, 255, 150)}, {1, QColor(255, 255, 255, 0)}});
  p.fillPath(gloss, shine);
  // Clipping is turned off so that the rim lines are drawn in full across the tile's edge. The
  // inner highlight is 1.5 pixels inside the tile, with its radius reduced by the same amount so
  // the corners stay concentric.
  p.setClipping(false);
  p.setPen(QPen(QColor(255, 255, 255, 110), 2.5));
  p.drawPath(roundedSquare(23.5, 44.5));
  p.setPen(QPen(QColor(0, 0, 0, 70), 1.5));
  p.drawPath(tile);
  return s;
}

// A photo print lying tilted, white border and a strip of tape.
Style photoPrint()
{
  Style s;
  s.FileName = "02_photo_print.qfsp";
  const double angle = -8;
  const QPointF centre(128, 126);
  turnAbout(s, angle, centre);
  // The picture is masked to 166 pixels while the card is 196, which leaves a white border of 15
  // pixels each side.
  s.Mask = mask(turnedRect(centre, {166, 166}, angle));

  s.Background = blankLayer();
  const QPainterPath card = turnedRect(centre, {196, 196}, angle, 2);
  drawShadow(s.Background, card, {3, 6}, 5, 140);
  {
    QPainter p(&s.Background);
    p.setRenderHint(QPainter::Antialiasing);
    const auto paper =
      withStops(QLinearGradient(0, 20, 0, 236), {{0, QColor(255, 255, 253)}, {1, QColor(236, 234, 228)}});
    p.fillPath(card, paper);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawPath(card);
  }
  s.Front = blankLayer();
  QPainter p(&s.Front);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 0, 30), 1));
  p.setBrush(QColor(246, 236, 196, 190));
  // The tape is turned 5 degrees further than the print, so it lies askew across the top edge.
  p.drawPath(turnedRect(QPointF(140, 34), {84, 26}, angle + 5));
  return s;
}

// An instant photo: thick white bottom edge, turned the other way.
Style instantPhoto()
{
  Style s;
  s.FileName = "03_instant_photo.qfsp";
  const double angle = 6;
  const QPointF cardCentre(128, 130);
  // The photo's centre is the card's point 16 pixels above its middle, turned with the card. The
  // card is 214 tall and the photo 156, so the photo has a margin of 13 at the top and sides and
  // 45 at the bottom.
  const QPointF photoCentre = QTransform().translate(cardCentre.x(), cardCentre.y()).rotate(angle).map(QPointF(0, -16));
  turnAbout(s, angle, photoCentre);
  s.Mask = mask(turnedRect(photoCentre, {156, 156}, angle));

  s.Background = blankLayer();
  const QPainterPath card = turnedRect(cardCentre, {182, 214}, angle, 3);
  drawShadow(s.Background, card, {2, 7}, 6, 150);
  QPainter p(&s.Background);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(card, QColor(250, 249, 245));
  p.setPen(QPen(QColor(0, 0, 0, 35), 1));
  p.drawPath(card);
  p.end();

  // A faint sheen on the photo, as on glossy paper.
  s.Front = blankLayer();
  QPainter f(&s.Front);
  f.setRenderHint(QPainter::Antialiasing);
  const auto sheen =
    withStops(QLinearGradient(40, 40, 200, 200),
              {{0, QColor(255, 255, 255, 70)}, {0.45, QColor(255, 255, 255, 0)}, {1, QColor(255, 255, 255, 0)}});
  // The same rectangle as the mask, so that the sheen and its outline fall exactly on the photo.
  f.fillPath(turnedRect(photoCentre, {156, 156}, angle), sheen);
  f.setPen(QPen(QColor(0, 0, 0, 50), 1));
  f.drawPath(turnedRect(photoCentre, {156, 156}, angle));
  return s;
}

// A folder whose front flap carries the picture.
Style folderStyle()
{
  Style s;
  s.FileName = "04_folder.qfsp";
  // The flap is wider at the top (18 to 238) than at the bottom (26 to 230). setQuad maps the
  // picture onto these corners.
  const QPointF tl(18, 84), tr(238, 84), br(230, 222), bl(26, 222);
  setQuad(s, {tl, tr, br, bl});

  const QColor back(74, 138, 206), backDark(52, 106, 170);
  s.Background = blankLayer();
  QPainterPath backShape;
  backShape.moveTo(24, 62);
  backShape.lineTo(24, 44);
  backShape.quadTo(24, 36, 32, 36);
  backShape.lineTo(92, 36);
  backShape.quadTo(100, 36, 106, 44);
  backShape.lineTo(114, 54);
  backShape.lineTo(224, 54);
  backShape.quadTo(232, 54, 232, 62);
  backShape.lineTo(232, 222);
  backShape.lineTo(24, 222);
  backShape.closeSubpath();
  // The shadow is cast by the back and the flap together, so they get one shadow with no doubled
  // overlap.
  drawShadow(s.Background, backShape.united(polygon({tl, tr, br, bl})), {0, 6}, 5, 130);
  {
    QPainter p(&s.Background);
    p.setRenderHint(QPainter::Antialiasing);
    const auto g = withStops(QLinearGradient(0, 36, 0, 222), {{0, back.lighter(115)}, {1, backDark}});
    p.fillPath(backShape, g);
    // A sheet of paper peeking out of the folder.
    p.fillPath(polygon({{38, 66}, {218, 66}, {218, 100}, {38, 100}}), QColor(250, 250, 247));
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawLine(QPointF(38, 66), QPointF(218, 66));
  }

  // The flap tinted in the folder's colour, its upper edge catching the light.
  s.Front = blankLayer();
  QPainter p(&s.Front);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath flap = polygon({tl, tr, br, bl});
  // The tint is mostly transparent (alpha 40 to 95), so the picture on the flap still shows
  // through it.
  const auto tint = withStops(QLinearGradient(0, tl.y(), 0, bl.y()),
                              {{0, QColor(back.red(), back.green(), back.blue(), 40)},
                               {1, QColor(backDark.red(), backDark.green(), backDark.blue(), 95)}});
  p.fillPath(flap, tint);
  p.setPen(QPen(QColor(255, 255, 255, 170), 3));
  p.drawLine(tl + QPointF(2, 1.5), tr + QPointF(-2, 1.5));
  p.setPen(QPen(QColor(20, 50, 90, 150), 1.5));
  p.drawPath(flap);
  return s;
}

// A box seen from above and from the side; the picture on its front face.
Style box()
{
  Style s;
  s.FileName = "05_box.qfsp";
  // These are the front face (f), then the back corners (b) of the top and side faces.
  const QPointF ftl(28, 80), ftr(164, 96), fbr(164, 236), fbl(28, 216);
  const QPointF btr(232, 64), bbr(232, 196), btl(96, 50);
  setQuad(s, {ftl, ftr, fbr, fbl});

  const QPainterPath top = polygon({ftl, btl, btr, ftr});
  const QPainterPath side = polygon({ftr, btr, bbr, fbr});
  const QPainterPath front = polygon({ftl, ftr, fbr, fbl});
  s.Background = blankLayer();
  drawShadow(s.Background, top.united(side).united(front), {6, 6}, 6, 120);
  {
    QPainter p(&s.Background);
    p.setRenderHint(QPainter::Antialiasing);
    const auto topShade =
      withStops(QLinearGradient(ftl, btr), {{0, QColor(236, 214, 176)}, {1, QColor(214, 188, 146)}});
    p.fillPath(top, topShade);
    const auto sideShade = withStops(QLinearGradient(ftr, bbr), {{0, QColor(168, 136, 92)}, {1, QColor(130, 102, 66)}});
    p.fillPath(side, sideShade);
    // The tape along the lid's seam.
    p.setPen(QPen(QColor(190, 160, 110, 200), 10));
    // Runs from the middle of the front face's top edge to the middle of the back edge.
    p.drawLine((ftl + ftr) / 2 + QPointF(0, 0), (btl + btr) / 2);
  }
  s.Front = blankLayer();
  QPainter p(&s.Front);
  p.setRenderHint(QPainter::Antialiasing);
  // Lightens the picture towards the top-left and darkens it towards the bottom-right. The edges
  // of all three faces are then drawn over it.
  const auto light = withStops(QLinearGradient(ftl, fbr), {{0, QColor(255, 255, 255, 40)}, {1, QColor(0, 0, 0, 50)}});
  p.fillPath(front, light);
  p.setPen(QPen(QColor(80, 60, 30, 170), 1.5));
  p.drawPath(front);
  p.drawPath(side);
  p.drawPath(top);
  return s;
}

// A laptop whose screen leans back a little.
Style laptop()
{
  Style s;
  s.FileName = "06_laptop.qfsp";
  const QPointF tl(46, 42), tr(210, 42), br(216, 160), bl(40, 160);
  setQuad(s, {tl, tr, br, bl});

  s.Background = blankLayer();
  QPainterPath lid;
  lid.addPolygon(QPolygonF({QPointF(36, 32), QPointF(220, 32), QPointF(228, 170), QPointF(28, 170)}));
  lid.closeSubpath();
  const QPainterPath base = polygon({{28, 172}, {228, 172}, {252, 212}, {4, 212}});
  drawShadow(s.Background, lid.united(base), {0, 5}, 5, 120);
  {
    QPainter p(&s.Background);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPathStroker rounder;
    rounder.setWidth(10);
    rounder.setJoinStyle(Qt::RoundJoin);
    // The round-joined stroke reaches 5 pixels out on each side. Uniting it with the lid grows the
    // lid by 5 pixels with rounded corners.
    const QPainterPath lidRounded = lid.united(rounder.createStroke(lid));
    p.fillPath(lidRounded, QColor(38, 40, 46));
    p.fillPath(polygon({tl, tr, br, bl}), QColor(10, 10, 12));
    const auto metal =
      withStops(QLinearGradient(0, 172, 0, 212), {{0, QColor(214, 218, 226)}, {1, QColor(150, 156, 168)}});
    p.fillPath(base, metal);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 126, 138));
    p.drawPath(polygon({{100, 200}, {156, 200}, {158, 208}, {98, 208}}));
    // Key rows.
    p.setBrush(QColor(70, 74, 84));
    for (int row = 0; row < 3; ++row) {
      // The rows lie at y 177, 184 and 191 and are inset 30, 25.5 and 21 pixels, so they widen
      // towards the front of the base.
      const double y = 177 + row * 7, inset = 30 - row * 4.5;
      p.drawRect(QRectF(inset + 8, y, LayerSize - 2 * inset - 16, 4));
    }
  }
  s.Front = blankLayer();
  QPainter p(&s.Front);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipPath(polygon({tl, tr, br, bl}));
  // The stops at 0.42 and 0.43 make a sharp diagonal edge where the glare ends. The clip keeps it
  // on the screen.
  const auto glare =
    withStops(QLinearGradient(tl, QPointF(150, 170)),
              {{0, QColor(255, 255, 255, 80)}, {0.42, QColor(255, 255, 255, 22)}, {0.43, QColor(255, 255, 255, 0)}});
  p.fillRect(QRectF(0, 0, LayerSize, LayerSize), glare);
  return s;
}

// A round badge in a metal ring.
Style badge()
{
  Style s;
  s.FileName = "07_badge.qfsp";
  const QPointF c(128, 126);
  QPainterPath face, ring;
  face.addEllipse(c, 96, 96);
  ring.addEllipse(c, 116, 116);
  s.Mask = mask(face);
  s.Texture = texture([c](double x, double y) {
    // The distance is measured from a point 30 pixels above the centre and scaled by 130. The
    // value is 138 at that point and 118 at a distance of 130.
    const double d = std::hypot(x - c.x(), y - c.y() + 30) / 130;
    return kNeutral + 10 - 20 * d * d;
  });

  s.Background = blankLayer();
  drawShadow(s.Background, ring, {0, 6}, 5, 150);
  {
    QPainter p(&s.Background);
    p.setRenderHint(QPainter::Antialiasing);
    const auto metal = withStops(QLinearGradient(0, 10, 0, 242),
                                 {{0, QColor(252, 226, 140)}, {0.5, QColor(214, 164, 58)}, {1, QColor(150, 100, 30)}});
    p.fillPath(ring, metal);
  }
  s.Front = blankLayer();
  QPainter p(&s.Front);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  const auto bevel =
    withStops(QLinearGradient(0, 30, 0, 222), {{0, QColor(120, 80, 20, 200)}, {1, QColor(255, 240, 190, 220)}});
  p.setPen(QPen(QBrush(bevel), 4));
  // Radius 97 lies just outside the 96 of the face mask, so the bevel covers the picture's edge.
  p.drawEllipse(c, 97, 97);
  p.setPen(QPen(QColor(255, 250, 220, 160), 2));
  p.drawEllipse(c, 114, 114);
  QPainterPath gloss;
  gloss.addEllipse(QRectF(c.x() - 80, c.y() - 92, 160, 96));
  const auto shine = withStops(QLinearGradient(0, c.y() - 92, 0, c.y() + 4),
                               {{0, QColor(255, 255, 255, 100)}, {1, QColor(255, 255, 255, 0)}});
  p.setPen(Qt::NoPen);
  // Intersecting with the face keeps the highlight inside the picture.
  p.fillPath(gloss.intersected(face), shine);
  return s;
}

// Darkened edges and softly rounded corners, like an old lens.
Style vignette()
{
  Style s;
  s.FileName = "08_vignette.qfsp";
  s.Mask = mask(roundedSquare(10, 30));
  s.Texture = texture([](double x, double y) {
    const double dx = (x - 128) / 128, dy = (y - 128) / 128;
    // d is 0 at the centre and 1 at the corners. The texture is therefore 134 in the middle and 88
    // at the corners. This style sets only a mask and a texture, so writeStyle writes no
    // background or front layer for it.
    const double d = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
    return kNeutral + 6 - 46 * std::pow(d, 2.2);
  });
  return s;
}

// A painting on canvas in a wooden frame.
Style canvasPainting()
{
  Style s;
  s.FileName = "09_canvas.qfsp";
  const double frame = 26;
  const QPainterPath inner = roundedSquare(frame, 0);
  s.Mask = mask(inner);
  // The same generator later places the wood grain lines. Changing how many noise values are drawn
  // would therefore also move the grain.
  std::mt19937 random(9);
  std::normal_distribution<double> grain(0, 2);
  std::vector<double> noise(size_t(LayerSize) * LayerSize);
  for (double& n : noise)
    n = grain(random);
  s.Texture = texture([&noise](double x, double y) {
    // Threads over and under each other every 3 pixels.
    const double warp = std::sin(x * 2 * kPi / 3), weft = std::sin(y * 2 * kPi / 3);
    // size_t of a pixel centre such as y + 0.5 truncates back to the pixel's index. The weave adds
    // up to ±4, and the noise has a standard deviation of 2.
    return kNeutral + 4 * warp * weft + noise[size_t(y) * LayerSize + size_t(x)];
  });

  s.Background = blankLayer();
  const QPainterPath outer = roundedSquare(8, 3);
  drawShadow(s.Background, outer, {0, 5}, 5, 150);
  {
    QPainter p(&s.Background);
    p.setRenderHint(QPainter::Antialiasing);
    const auto wood = withStops(QLinearGradient(0, 8, LayerSize, 248),
                                {{0, QColor(150, 96, 52)}, {0.5, QColor(118, 70, 36)}, {1, QColor(92, 52, 26)}});
    p.fillPath(outer, wood);
    // Grain lines.
    std::uniform_real_distribution<double> at(10, 246);
    p.setPen(QPen(QColor(60, 30, 10, 60), 1));
    for (int i = 0; i < 40; ++i) {
      const double pos = at(random);
      p.drawLine(QPointF(8, pos), QPointF(248, pos + 6));
    }
    // Bevel: lighter top and left, darker bottom and right.
    const double a = 8, b = LayerSize - 8, ia = frame, ib = LayerSize - frame;
    p.setPen(Qt::NoPen);
    p.fillPath(polygon({{a, a}, {b, a}, {ib, ia}, {ia, ia}}), QColor(255, 230, 200, 55));
    p.fillPath(polygon({{a, a}, {ia, ia}, {ia, ib}, {a, b}}), QColor(255, 230, 200, 30));
    p.fillPath(polygon({{b, a}, {b, b}, {ib, ib}, {ib, ia}}), QColor(0, 0, 0, 45));
    p.fillPath(polygon({{a, b}, {ia, ib}, {ib, ib}, {b, b}}), QColor(0, 0, 0, 70));
  }
  // The frame's inner shadow on the canvas.
  s.Front = blankLayer();
  QImage edge = blankLayer();
  {
    QPainter p(&edge);
    // The dark band runs from the layer's edge to 3 pixels inside the frame. After blurring, the
    // clip to the canvas leaves only a soft shadow falling onto the picture.
    QPainterPath ring = roundedSquare(0, 0).subtracted(roundedSquare(frame + 3, 0));
    p.fillPath(ring, QColor(0, 0, 0, 170));
  }
  edge = blurred(edge, 2);
  QPainter p(&s.Front);
  p.setClipPath(inner);
  p.drawImage(0, 0, edge);
  return s;
}

QImage toLayer(const QImage& image)
{
  // Each layer is stored in the premultiplied format that all the drawing above uses.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool writeStyle(const Style& style, const QString& folder)
{
  TpvStyleItem item;
  item.Kind = style.Kind;
  std::copy_n(style.Quad, 8, item.Quad);
  item.TranslateX = style.TranslateX;
  item.TranslateY = style.TranslateY;
  item.Angle = style.Angle;
  // Fixes the pairing of each layer name with its image. Layers whose image is null are left out
  // of the item.
  const std::pair<const QString&, const QImage*> layers[] = {{TextureLayerName, &style.Texture},
                                                             {MaskLayerName, &style.Mask},
                                                             {BackgroundLayerName, &style.Background},
                                                             {FrontLayerName, &style.Front}};
  for (const auto& [name, image] : layers)
    if (!image->isNull())
      item.AddImage(name, false).Bitmap.SetImage(toLayer(*image));

  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  // The style is serialised into memory first. Through the short-circuit, the file is only
  // replaced when WriteStyleFile succeeds.
  return WriteStyleFile(bytes, item) && TryReplaceFile(QDir(folder).filePath(style.FileName), bytes.data());
}

// A ridge line by midpoint displacement: heights for x = 0 .. width.
std::vector<double> ridge(int width, double base, double roughness, std::mt19937& random)
{
  // The work length is rounded up to a power of two, e.g. 1600 becomes 2048. The heights start
  // level at base, and the two ends never move.
  int size = 1;
  while (size < width)
    size *= 2;
  std::vector<double> h(size_t(size) + 1, base);
  std::uniform_real_distribution<double> jitter(-1, 1);
  double amplitude = roughness;
  // Each level sets the midpoint of every span of length step to the average of the span's ends
  // plus jitter. The jitter shrinks by 0.55 a level, so coarse shapes come first and fine detail
  // last; 2048 takes 11 levels.
  for (int step = size; step > 1; step /= 2) {
    for (int i = step / 2; i < size; i += step)
      h[size_t(i)] = (h[size_t(i - step / 2)] + h[size_t(i + step / 2)]) / 2 + jitter(random) * amplitude;
    amplitude *= 0.55;
  }
  // Only x = 0 .. width is kept; the rest of the power-of-two line is dropped.
  h.resize(size_t(width) + 1);
  return h;
}

// A lake among mountains at sunset, painted from code.
QImage landscape()
{
  const int w = 1600, h = 1200;
  const double horizon = 760;
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The fixed seed feeds every random choice below in a fixed order. Adding or removing a draw
  // anywhere changes everything drawn after it.
  std::mt19937 random(1977);

  const auto sky = withStops(QLinearGradient(0, 0, 0, horizon), {{0, QColor(38, 64, 128)},
                                                                 {0.45, QColor(120, 132, 190)},
                                                                 {0.8, QColor(246, 170, 120)},
                                                                 {1, QColor(255, 214, 150)}});
  p.fillRect(0, 0, w, int(horizon), sky);

  const QPointF sun(1060, 600);
  const auto glow =
    withStops(QRadialGradient(sun, 420),
              {{0, QColor(255, 240, 200, 230)}, {0.12, QColor(255, 220, 160, 160)}, {1, QColor(255, 200, 140, 0)}});
  // Outside the 420 radius the last stop's alpha of 0 applies, so the glow does not tint the rest
  // of the sky.
  p.fillRect(0, 0, w, int(horizon), glow);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 248, 226));
  p.drawEllipse(sun, 46, 46);

  // Clouds: clusters of soft puffs, flattened, lit warm from below near the sun.
  std::uniform_real_distribution<double> cx(-100, w + 100), cy(60, 470), spread(0, 1);
  for (int cloud = 0; cloud < 16; ++cloud) {
    const double x0 = cx(random), y0 = cy(random);
    const double size = 50 + 70 * spread(random);
    const double warmth = y0 / 470;
    // Clouds lower in the sky are warmer: at y 470 the light is (255, 240, 160), and at y 60 it is
    // almost (255, 205, 208).
    const QColor light(255, int(200 + 40 * warmth), int(215 - 55 * warmth));
    for (int puff = 0; puff < 14; ++puff) {
      const double px = x0 + (spread(random) - 0.5) * size * 4;
      const double py = y0 + (spread(random) - 0.5) * size * 0.5;
      const double r = size * (0.5 + 0.6 * spread(random));
      p.save();
      p.translate(px, py);
      // The vertical scale squashes each round puff to 0.32 of its height.
      p.scale(1, 0.32);
      const auto puffShade =
        withStops(QRadialGradient(QPointF(0, 0), r), {{0, QColor(light.red(), light.green(), light.blue(), 70)},
                                                      {1, QColor(light.red(), light.green(), light.blue(), 0)}});
      p.setBrush(puffShade);
      p.drawEllipse(QPointF(0, 0), r, r);
      p.restore();
    }
  }

  // Mountain ranges, farther ones paler and hazier at their feet.
  const struct {
    double base, roughness;
    QColor top, foot;
  } ranges[] = {
    {520, 210, QColor(150, 128, 170), QColor(226, 170, 160)},
    {600, 170, QColor(92, 88, 140), QColor(168, 128, 150)},
    {690, 110, QColor(44, 58, 84), QColor(84, 86, 112)},
  };
  std::vector<QPolygonF> outlines;
  for (const auto& range : ranges) {
    const std::vector<double> top = ridge(w, range.base, range.roughness, random);
    QPolygonF outline;
    outline << QPointF(0, horizon);
    for (int x = 0; x <= w; x += 4)
      outline << QPointF(x, std::min(top[size_t(x)], horizon));
    outline << QPointF(w, horizon);
    const auto shade =
      withStops(QLinearGradient(0, range.base - range.roughness, 0, horizon), {{0, range.top}, {1, range.foot}});
    p.setBrush(shade);
    p.drawPolygon(outline);
    outlines.push_back(outline);
  }

  // The lake mirrors the sky and the mountains, darker and rippled.
  p.save();
  p.setClipRect(QRectF(0, horizon, w, h - horizon));
  QTransform mirror;
  // Maps y to 2 * horizon - y, which mirrors the ranges about the horizon. The clip keeps the
  // reflections below it.
  mirror.translate(0, 2 * horizon);
  mirror.scale(1, -1);
  const auto water = withStops(QLinearGradient(0, horizon, 0, h),
                               {{0, QColor(236, 170, 130)}, {0.3, QColor(110, 112, 160)}, {1, QColor(26, 40, 78)}});
  p.fillRect(QRectF(0, horizon, w, h - horizon), water);
  for (size_t i = 0; i < outlines.size(); ++i) {
    QColor c = ranges[i].top.darker(115);
    c.setAlpha(150);
    p.setBrush(c);
    p.drawPolygon(mirror.map(outlines[i]));
  }
  std::uniform_real_distribution<double> rx(0, w), ry(horizon + 4, h);
  for (int i = 0; i < 900; ++i) {
    const double y = ry(random);
    const double depth = (y - horizon) / (h - horizon);
    const double length = 20 + 140 * depth;
    // Streaks near the sun's column become warm glints; the band narrows from ±160 at the horizon
    // to ±112 at the bottom. The glints are then placed within ±130 * (0.4 + depth) of the sun's
    // x.
    const bool sunPath = std::abs(rx(random) - sun.x()) < 160 * (1 - depth * 0.3);
    p.setBrush(sunPath ? QColor(255, 230, 180, 90) : QColor(255, 255, 255, 24));
    const double x = sunPath ? sun.x() + (rx(random) / w - 0.5) * 260 * (0.4 + depth) : rx(random);
    p.drawRect(QRectF(x - length / 2, y, length, 1.5 + 2 * depth));
  }
  p.restore();

  // A dark shore with fir trees in front.
  const std::vector<double> shoreTop = ridge(w, 1020, 60, random);
  QPolygonF shore;
  shore << QPointF(0, h);
  for (int x = 0; x <= w; x += 4)
    shore << QPointF(x, shoreTop[size_t(x)] + 0.00008 * (x - 1100) * (x - 1100));
  shore << QPointF(w, h);
  const auto ground = withStops(QLinearGradient(0, 980, 0, h), {{0, QColor(34, 44, 40)}, {1, QColor(14, 20, 20)}});
  p.setBrush(ground);
  p.drawPolygon(shore);
  std::uniform_real_distribution<double> tree(0, 1);
  for (int i = 0; i < 70; ++i) {
    const double x = tree(random) * w;
    if (x > 800 && x < 1350)
      continue;  // leave the view of the sun open
    // This is the same shore height as above, 6 pixels lower, so each tree's foot sits inside the
    // ground.
    const double ground = shoreTop[size_t(x)] + 0.00008 * (x - 1100) * (x - 1100) + 6;
    const double height = 90 + 160 * tree(random);
    const double width = height * 0.28;
    p.setBrush(QColor(16 + int(12 * tree(random)), 28 + int(14 * tree(random)), 28));
    for (int tier = 0; tier < 4; ++tier) {
      // Four tiers, each 0.2 of the height lower and wider than the one above, stack into a fir.
      const double top = ground - height + tier * height * 0.2;
      const double spread = width * (0.45 + tier * 0.2);
      p.drawPolygon(QPolygonF(
        {QPointF(x, top), QPointF(x + spread, top + height * 0.34), QPointF(x - spread, top + height * 0.34)}));
    }
  }
  p.end();
  return image;
}

int makeAll(const QString& folder)
{
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
    return 1;
  }
  // All nine styles are drawn in memory before any file is written. Writing then stops at the
  // first failure.
  const Style styles[] = {glossyTile(), photoPrint(), instantPhoto(), folderStyle(),   box(),
                          laptop(),     badge(),      vignette(),     canvasPainting()};
  for (const Style& style : styles)
    if (!writeStyle(style, folder)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(style.FileName));
      return 1;
    }
  // The picture is saved straight to the folder at JPEG quality 90, not through TryReplaceFile.
  if (!landscape().save(QDir(folder).filePath("default.jpg"), "jpg", 90)) {
    std::fprintf(stderr, "cannot write default.jpg\n");
    return 1;
  }
  return 0;
}

// Composes each style on default.jpg, cropped to its middle square.
int preview(const QString& folder, const QString& out)
{
  TPictureSource source;
  if (!source.Picture.LoadFromFile(QDir(folder).filePath("default.jpg"))) {
    std::fprintf(stderr, "no default.jpg in %s\n", qPrintable(folder));
    return 1;
  }
  source.DisplayWidth = float(source.Picture.Width());
  const float edge = float(std::min(source.Picture.Width(), source.Picture.Height()));
  const float left = (source.Picture.Width() - edge) / 2;
  // For the 1600 x 1200 landscape this selects x 200 to 1400 across the full height.
  source.Selection = {left, 0, left + edge, edge};
  QDir().mkpath(out);
  // Sorted by name, so the numbered file names give the order in which the previews are written.
  for (const QString& name : QDir(folder).entryList({"*.qfsp"}, QDir::Files, QDir::Name)) {
    QFile file(QDir(folder).filePath(name));
    TStyleList list;
    if (!file.open(QIODevice::ReadOnly))
      return 1;
    ReadStyleFile(list, file, source);
    if (list.empty())
      continue;
    TpvBitmap icon(IconSize, IconSize);
    source.FSourceChanged = true;
    ComposeIcon(source, icon, *list[0]);
    const QString base = QFileInfo(name).completeBaseName();
    icon.SaveToFile(QDir(out).filePath(base + ".png"));
    // Besides the composed icon, writes the style's thumbnail image under the same name with _48
    // added.
    list[0]->FindImage(ThumbnailImageName)->Bitmap.SaveToFile(QDir(out).filePath(base + "_48.png"));
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Argument counts include the program's own name, so 2 means one folder.
  if (args.size() == 2)
    return makeAll(args[1]);
  if (args.size() == 4 && args[1] == "--preview")
    return preview(args[2], args[3]);
  std::fprintf(stderr,
               "usage: makestyles <styles folder>\n"
               "       makestyles --preview <styles folder> <out folder>\n");
  return 2;
}
