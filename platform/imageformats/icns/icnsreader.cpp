#include "icnsreader.h"

#include "../jp2/jp2reader.h"
#include "allocationlimit.h"
#include "bytestream.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr char kMagic[] = "icns";
constexpr qsizetype kHeaderBytes = 8;  // type code, 32-bit big-endian length
constexpr char kArgbMagic[] = "ARGB";
constexpr uchar kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

enum class Coding {
  Planes,     // red, green, blue planes, each run-length coded; alpha in a mask element
  Contained,  // a PNG, a JPEG 2000 file or "ARGB" and four run-length coded planes
};

struct ElementKind {
  char type[5];
  int edge;  // pixels
  Coding coding;
  char mask[5];     // the mask element of a Planes element
  int prefixBytes;  // bytes before the coded planes
};

// "it32" alone carries four zero bytes before its planes; every other planes
// element starts with the red plane at once, even where its first byte is 0.
constexpr ElementKind kKinds[] = {
  {"is32", 16, Coding::Planes, "s8mk", 0},  {"il32", 32, Coding::Planes, "l8mk", 0},
  {"ih32", 48, Coding::Planes, "h8mk", 0},  {"it32", 128, Coding::Planes, "t8mk", 4},
  {"ic04", 16, Coding::Contained, "", 0},   {"ic05", 32, Coding::Contained, "", 0},
  {"icsb", 18, Coding::Contained, "", 0},   {"icsB", 36, Coding::Contained, "", 0},
  {"sb24", 24, Coding::Contained, "", 0},   {"SB24", 48, Coding::Contained, "", 0},
  {"icp4", 16, Coding::Contained, "", 0},   {"icp5", 32, Coding::Contained, "", 0},
  {"icp6", 64, Coding::Contained, "", 0},   {"ic07", 128, Coding::Contained, "", 0},
  {"ic08", 256, Coding::Contained, "", 0},  {"ic09", 512, Coding::Contained, "", 0},
  {"ic10", 1024, Coding::Contained, "", 0}, {"ic11", 32, Coding::Contained, "", 0},
  {"ic12", 64, Coding::Contained, "", 0},   {"ic13", 256, Coding::Contained, "", 0},
  {"ic14", 512, Coding::Contained, "", 0},
};

struct Element {
  QByteArray type;
  QByteArrayView data;  // after the 8-byte header
};

const ElementKind* findKind(const QByteArray& type)
{
  for (const ElementKind& kind : kKinds)
    if (type == kind.type)
      return &kind;
  return nullptr;
}

// The elements whose whole length lies inside the file; a length that runs
// past the end, or a header shorter than 8, ends the list.
std::vector<Element> listElements(const QByteArray& file)
{
  std::vector<Element> elements;
  const qsizetype declared = qFromBigEndian<quint32>(file.constData() + 4);
  const qsizetype end = std::min(file.size(), declared);
  qsizetype pos = kHeaderBytes;
  while (end - pos >= kHeaderBytes) {
    const quint32 length = qFromBigEndian<quint32>(file.constData() + pos + 4);
    if (length < kHeaderBytes || length > quint64(end - pos))
      break;
    elements.push_back({file.mid(pos, 4), QByteArrayView(file).sliced(pos + kHeaderBytes, length - kHeaderBytes)});
    pos += length;
  }
  return elements;
}

// Decodes one run-length coded plane of count bytes from in into every fourth
// byte of out. A literal packet: header 0..127, then header + 1 bytes; a run
// packet: header 128..255, then one byte standing for header - 125 copies. A
// packet that runs past the plane's end is cut there. Returns false when the
// data ends before the plane is full.
bool decodePlane(ByteReader& in, uchar* out, qsizetype count)
{
  qsizetype filled = 0;
  while (filled < count) {
    const uchar header = in.U8();
    const bool literal = header < 0x80;
    const QByteArrayView values = in.Bytes(literal ? header + 1 : 1);
    if (!in.Ok())
      return false;
    const qsizetype used = std::min<qsizetype>(literal ? header + 1 : header - 125, count - filled);
    for (qsizetype i = 0; i < used; ++i)
      out[4 * (filled + i)] = uchar(values[literal ? i : 0]);
    filled += used;
  }
  return true;
}

// planeBytes[i] is the byte offset in an RGBA pixel that plane i fills.
QImage decodePlanes(QByteArrayView data, int edge, std::initializer_list<int> planeBytes)
{
  QImage image(edge, edge, QImage::Format_RGBA8888);
  image.fill(Qt::black);  // opaque until a mask or an alpha plane says otherwise
  uchar* pixels = image.bits();
  ByteReader in(data);
  for (int byte : planeBytes)
    if (!decodePlane(in, pixels + byte, qsizetype(edge) * edge))
      return {};
  return image;
}

// The size comes from the PNG header before anything is decoded.
QImage decodePng(QByteArrayView data, int maxEdge)
{
  QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  allocationlimit::ApplyToQt();
  const QSize size = reader.size();
  if (!allocationlimit::PictureFits(size.width(), size.height(), maxEdge))
    return {};
  QImage image;
  return reader.read(&image) && image.size() == size ? image : QImage();
}

// Planes are as large as the kind says; PNG and JPEG 2000 say it themselves.
QImage decodeContained(QByteArrayView data, int edge, int maxEdge)
{
  if (data.startsWith(QByteArrayView(kArgbMagic, 4)))
    return maxEdge > 0 && edge > maxEdge ? QImage() : decodePlanes(data.sliced(4), edge, {3, 0, 1, 2});
  if (data.startsWith(QByteArrayView(kPngSignature, sizeof kPngSignature)))
    return decodePng(data, maxEdge);
  const QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
  if (IsJpeg2000(bytes))
    return ReadJpeg2000(bytes, maxEdge);
  return {};
}

void applyMask(QImage& image, QByteArrayView mask)
{
  const qsizetype count = qsizetype(image.width()) * image.height();
  if (mask.size() < count)
    return;  // a short mask is ignored: the picture stays opaque
  uchar* pixels = image.bits();
  for (qsizetype i = 0; i < count; ++i)
    pixels[4 * i + 3] = uchar(mask[i]);
}

QImage decodeElement(const Element& element, const ElementKind& kind, const std::vector<Element>& all, int maxEdge)
{
  if (kind.coding == Coding::Contained)
    return decodeContained(element.data, kind.edge, maxEdge);
  if (element.data.size() < kind.prefixBytes || (maxEdge > 0 && kind.edge > maxEdge))
    return {};
  QImage image = decodePlanes(element.data.sliced(kind.prefixBytes), kind.edge, {0, 1, 2});
  if (image.isNull())
    return {};
  const auto mask = std::find_if(all.begin(), all.end(), [&](const Element& e) { return e.type == kind.mask; });
  if (mask != all.end())
    applyMask(image, mask->data);
  return image;
}

}  // namespace

bool IsIcns(const QByteArray& data)
{
  return data.startsWith(kMagic);
}

QImage ReadIcns(const QByteArray& data, int maxEdge)
{
  if (!IsIcns(data) || data.size() < kHeaderBytes)
    return {};
  const std::vector<Element> elements = listElements(data);

  struct Candidate {
    const Element* element;
    const ElementKind* kind;
  };
  std::vector<Candidate> candidates;
  for (const Element& element : elements)
    if (const ElementKind* kind = findKind(element.type))
      candidates.push_back({&element, kind});
  // Largest first; a damaged element gives way to the next largest.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.kind->edge > b.kind->edge; });
  for (const Candidate& candidate : candidates) {
    QImage image = decodeElement(*candidate.element, *candidate.kind, elements, maxEdge);
    if (!image.isNull())
      return image;
  }
  return {};
}
