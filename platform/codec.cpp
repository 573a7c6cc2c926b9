// The picture codec of TpvBitmap: Qt's image readers and writers, with the
// project's own readers for ".icns", JPEG 2000 and ".psd" and writers for
// JPEG 2000 and GIF. Our readers are chosen by content, ahead of any Qt
// plugin, so an installed plugin for the same format is never used.
#include "tpvbitmap.h"

#include "imageformats/allocationlimit.h"
#include "imageformats/gif/gifwriter.h"
#include "imageformats/icns/icnsreader.h"
#include "imageformats/jp2/jp2reader.h"
#include "imageformats/jp2/jp2writer.h"
#include "imageformats/psd/psdreader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

#include <new>

namespace {

constexpr qint64 kSniffBytes = 12;
constexpr int kJpegQuality = 90;
constexpr int kTiffLzw = 1;  // QImageWriter's compression value for LZW

// Formats whose Qt plugins we never use: ours read them.
const QList<QByteArray> kOwnFormats = {"icns", "jp2", "j2k", "jpeg2000", "jpf", "jpx", "psd", "psb"};

// Save extensions, lower case, without the dot.
const QStringList kSaveFormats = {"jpg", "jpeg", "jp2", "bmp", "png", "tif", "tiff", "gif"};

using OwnReader = QImage (*)(const QByteArray&);

OwnReader ownReaderFor(const QByteArray& head)
{
  if (IsIcns(head))
    return ReadIcns;
  if (IsJpeg2000(head))
    return ReadJpeg2000;
  if (IsPsd(head))
    return ReadPsd;
  return nullptr;
}

// The whole content of the device, or a null array when it passes the cap.
QByteArray readBounded(QIODevice& device)
{
  const qint64 limit = qint64(allocationlimit::Megabytes()) << 20;
  if (!device.isSequential() && device.size() - device.pos() > limit)
    return {};
  QByteArray data = device.read(limit + 1);
  return data.size() > limit ? QByteArray() : data;
}

QImage decode(QIODevice& device, const QByteArray& formatHint)
{
  allocationlimit::ApplyToQt();
  if (OwnReader own = ownReaderFor(device.peek(kSniffBytes)))
    return own(readBounded(device));
  QImageReader reader(&device, kOwnFormats.contains(formatHint) ? QByteArray() : formatHint);
  reader.setAutoTransform(true);  // photos stand as their EXIF orientation says
  if (kOwnFormats.contains(reader.format()))
    return {};
  QImage image;
  if (!reader.read(&image))
    return {};
  return image;
}

// Clockwise by angle degrees, in a picture the size of the turned one.
// Quarter turns are exact; other angles are resampled smoothly, corners
// transparent.
QImage turned(const QImage& image, int angle)
{
  const int degrees = (angle % 360 + 360) % 360;
  if (degrees == 0)
    return image;
  const QTransform turn = QTransform().rotate(degrees);
  if (degrees % 90 == 0)
    return image.transformed(turn);
  const QRect bounds = turn.mapRect(image.rect());
  if (!allocationlimit::Fits(int64_t(bounds.width()) * bounds.height(), 4))
    return {};
  return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
      .transformed(turn, Qt::SmoothTransformation);
}

// The picture over opaque white, for formats without transparency.
QImage flattenedOnWhite(const QImage& image)
{
  QImage flat(image.size(), QImage::Format_RGB32);
  if (flat.isNull())
    return {};
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  painter.end();
  return flat.convertToFormat(QImage::Format_RGB888);
}

bool writeWithQt(const QImage& image, const char* format, QIODevice& out, int quality = -1, int compression = -1)
{
  if (image.isNull())
    return false;
  QImageWriter writer(&out, format);
  if (quality >= 0)
    writer.setQuality(quality);
  if (compression >= 0)
    writer.setCompression(compression);
  return writer.write(image);
}

// Encodes in the named format (lower case, no dot). PNG, TIFF and JPEG 2000
// keep straight alpha, GIF keeps a transparent index, JPEG and BMP are
// flattened over white.
bool encode(const QImage& pixels, const QString& format, QIODevice& out)
{
  if (format == u"png")
    return writeWithQt(pixels.convertToFormat(QImage::Format_RGBA8888), "png", out);
  if (format == u"tif" || format == u"tiff")
    return writeWithQt(pixels.convertToFormat(QImage::Format_RGBA8888), "tiff", out, -1, kTiffLzw);
  if (format == u"jpg" || format == u"jpeg")
    return writeWithQt(flattenedOnWhite(pixels), "jpeg", out, kJpegQuality);
  if (format == u"bmp")
    return writeWithQt(flattenedOnWhite(pixels), "bmp", out);
  if (format == u"gif")
    return WriteGif(pixels, out);
  if (format == u"jp2")
    return WriteJpeg2000(pixels, out);
  return false;
}

}  // namespace

bool TpvBitmap::LoadFromFile(const QString& path, int angle)
{
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return false;
    const QImage image = turned(decode(file, QFileInfo(path).suffix().toLower().toLatin1()), angle);
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
      return false;
    SetImage(pixels);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool TpvBitmap::LoadFromStream(const QByteArray& data)
{
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  return LoadFromStream(buffer);
}

bool TpvBitmap::LoadFromStream(QIODevice& stream)
{
  try {
    const QImage pixels = decode(stream, {}).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
      return false;
    SetImage(pixels);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool TpvBitmap::SaveToStream(QIODevice& stream, const char* format) const
{
  return encode(FImage, QString::fromLatin1(format).toLower(), stream);
}

bool TpvBitmap::SaveToFile(const QString& path) const
{
  const QString format = QFileInfo(path).suffix().toLower();
  if (!kSaveFormats.contains(format))
    return false;
  // The file is replaced only once the new content is complete.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  if (!encode(FImage, format, file)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QString TpvBitmap::GetFileTypes()
{
  return QStringLiteral("*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.psd;*.jp2;*.png;*.bmp;*.tga;*.icns");
}
