#include "tgareader.h"

#include "../allocationlimit.h"

#include <QtEndian>

#include <algorithm>
#include <optional>

namespace {

constexpr int kHeaderBytes = 18;
constexpr int kMaxRun = 128;  // pixels in one run-length packet

enum ImageType : uchar { Mapped = 1, TrueColour = 2, Grey = 3, RleFlag = 8 };

struct Header {
  int idLength;
  bool hasMap;
  uchar type;      // without the run-length flag
  bool rle;
  int mapFirst, mapLength, mapDepth;
  int width, height;
  int depth;
  int alphaBits;
  bool rightToLeft, topToBottom;
};

std::optional<Header> parseHeader(const QByteArray& d)
{
  if (d.size() < kHeaderBytes)
    return {};
  const auto* p = reinterpret_cast<const uchar*>(d.constData());
  Header h;
  h.idLength = p[0];
  const uchar mapType = p[1];
  h.rle = p[2] & RleFlag;
  h.type = p[2] & ~RleFlag;
  h.mapFirst = qFromLittleEndian<quint16>(p + 3);
  h.mapLength = qFromLittleEndian<quint16>(p + 5);
  h.mapDepth = p[7];
  h.width = qFromLittleEndian<quint16>(p + 12);
  h.height = qFromLittleEndian<quint16>(p + 14);
  h.depth = p[16];
  h.alphaBits = p[17] & 0x0F;
  h.rightToLeft = p[17] & 0x10;
  h.topToBottom = p[17] & 0x20;
  h.hasMap = mapType == 1;
  const bool mapDepthOk = !h.hasMap || h.mapDepth == 15 || h.mapDepth == 16 || h.mapDepth == 24 || h.mapDepth == 32;
  bool depthOk = false;
  switch (h.type) {
  case Mapped:
    depthOk = h.hasMap && h.mapLength > 0 && (h.depth == 8 || h.depth == 16);
    break;
  case TrueColour:
    depthOk = h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    break;
  case Grey:
    depthOk = h.depth == 8 || h.depth == 16;
    break;
  default:
    return {};
  }
  if (mapType > 1 || !mapDepthOk || !depthOk || h.width == 0 || h.height == 0 || (p[17] & 0xC0) != 0 ||
      h.alphaBits > 8)
    return {};
  return h;
}

// One pixel of `bytes` bytes as straight RGBA.
QRgb colourOf(const uchar* s, int depth, bool grey, int alphaBits)
{
  if (grey)
    return qRgba(s[0], s[0], s[0], depth == 16 ? s[1] : 255);
  switch (depth) {
  case 15:
  case 16: {
    const quint16 v = qFromLittleEndian<quint16>(s);
    const auto expand = [](int five) { return (five << 3) | (five >> 2); };
    const int alpha = depth == 16 && alphaBits == 1 ? ((v & 0x8000) ? 255 : 0) : 255;
    return qRgba(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31), alpha);
  }
  case 24:
    return qRgb(s[2], s[1], s[0]);
  default:  // 32: blue, green, red, then alpha where the descriptor counts alpha bits
    return qRgba(s[2], s[1], s[0], alphaBits ? s[3] : 255);
  }
}

}  // namespace

bool IsTga(const QByteArray& data)
{
  return parseHeader(data).has_value();
}

QImage ReadTga(const QByteArray& data, int maxEdge)
{
  const std::optional<Header> header = parseHeader(data);
  if (!header || !allocationlimit::PictureFits(header->width, header->height, maxEdge))
    return {};
  const Header& h = *header;
  const auto* p = reinterpret_cast<const uchar*>(data.constData());
  const qsizetype size = data.size();
  qsizetype pos = kHeaderBytes + h.idLength;

  std::vector<QRgb> map;
  if (h.hasMap) {
    const int entryBytes = (h.mapDepth + 7) / 8;
    if (size - pos < qsizetype(h.mapLength) * entryBytes)
      return {};
    if (h.type == Mapped) {
      map.resize(size_t(h.mapLength));
      for (int i = 0; i < h.mapLength; ++i)
        map[size_t(i)] = colourOf(p + pos + i * entryBytes, h.mapDepth, false, h.mapDepth == 32 ? 8 : 1);
    }
    pos += qsizetype(h.mapLength) * entryBytes;
  }

  const int bytes = (h.depth + 7) / 8;
  const qint64 pixels = qint64(h.width) * h.height;
  // Refuse before allocating when the data cannot fill the picture: raw needs
  // every pixel, run-length at least one packet per 128 pixels.
  const qint64 needed = h.rle ? (pixels + kMaxRun - 1) / kMaxRun * (1 + bytes) : pixels * bytes;
  if (size - pos < needed)
    return {};
  QImage image = allocationlimit::NewImage(h.width, h.height, QImage::Format_ARGB32);
  if (image.isNull())
    return {};

  const auto pixelAt = [&](const uchar* s) -> QRgb {
    if (h.type != Mapped)
      return colourOf(s, h.depth, h.type == Grey, h.alphaBits);
    const int index = (h.depth == 8 ? s[0] : qFromLittleEndian<quint16>(s)) - h.mapFirst;
    return index >= 0 && index < int(map.size()) ? map[size_t(index)] : qRgba(0, 0, 0, 255);
  };
  // Pixels come in file order; rows bottom-up unless the descriptor says
  // top-down, each row left to right unless it says right to left.
  qint64 n = 0;
  const auto put = [&](QRgb c) {
    const int fileRow = int(n / h.width), fileColumn = int(n % h.width);
    const int y = h.topToBottom ? fileRow : h.height - 1 - fileRow;
    const int x = h.rightToLeft ? h.width - 1 - fileColumn : fileColumn;
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = c;
    ++n;
  };
  while (n < pixels) {
    if (!h.rle) {
      put(pixelAt(p + pos));
      pos += bytes;
      continue;
    }
    if (pos >= size)
      return {};
    const uchar packet = p[pos++];
    const qint64 count = std::min<qint64>((packet & 0x7F) + 1, pixels - n);
    if (packet & 0x80) {
      if (size - pos < bytes)
        return {};
      const QRgb c = pixelAt(p + pos);
      pos += bytes;
      for (qint64 i = 0; i < count; ++i)
        put(c);
    } else {
      if (size - pos < qsizetype((packet & 0x7F) + 1) * bytes)
        return {};
      for (qint64 i = 0; i < count; ++i, pos += bytes)
        put(pixelAt(p + pos));
      pos += qsizetype((packet & 0x7F) + 1 - count) * bytes;
    }
  }
  return image;
}
