// Draws the program's desktop icons from its emblem, at build time.
//
//   makeappicons <emblem.svg> <hicolor folder> <id> <size>...
//       writes <hicolor folder>/<size>x<size>/apps/<id>.png for each size:
//       the emblem on a transparent square, its aspect kept, centred
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Side of the largest icon a theme folder holds.
constexpr int kMaximumSize = 1024;

QImage drawIcon(QSvgRenderer& emblem, int size)
{
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  emblem.render(&painter, QRectF(0, 0, size, size));
  return icon;
}

bool writeIcon(const QImage& icon, const QString& path)
{
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && icon.save(&file, "PNG") && file.commit();
}

}  // namespace

int main(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: makeappicons <emblem.svg> <hicolor folder> <id> <size>...\n");
    return 2;
  }
  QSvgRenderer emblem(args[1]);
  if (!emblem.isValid()) {
    std::fprintf(stderr, "makeappicons: cannot read %s\n", qPrintable(args[1]));
    return 1;
  }
  emblem.setAspectRatioMode(Qt::KeepAspectRatio);
  for (const QString& sizeText : args.mid(4)) {
    bool ok = false;
    const int size = sizeText.toInt(&ok);
    if (!ok || size < 1 || size > kMaximumSize) {
      std::fprintf(stderr, "makeappicons: no icon size: %s\n", qPrintable(sizeText));
      return 2;
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, args[3]);
    if (!QDir().mkpath(folder) || !writeIcon(drawIcon(emblem, size), path)) {
      std::fprintf(stderr, "makeappicons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
