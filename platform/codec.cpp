// The picture codec of TpvBitmap: decoding and encoding through Qt's image
// readers and writers.
#include "tpvbitmap.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

namespace {

// Straight-alpha formats are premultiplied on the way in and written straight
// on the way out; QImage converts in both directions.
QImage decode(QImageReader& reader)
{
  QImage image;
  if (!reader.read(&image) || image.isNull())
    return {};
  return image;
}

}  // namespace

bool TpvBitmap::LoadFromFile(const QString& path, int angle)
{
  QImageReader reader(path);
  reader.setAutoTransform(false);
  QImage image = decode(reader);
  if (image.isNull())
    return false;
  const int quarterTurns = ((angle / 90) % 4 + 4) % 4;
  if (quarterTurns != 0)
    image = image.transformed(QTransform().rotate(90.0 * quarterTurns));
  SetImage(image);
  return true;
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
  QImageReader reader(&stream);
  reader.setAutoTransform(false);
  QImage image = decode(reader);
  if (image.isNull())
    return false;
  SetImage(image);
  return true;
}

bool TpvBitmap::SaveToStream(QIODevice& stream, const char* format) const
{
  QImageWriter writer(&stream, format);
  return writer.write(FImage.convertToFormat(QImage::Format_RGBA8888));
}

bool TpvBitmap::SaveToFile(const QString& path) const
{
  const QString ext = QFileInfo(path).suffix().toLower();
  static const QStringList kWritable = {"jpg", "jpeg", "bmp", "png", "tif", "tiff"};
  if (!kWritable.contains(ext))
    return false;
  QImageWriter writer(path, ext.toLatin1());
  return writer.write(FImage.convertToFormat(QImage::Format_RGBA8888));
}

QString TpvBitmap::GetFileTypes()
{
  return QStringLiteral("*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.psd;*.jp2;*.png;*.bmp;*.tga;*.icns");
}
