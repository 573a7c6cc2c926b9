// The picture codec of TpvBitmap: Qt's image readers and writers, with the
// project's own readers for JPEG, PNG, ".icns", JPEG 2000, ".psd" and ".tga"
// and writers for JPEG 2000 and GIF. Our readers are chosen by content, ahead of any Qt
// plugin, so an installed plugin for the same format is never used. TGA has
// no signature: it is tried when no other reader knows the content.
#include "tpvbitmap.h"

#include "replacefile.h"

#include "allocationlimit.h"
#include "colour.h"
#include "imageformats/deviceread.h"
#include "imageformats/gif/gifwriter.h"
#include "imageformats/icns/icnsreader.h"
#include "imageformats/jp2/jp2reader.h"
#include "imageformats/jp2/jp2writer.h"
#include "imageformats/jpeg/jpegreader.h"
#include "imageformats/png/pngreader.h"
#include "imageformats/psd/psdreader.h"
#include "imageformats/tga/tgareader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kJpegQuality = 90;
constexpr int kTiffLzw = 1;  // QImageWriter's compression value for LZW

// Formats whose Qt plugins we never use: ours read them.
const QList<QByteArray> kOwnFormats = {"icns", "jp2", "j2k", "jpeg2000", "jpf", "jpx", "psd", "psb", "tga"};

// Save extensions, lower case, without the dot.
const QStringList kSaveFormats = {"jpg", "jpeg", "jp2", "bmp", "png", "tif", "tiff", "gif"};

using OwnReader = QImage (*)(const QByteArray&, int maxEdge);

// Our readers of formats with a signature.
OwnReader ownReaderFor(const QByteArray& data)
{
  if (IsIcns(data))
    return ReadIcns;
  if (IsJpeg2000(data))
    return ReadJpeg2000;
  if (IsPsd(data))
    return ReadPsd;
  return nullptr;
}

qint64 encodedLimit()
{
  return qint64(allocationlimit::Megabytes()) << 20;
}

// The rest of the device's content, or a null array when it passes the cap.
// Only what is there is allocated: a sequential device is read in chunks.
QByteArray readBounded(QIODevice& device)
{
  const qint64 limit = encodedLimit();
  if (!device.isSequential()) {
    const qint64 size = device.size() - device.pos();
    return size > limit ? QByteArray() : device.read(size);
  }
  constexpr qint64 kChunk = 1 << 16;
  QByteArray data;
  char chunk[kChunk];
  while (const qint64 got = ReadSome(device, chunk, kChunk)) {
    data.append(chunk, got);
    if (data.size() > limit)
      return {};
  }
  return data;
}

// Reads with a reader of Qt's, unless it names one of our formats or none.
// The size is taken from the header before anything is decoded; a reader
// that cannot tell it is refused when an edge limit is asked for, and left
// to Qt's cap otherwise.
QImage readWith(QImageReader& reader, int maxEdge)
{
  reader.setAutoTransform(true);  // photos stand as their EXIF orientation says
  const QByteArray format = reader.format();
  if (format.isEmpty() || kOwnFormats.contains(format))
    return {};
  const QSize size = reader.size();
  if (size.isValid() ? !allocationlimit::PictureFits(size.width(), size.height(), maxEdge) : maxEdge > 0)
    return {};
  QImage image;
  if (!reader.read(&image) || !allocationlimit::PictureFits(image.width(), image.height(), maxEdge))
    return {};
  return image;
}

// Qt's readers, for formats that are not ours. The reader that the extension
// names is asked first, and alone: finding one by content loads every image
// plugin installed, which costs more than many a decode. When it cannot read
// the content, the content picks the reader.
QImage readWithQt(QByteArray& data, const QString& extension, int maxEdge)
{
  const QByteArray named = extension.toLatin1();
  if (!named.isEmpty() && !kOwnFormats.contains(named)) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, named);
    reader.setAutoDetectImageFormat(false);
    if (reader.canRead())
      return readWith(reader, maxEdge);
  }
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return readWith(reader, maxEdge);
}

// Pictures other than JPEG and PNG: the whole encoded picture is read first
// (within the cap), so that a reader that gives up leaves the bytes for the
// next one. The content picks the reader; the extension only says which
// reader is asked first (a TGA, which has no signature, is tried first only
// then). Every reader refuses, from the header, a picture with a side beyond
// maxEdge (when above 0) or pixels beyond the cap.
QImage decodeEncoded(QByteArray data, const QString& extension, int maxEdge)
{
  allocationlimit::ApplyToQt();
  if (OwnReader own = ownReaderFor(data))
    return own(data, maxEdge);
  if (extension == u"tga" && IsTga(data))
    return ReadTga(data, maxEdge);
  QImage image = readWithQt(data, extension, maxEdge);
  if (image.isNull() && IsTga(data))
    return ReadTga(data, maxEdge);
  return image;
}

// JPEG and PNG pictures are decoded as they are read, straight into their
// rows. Returns whether the device holds one of them; picture is then what
// it decodes to (null when it does not).
bool decodeStreamed(QIODevice& device, int maxEdge, QImage& picture)
{
  if (IsJpeg(device)) {
    ReadJpeg(device, maxEdge, picture);
    return true;
  }
  if (IsPng(device)) {
    ReadPng(device, maxEdge, picture);
    return true;
  }
  return false;
}

QImage decode(QIODevice& device, const QString& extension, int maxEdge)
{
  QImage picture;
  if (decodeStreamed(device, maxEdge, picture))
    return picture;
  return decodeEncoded(readBounded(device), extension, maxEdge);
}

// The file opened for reading, when it is a regular file: a FIFO, a device or
// a folder is refused at once. The open does not wait for a FIFO's writer,
// and the check is made on the opened descriptor, not on the name.
bool openRegularFile(QFile& file, const QString& path)
{
  if (path.startsWith(u':')) {  // a picture compiled into the program
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
  }
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat status;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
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
  return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied).transformed(turn, Qt::SmoothTransformation);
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

// The picture with straight alpha, bytes R, G, B, A, divided exactly
// (StraightenPixels), the same on every processor.
QImage straightAlpha(const QImage& image)
{
  QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (pixels.isNull())
    return {};
  for (int y = 0; y < pixels.height(); ++y)
    StraightenPixels(pixels.scanLine(y), size_t(pixels.width()));
  pixels.reinterpretAsFormat(QImage::Format_RGBA8888);
  return pixels;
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
    return writeWithQt(straightAlpha(pixels), "png", out);
  if (format == u"tif" || format == u"tiff")
    return writeWithQt(straightAlpha(pixels), "tiff", out, -1, kTiffLzw);
  if (format == u"jpg" || format == u"jpeg")
    return writeWithQt(flattenedOnWhite(pixels), "jpeg", out, kJpegQuality);
  if (format == u"bmp")
    return writeWithQt(flattenedOnWhite(pixels), "bmp", out);
  if (format == u"gif")
    return WriteGif(straightAlpha(pixels), out);
  if (format == u"jp2")
    return WriteJpeg2000(straightAlpha(pixels), out);
  return false;
}

// Holds what decodePicture gives in bitmap; false, and bitmap unchanged, when
// it gives no picture or memory runs out. Pixels of 32 bits are converted in
// place.
template <class Decode>
bool takePicture(TpvBitmap& bitmap, Decode decodePicture)
{
  try {
    QImage pixels = decodePicture();
    if (pixels.isNull())
      return false;
    pixels.convertTo(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull() || pixels.format() != QImage::Format_RGBA8888_Premultiplied)
      return false;
    bitmap.SetImage(pixels);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool TpvBitmap::LoadFromFile(const QString& path, int angle)
{
  QFile file;
  if (!openRegularFile(file, path))
    return false;
  return takePicture(*this, [&] { return turned(decode(file, QFileInfo(path).suffix().toLower(), 0), angle); });
}

QSize TpvBitmap::LoadFromFileReduced(const QString& path, int minimumEdge)
{
  QFile file;
  if (!openRegularFile(file, path))
    return {};
  QSize full;
  const bool loaded = takePicture(*this, [&] {
    QImage picture;
    if (IsJpeg(file)) {
      ReadJpegReduced(file, 0, minimumEdge, picture, &full);
      return picture;
    }
    picture = decode(file, QFileInfo(path).suffix().toLower(), 0);
    full = picture.size();
    return picture;
  });
  return loaded ? full : QSize();
}

bool TpvBitmap::LoadFromStream(const QByteArray& data, int maxEdge)
{
  if (data.size() > encodedLimit())
    return false;
  return takePicture(*this, [&] {
    QBuffer buffer;
    buffer.setData(data);  // the bytes are shared, not copied
    buffer.open(QIODevice::ReadOnly);
    QImage picture;
    if (decodeStreamed(buffer, maxEdge, picture))
      return picture;
    return decodeEncoded(data, {}, maxEdge);
  });
}

bool TpvBitmap::LoadFromStream(QIODevice& stream, int maxEdge)
{
  return takePicture(*this, [&] { return decode(stream, {}, maxEdge); });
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
  QBuffer encoded;
  encoded.open(QIODevice::WriteOnly);
  return encode(FImage, format, encoded) && TryReplaceFile(path, encoded.data());
}

QString TpvBitmap::GetFileTypes()
{
  return QStringLiteral("*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.psd;*.jp2;*.png;*.bmp;*.tga;*.icns");
}
