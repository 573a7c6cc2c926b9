#include "tgareader.h"

#include "allocationlimit.h"
#include "bytestream.h"

#include <QtEndian>

#include <algorithm>
#include <optional>

namespace {

constexpr int kMaxRun = 128;  // pixels in one run-length packet

enum ImageType : uchar { Mapped = 1, TrueColour = 2, Grey = 3, RleFlag = 8 };

struct Header {
  int idLength;
  bool hasMap;
  uchar type;  // without the run-length flag
  bool rle;
  int mapFirst, mapLength, mapDepth;
  int width, height;
  int depth;
  int alphaBits;
  bool rightToLeft, topToBottom;
};

// The 18-byte header; leaves r at the image ID.
std::optional<Header> parseHeader(ByteReader& r)
{
  Header h;
  h.idLength = r.U8();
  const uchar mapType = r.U8();
  const uchar type = r.U8();
  h.rle = type & RleFlag;
  h.type = type & ~RleFlag;
  h.mapFirst = r.U16LE();
  h.mapLength = r.U16LE();
  h.mapDepth = r.U8();
  r.Skip(4);  // origin
  h.width = r.U16LE();
  h.height = r.U16LE();
  h.depth = r.U8();
  const uchar descriptor = r.U8();
  if (!r.Ok())
    return {};
  h.alphaBits = descriptor & 0x0F;
  h.rightToLeft = descriptor & 0x10;
  h.topToBottom = descriptor & 0x20;
  h.hasMap = mapType == 1;
  const bool mapDepthOk = !h.hasMap || h.mapDepth == 15 || h.mapDepth == 16 || h.mapDepth == 24 || h.mapDepth == 32;
  bool depthOk = false;
  switch (h.type) {
  case Mapped: depthOk = h.hasMap && h.mapLength > 0 && (h.depth == 8 || h.depth == 16); break;
  case TrueColour: depthOk = h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32; break;
  case Grey: depthOk = h.depth == 8 || h.depth == 16; break;
  default: return {};
  }
  if (mapType > 1 || !mapDepthOk || !depthOk || h.width == 0 || h.height == 0 || (descriptor & 0xC0) != 0 ||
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
  case 24: return qRgb(s[2], s[1], s[0]);
  default:  // 32: blue, green, red, then alpha where the descriptor counts alpha bits
    return qRgba(s[2], s[1], s[0], alphaBits ? s[3] : 255);
  }
}

}  // namespace

bool IsTga(const QByteArray& data)
{
  ByteReader r(data);
  return parseHeader(r).has_value();
}

QImage ReadTga(const QByteArray& data, int maxEdge)
{
  ByteReader r(data);
  const std::optional<Header> header = parseHeader(r);
  if (!header || !allocationlimit::PictureFits(header->width, header->height, maxEdge))
    return {};
  const Header& h = *header;
  r.Skip(h.idLength);
  // The next count bytes; null once the data has run out.
  const auto take = [&](quint64 count) { return reinterpret_cast<const uchar*>(r.Bytes(count).data()); };

  std::vector<QRgb> map;
  if (h.hasMap) {
    const int entryBytes = (h.mapDepth + 7) / 8;
    const uchar* entries = take(quint64(h.mapLength) * entryBytes);
    if (!r.Ok())
      return {};
    if (h.type == Mapped) {
      map.resize(size_t(h.mapLength));
      for (int i = 0; i < h.mapLength; ++i)
        map[size_t(i)] = colourOf(entries + i * entryBytes, h.mapDepth, false, h.mapDepth == 32 ? 8 : 1);
    }
  }

  const int bytes = (h.depth + 7) / 8;
  const qint64 pixels = qint64(h.width) * h.height;
  // Refuse before allocating when the data cannot fill the picture: raw needs
  // every pixel, run-length at least one packet per 128 pixels.
  if (h.rle ? !r.Holds(quint64(pixels + kMaxRun - 1) / kMaxRun, 1 + bytes) : !r.Holds(quint64(pixels), bytes))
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
      put(pixelAt(take(bytes)));
      continue;
    }
    // A run packet holds one pixel, a raw packet all of its pixels; the
    // pixels past the picture's end are dropped.
    const uchar packet = r.U8();
    const int packetPixels = (packet & 0x7F) + 1;
    const uchar* values = take(packet & 0x80 ? bytes : packetPixels * bytes);
    if (!r.Ok())
      return {};
    const qint64 count = std::min<qint64>(packetPixels, pixels - n);
    for (qint64 i = 0; i < count; ++i)
      put(pixelAt(packet & 0x80 ? values : values + i * bytes));
  }
  return image;
}
