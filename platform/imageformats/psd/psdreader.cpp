#include "psdreader.h"

#include "allocationlimit.h"
#include "bytestream.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr char kSignature[] = "8BPS";
constexpr int kMaxChannels = 56;
constexpr quint32 kMaxEdgePsd = 30000, kMaxEdgePsb = 300000;

enum Mode : quint16 {
  ModeBitmap = 0,
  ModeGrey = 1,
  ModeIndexed = 2,
  ModeRgb = 3,
  ModeCmyk = 4,
  ModeMultichannel = 7,
  ModeDuotone = 8,
};
enum Compression : quint16 { Raw = 0, PackBits = 1 };

struct Header {
  bool large;  // version 2: lengths in the layer section and row counts are wider
  int channels;
  int width, height;
  int depth;
  quint16 mode;
};

int colourChannels(quint16 mode)
{
  switch (mode) {
  case ModeRgb: return 3;
  case ModeCmyk: return 4;
  case ModeBitmap:
  case ModeGrey:
  case ModeIndexed:
  case ModeMultichannel:
  case ModeDuotone: return 1;
  default: return 0;  // Lab and others are not read
  }
}

std::optional<Header> readHeader(ByteReader& r)
{
  if (r.Bytes(4) != QByteArrayView(kSignature, 4))
    return {};
  const quint16 version = r.U16BE();
  r.Skip(6);
  Header h;
  h.large = version == 2;
  h.channels = r.U16BE();
  const quint32 height = r.U32BE(), width = r.U32BE();
  h.depth = r.U16BE();
  h.mode = r.U16BE();
  const quint32 maxEdge = h.large ? kMaxEdgePsb : kMaxEdgePsd;
  if (!r.Ok() || (version != 1 && version != 2) || h.channels < 1 || h.channels > kMaxChannels || width == 0 ||
      height == 0 || width > maxEdge || height > maxEdge)
    return {};
  h.width = int(width), h.height = int(height);
  const bool depthFits = h.mode == ModeBitmap    ? h.depth == 1
                         : h.mode == ModeIndexed ? h.depth == 8
                                                 : (h.depth == 8 || h.depth == 16 || h.depth == 32);
  if (!depthFits || colourChannels(h.mode) == 0 || h.channels < colourChannels(h.mode))
    return {};
  return h;
}

// Whether the merged image carries the document's transparency in the
// channel after the colour channels: the layer count is stored negative then.
bool readLayerSection(ByteReader& r, const Header& h, bool& transparent)
{
  const quint64 length = h.large ? r.U64BE() : r.U32BE();
  if (!r.Holds(length))
    return false;
  const qsizetype end = r.Pos() + qsizetype(length);
  transparent = false;
  if (length >= (h.large ? 10u : 6u)) {
    const quint64 layerInfo = h.large ? r.U64BE() : r.U32BE();
    if (layerInfo >= 2)
      transparent = int16_t(r.U16BE()) < 0;
  }
  return r.Ok() && r.Skip(quint64(end - r.Pos()));
}

// Expands one PackBits row into out (rowBytes long). A literal header 0..127
// copies header + 1 bytes; 129..255 repeats the next byte 257 - header times;
// 128 is nothing. Bytes past the row's end are dropped.
bool unpackRow(QByteArrayView in, uchar* out, qsizetype rowBytes)
{
  qsizetype i = 0, o = 0;
  while (o < rowBytes && i < in.size()) {
    const uchar header = uchar(in[i++]);
    if (header < 128) {
      const qsizetype n = header + 1;
      if (in.size() - i < n)
        return false;
      const qsizetype used = std::min(n, rowBytes - o);
      std::memcpy(out + o, in.data() + i, size_t(used));
      i += n, o += used;
    } else if (header > 128) {
      if (i >= in.size())
        return false;
      const qsizetype used = std::min<qsizetype>(257 - header, rowBytes - o);
      std::memset(out + o, uchar(in[i++]), size_t(used));
      o += used;
    }
  }
  return o == rowBytes;
}

// One row of samples reduced to 8 bits a pixel.
void rowTo8Bits(const uchar* row, int depth, int width, uchar* out)
{
  switch (depth) {
  case 1:  // 1 is black
    for (int x = 0; x < width; ++x)
      out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
    break;
  case 8: std::memcpy(out, row, size_t(width)); break;
  case 16:
    for (int x = 0; x < width; ++x)
      out[x] = row[2 * x];
    break;
  case 32:
    for (int x = 0; x < width; ++x) {
      const float v = qFromBigEndian<float>(row + 4 * x);
      out[x] = v > 0 ? (v < 1 ? uchar(v * 255 + 0.5f) : 255) : 0;  // NaN gives 0
    }
    break;
  }
}

}  // namespace

bool IsPsd(const QByteArray& data)
{
  return data.startsWith(kSignature);
}

QImage ReadPsd(const QByteArray& data, int maxEdge)
{
  ByteReader r(data);
  const std::optional<Header> header = readHeader(r);
  if (!header || !allocationlimit::PictureFits(header->width, header->height, maxEdge))
    return {};
  const Header& h = *header;

  const quint32 paletteLength = r.U32BE();
  const QByteArrayView palette = r.Bytes(paletteLength);
  if (!r.Ok() || (h.mode == ModeIndexed && palette.size() < 768))
    return {};
  r.Skip(r.U32BE());  // image resources
  bool transparent = false;
  if (!r.Ok() || !readLayerSection(r, h, transparent))
    return {};
  const quint16 compression = r.U16BE();
  if (!r.Ok() || (compression != Raw && compression != PackBits))
    return {};

  const int colours = colourChannels(h.mode);
  const bool hasAlpha = transparent && h.channels > colours;
  const int used = colours + (hasAlpha ? 1 : 0);
  const qsizetype rowBytes = (qsizetype(h.width) * h.depth + 7) / 8;

  // Row byte counts come first, for every row of every channel.
  std::vector<quint32> counts;
  if (compression == PackBits) {
    const qsizetype rows = qsizetype(h.channels) * h.height;
    const qsizetype countBytes = h.large ? 4 : 2;
    if (!r.Holds(quint64(rows), countBytes))
      return {};
    counts.resize(size_t(rows));
    quint64 total = 0;
    for (quint32& c : counts)
      total += (c = h.large ? r.U32BE() : r.U16BE());
    // Refuse before allocating when the rows cannot be there: a PackBits row
    // takes at least 2 bytes for every 128.
    const quint64 leastPerRow = 2 * quint64((rowBytes + 127) / 128);
    if (!r.Holds(total) || !r.Holds(quint64(used) * h.height, leastPerRow))
      return {};
  } else if (!r.Holds(quint64(used) * h.height, quint64(rowBytes))) {
    return {};
  }

  // Channels are stored one after the other; each row goes straight into its
  // byte of the output pixels: colours into bytes 0 to 2 (grey and palette
  // indices into byte 0), opacity into byte 3. Black ink is applied to the
  // other three inks as its rows come.
  QImage out = allocationlimit::NewImage(h.width, h.height, QImage::Format_RGBA8888);
  if (out.isNull())
    return {};
  std::vector<uchar> row(static_cast<size_t>(rowBytes));
  std::vector<uchar> eight(static_cast<size_t>(h.width));
  for (int c = 0; c < used; ++c) {
    const bool blackInk = h.mode == ModeCmyk && c == 3;
    const int byte = c == colours ? 3 : c;
    for (int y = 0; y < h.height; ++y) {
      const uchar* samples;
      if (compression == PackBits) {
        const QByteArrayView packed = r.Bytes(counts[size_t(c) * h.height + y]);
        if (!r.Ok() || !unpackRow(packed, row.data(), rowBytes))
          return {};
        samples = row.data();
      } else {
        samples = reinterpret_cast<const uchar*>(r.Bytes(quint64(rowBytes)).data());
        if (!r.Ok())
          return {};
      }
      rowTo8Bits(samples, h.depth, h.width, eight.data());
      uchar* px = out.scanLine(y);
      for (int x = 0; x < h.width; ++x, px += 4) {
        if (blackInk) {  // stored inverted: 255 is no ink
          for (int k = 0; k < 3; ++k)
            px[k] = uchar(px[k] * eight[size_t(x)] / 255);
        } else {
          px[byte] = eight[size_t(x)];
        }
      }
    }
  }

  const uchar* pal = reinterpret_cast<const uchar*>(palette.data());
  for (int y = 0; y < h.height; ++y) {
    uchar* px = out.scanLine(y);
    for (int x = 0; x < h.width; ++x, px += 4) {
      switch (h.mode) {
      case ModeRgb:
      case ModeCmyk: break;
      case ModeIndexed:  // 256 reds, then 256 greens, then 256 blues
        for (int k = 2; k >= 0; --k)
          px[k] = pal[256 * k + px[0]];
        break;
      default: px[1] = px[2] = px[0]; break;
      }
      if (!hasAlpha)
        px[3] = 255;
      // The merged image of a transparent document is matted with white.
      if (hasAlpha && px[3] != 0 && px[3] != 255) {
        const int a = px[3];
        for (int k = 0; k < 3; ++k)
          px[k] = uchar(std::clamp((int(px[k]) - (255 - a)) * 255 / a, 0, 255));
      }
    }
  }
  return out;
}
