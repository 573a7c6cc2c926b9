#include "jp2reader.h"

#include "allocationlimit.h"
#include "jp2header.h"
#include "opjstream.h"

#include <QThread>
#include <QtEndian>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr uchar kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uchar kCodestreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};  // SOC then SIZ

// A file with more components than colour and opacity is refused: nothing
// beyond four is shown, and each one costs a plane of 32-bit samples.
constexpr OPJ_UINT32 kMaxComponents = 4;
// Each tile carries fixed bookkeeping; a small picture cut in millions of
// tiles is a decoding bomb.
constexpr OPJ_UINT64 kMaxTiles = 65536;
// Every tile has a tile-part: its SOT marker segment and SOD marker at least.
constexpr int kLeastTileBytes = 14;
constexpr int kMaxPrecision = 31;
// Decoding threads pay off from this many pixels on.
constexpr int64_t kThreadedPixels = 1 << 20;

bool startsWith(const QByteArray& data, const uchar* magic, size_t size)
{
  return size_t(data.size()) >= size && std::memcmp(data.constData(), magic, size) == 0;
}

// How one channel's values become 8 bits, over the samples of one band.
struct Channel {
  const opj_image_comp_t* comp = nullptr;
  std::vector<int> column;              // sample column of each picture column
  const OPJ_UINT32* palette = nullptr;  // the channel's palette column, or null
  int paletteStride = 0;
  int lastEntry = 0;
  int shiftDown = 0;  // precision above 8 bits
  int maxValue = 255;
  int offset = 0;  // added to signed values
};

// The picture on the reference grid: its top left corner and its size.
struct Frame {
  OPJ_UINT32 x0 = 0, y0 = 0;
  int width = 0, height = 0;
};

Channel describe(const Frame& frame, const opj_image_comp_t& comp, const Jp2Channel& plan, const Jp2Channels& all)
{
  Channel ch;
  ch.comp = &comp;
  ch.column.resize(size_t(frame.width));
  for (int x = 0; x < frame.width; ++x) {
    const OPJ_UINT32 sampleX = (frame.x0 + OPJ_UINT32(x)) / comp.dx;
    const int64_t col = int64_t(sampleX) - int64_t(comp.x0);
    ch.column[size_t(x)] = int(std::clamp<int64_t>(col, 0, int64_t(comp.w) - 1));
  }
  if (plan.paletteColumn >= 0) {
    ch.palette = all.palette.data() + plan.paletteColumn;
    ch.paletteStride = all.paletteColumns;
    ch.lastEntry = all.paletteEntries - 1;
  }
  ch.shiftDown = plan.precision > 8 ? int(plan.precision) - 8 : 0;
  ch.maxValue = int((1u << plan.precision) - 1);
  ch.offset = plan.isSigned ? int(1u << (plan.precision - 1)) : 0;
  return ch;
}

// The band's sample row of the channel's component that covers picture row y.
const OPJ_INT32* sampleRow(const Frame& frame, const Channel& ch, int y)
{
  const opj_image_comp_t& comp = *ch.comp;
  const int64_t row = int64_t((frame.y0 + OPJ_UINT32(y)) / comp.dy) - int64_t(comp.y0);
  return comp.data + std::clamp<int64_t>(row, 0, int64_t(comp.h) - 1) * comp.w;
}

inline int to8Bits(const Channel& ch, const OPJ_INT32* row, int x)
{
  OPJ_INT32 sample = row[ch.column[size_t(x)]];
  if (ch.palette)
    sample = OPJ_INT32(ch.palette[size_t(std::clamp(sample, 0, ch.lastEntry)) * size_t(ch.paletteStride)]);
  const int v = int(std::clamp<int64_t>(int64_t(sample) + ch.offset, 0, ch.maxValue));
  if (ch.shiftDown)
    return v >> ch.shiftDown;
  return ch.maxValue == 255 ? v : (v * 255 + ch.maxValue / 2) / ch.maxValue;
}

inline uchar clampByte(double v)
{
  return uchar(std::clamp(v + 0.5, 0.0, 255.0));
}

enum class Model { Grey, Rgb, Ycc, Cmyk };

Model modelOf(OPJ_COLOR_SPACE space, size_t colourCount)
{
  if (colourCount < 3)
    return Model::Grey;
  switch (space) {
  case OPJ_CLRSPC_SYCC:
  case OPJ_CLRSPC_EYCC: return Model::Ycc;
  case OPJ_CLRSPC_CMYK: return colourCount >= 4 ? Model::Cmyk : Model::Rgb;
  default: return Model::Rgb;
  }
}

// The number of components a JP2 palette makes of one index component, or 0.
int paletteColumns(const QByteArray& data)
{
  const auto header = FindJp2Box(data, 0, data.size(), "jp2h");
  if (header.first < 0)
    return 0;
  const auto palette = FindJp2Box(data, header.first, header.second, "pclr");
  if (palette.first < 0 || palette.second - palette.first < 3)
    return 0;
  return uchar(data[palette.first + 2]);  // entries (16 bits), then columns
}

quint32 be32At(const uchar* p)
{
  return qFromBigEndian<quint32>(p);
}

// The smallest code-block a coding style (COD or COC parameters from the
// decomposition levels on) gives each resolution: log2 of its width plus
// log2 of its height, a precinct's size bounding it. Levels is 0 when the
// parameters are cut short.
struct BlockSizes {
  int levels = 0;
  int log2Area[33] = {};
};

BlockSizes blockSizes(const uchar* style, qsizetype bytes, bool precinctsGiven)
{
  BlockSizes sizes;
  if (bytes < 5)
    return sizes;
  const int levels = style[0], blockWidth = (style[1] & 0x0F) + 2, blockHeight = (style[2] & 0x0F) + 2;
  if (levels > 32 || (precinctsGiven && bytes < 5 + levels + 1))
    return sizes;
  for (int r = 0; r <= levels; ++r) {
    const int precinctWidth = precinctsGiven ? style[5 + r] & 0x0F : 15,
              precinctHeight = precinctsGiven ? style[5 + r] >> 4 : 15;
    const int below = r == 0 ? 0 : 1;  // a band is half its resolution's precinct
    sizes.log2Area[r] = std::max(0, std::min(blockWidth, precinctWidth - below)) +
                        std::max(0, std::min(blockHeight, precinctHeight - below));
  }
  sizes.levels = levels;
  return sizes;
}

// Bytes OpenJPEG keeps for every code-block: its record and its share of the
// precinct's tag trees.
constexpr int64_t kBytesPerCodeBlock = 160;

// Whether the code-blocks of a width x height picture of the given number of
// components, cut as style says, keep OpenJPEG's bookkeeping small against
// the picture: within a quarter of its 32-bit pixels, or 64 MB.
bool codeBlocksFit(const BlockSizes& style, int64_t width, int64_t height, int components)
{
  int64_t blocks = 0;
  for (int r = 0; r <= style.levels; ++r) {
    const int shift = style.levels - r;
    const int64_t w = (width + (int64_t(1) << shift) - 1) >> shift, h = (height + (int64_t(1) << shift) - 1) >> shift;
    const int64_t area = int64_t(1) << style.log2Area[r];
    const int64_t bandSamples = r == 0 ? w * h : 3 * ((w + 1) / 2) * ((h + 1) / 2);  // LL, or HL, LH, HH
    blocks += (bandSamples + area - 1) / area;
  }
  return blocks * components * kBytesPerCodeBlock <= std::max<int64_t>(int64_t(64) << 20, width * height);
}

// Walks the marker segments of the main header and of every tile-part header
// and checks the code-blocks of each coding style (COD, COC) they set.
bool codingStylesFit(const uchar* p, qsizetype size, qsizetype at, int64_t width, int64_t height, int components)
{
  constexpr quint16 kSot = 0xFF90, kSod = 0xFF93, kEoc = 0xFFD9, kCod = 0xFF52, kCoc = 0xFF53;
  qsizetype tilePartEnd = -1;  // while in a tile-part header
  while (size - at >= 4) {
    const quint16 marker = qFromBigEndian<quint16>(p + at);
    if (marker == kSod) {  // the tile-part's data follows: on to the next tile-part
      if (tilePartEnd <= at)
        break;
      at = tilePartEnd;
      continue;
    }
    const qsizetype length = qFromBigEndian<quint16>(p + at + 2);
    if (marker == kEoc || length < 2 || size - at - 2 < length)
      break;
    const uchar* segment = p + at + 4;
    const qsizetype segmentBytes = length - 2;
    if (marker == kSot) {
      const quint32 tilePartLength = segmentBytes >= 6 ? qFromBigEndian<quint32>(segment + 2) : 0;
      if (tilePartLength == 0)  // runs to the end: no more tile-parts to find
        tilePartEnd = size;
      else
        tilePartEnd = at + qsizetype(tilePartLength);
    } else if (marker == kCod || marker == kCoc) {
      const qsizetype skip = marker == kCod ? 5 : (components < 257 ? 2 : 3);  // Scod, SGcod; or Ccoc, Scoc
      if (segmentBytes < skip)
        return false;
      const bool precinctsGiven = segment[marker == kCod ? 0 : skip - 1] & 1;
      const BlockSizes style = blockSizes(segment + skip, segmentBytes - skip, precinctsGiven);
      if (style.levels > 0 && !codeBlocksFit(style, width, height, components))
        return false;
    }
    at += 2 + length;
  }
  return true;
}

// Checks the codestream's SIZ marker segment before OpenJPEG reads it, as
// OpenJPEG allocates for every tile and component of it while reading the
// main header: refuses more components than are decoded, a tile grid beyond
// the limit or beyond what the bytes can hold, and a picture beyond maxEdge or
// the cap. Then the code-blocks, which OpenJPEG sets up for a whole tile.
bool codestreamSizeIsSound(const uchar* p, qsizetype size, int maxEdge)
{
  constexpr qsizetype kFixedBytes = 42;  // SOC, SIZ marker, Lsiz .. Csiz
  if (size < kFixedBytes || std::memcmp(p, kCodestreamStart, sizeof kCodestreamStart) != 0)
    return false;
  const quint32 components = qFromBigEndian<quint16>(p + 40);
  if (components == 0 || components > kMaxComponents || qFromBigEndian<quint16>(p + 4) != 38 + 3 * components ||
      size < kFixedBytes + 3 * qsizetype(components))
    return false;
  const int64_t xEnd = be32At(p + 8), yEnd = be32At(p + 12), x0 = be32At(p + 16), y0 = be32At(p + 20);
  const int64_t tileWidth = be32At(p + 24), tileHeight = be32At(p + 28);
  const int64_t tileX0 = be32At(p + 32), tileY0 = be32At(p + 36);
  if (!allocationlimit::PictureFits(xEnd - x0, yEnd - y0, maxEdge) || tileWidth == 0 || tileHeight == 0 ||
      tileX0 > x0 || tileY0 > y0 || tileX0 + tileWidth <= x0 || tileY0 + tileHeight <= y0)
    return false;
  const int64_t tiles = ((xEnd - tileX0 + tileWidth - 1) / tileWidth) * ((yEnd - tileY0 + tileHeight - 1) / tileHeight);
  if (tiles > int64_t(kMaxTiles) || tiles > size / kLeastTileBytes)
    return false;
  for (quint32 i = 0; i < components; ++i) {
    const uchar* c = p + kFixedBytes + 3 * i;
    if ((c[0] & 0x7F) + 1 > kMaxPrecision || c[1] == 0 || c[2] == 0)
      return false;
  }
  return codingStylesFit(p, size, kFixedBytes + 3 * qsizetype(components), xEnd - x0, yEnd - y0, int(components));
}

// The same for a JP2 file: its image header box, then its codestream box.
bool jp2SizeIsSound(const QByteArray& data, int maxEdge)
{
  const auto header = FindJp2Box(data, 0, data.size(), "jp2h");
  const auto imageHeader = header.first < 0 ? header : FindJp2Box(data, header.first, header.second, "ihdr");
  const auto codestream = FindJp2Box(data, 0, data.size(), "jp2c");
  if (imageHeader.first < 0 || imageHeader.second - imageHeader.first < 14 || codestream.first < 0)
    return false;
  const auto* p = reinterpret_cast<const uchar*>(data.constData());
  const quint32 height = be32At(p + imageHeader.first), width = be32At(p + imageHeader.first + 4);
  const quint32 components = qFromBigEndian<quint16>(p + imageHeader.first + 8);
  return components >= 1 && components <= kMaxComponents && allocationlimit::PictureFits(width, height, maxEdge) &&
         codestreamSizeIsSound(p + codestream.first, codestream.second - codestream.first, maxEdge);
}

bool headerIsSound(const opj_image_t& image, OPJ_UINT64 tiles, int paletteComponents, int maxEdge)
{
  if (paletteComponents > int(kMaxComponents))
    return false;
  if (image.numcomps == 0 || image.numcomps > kMaxComponents || image.x1 <= image.x0 || image.y1 <= image.y0)
    return false;
  if (tiles == 0 || tiles > kMaxTiles)
    return false;
  const int64_t width = int64_t(image.x1) - image.x0, height = int64_t(image.y1) - image.y0;
  if (!allocationlimit::PictureFits(width, height, maxEdge))
    return false;
  int64_t samples = 0;  // OpenJPEG holds 32 bits for each
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > kMaxPrecision)
      return false;
    samples += (width + c.dx - 1) / c.dx * ((height + c.dy - 1) / c.dy);
  }
  samples += paletteComponents * width * height;
  return allocationlimit::Fits(samples, sizeof(OPJ_INT32));
}

// Which channels make the picture's colour and its opacity. The channel
// definition marks opacity (1) or premultiplied opacity (2); without one a
// second or fourth channel is taken as opacity.
struct Layout {
  Model model = Model::Grey;
  std::vector<const Jp2Channel*> colour;
  const Jp2Channel* alpha = nullptr;
  bool premultiplied = false;
};

bool planLayout(const Jp2Channels& channels, Layout& layout)
{
  for (const Jp2Channel& c : channels.channels) {
    if (c.precision == 0 || c.precision > kMaxPrecision)
      return false;
    if (channels.defined && c.type != 0) {
      if (!layout.alpha) {
        layout.alpha = &c;
        layout.premultiplied = c.type == 2;
      }
      continue;
    }
    layout.colour.push_back(&c);
  }
  if (!channels.defined && channels.colourSpace != OPJ_CLRSPC_CMYK &&
      (layout.colour.size() == 2 || layout.colour.size() == 4)) {
    layout.alpha = layout.colour.back();
    layout.colour.pop_back();
  }
  if (layout.colour.empty())
    return false;
  layout.model = modelOf(channels.colourSpace, layout.colour.size());
  return true;
}

// Picture rows [first, last) as 8-bit RGBA, premultiplied as Qt would, from
// a band of decoded samples that covers them. out may be the buffer of the
// first component's samples when that component has one for every pixel.
bool writeRows(const opj_image_t& band, const Frame& frame, const Jp2Channels& channels, const Layout& layout,
               int first, int last, QImage& out)
{
  const auto describeChannel = [&](const Jp2Channel& plan) -> std::optional<Channel> {
    if (plan.component >= band.numcomps)
      return std::nullopt;
    const opj_image_comp_t& c = band.comps[plan.component];
    if (!c.data || c.w == 0 || c.h == 0)
      return std::nullopt;
    return describe(frame, c, plan, channels);
  };
  const size_t used = layout.model == Model::Grey ? 1 : layout.model == Model::Cmyk ? 4 : 3;
  std::vector<Channel> colour;
  for (size_t k = 0; k < used; ++k) {
    std::optional<Channel> ch = describeChannel(*layout.colour[k]);
    if (!ch)
      return false;
    colour.push_back(std::move(*ch));
  }
  std::optional<Channel> alpha;
  if (layout.alpha && !(alpha = describeChannel(*layout.alpha)))
    return false;

  for (int y = first; y < last; ++y) {
    const OPJ_INT32* sampleRows[4] = {};
    for (size_t k = 0; k < used; ++k)
      sampleRows[k] = sampleRow(frame, colour[k], y);
    const OPJ_INT32* alphaRow = alpha ? sampleRow(frame, *alpha, y) : nullptr;
    uchar* px = out.scanLine(y);
    for (int x = 0; x < frame.width; ++x, px += 4) {
      // Every value of the pixel first: out may lie over the samples.
      int v[4] = {};
      for (size_t k = 0; k < used; ++k)
        v[k] = to8Bits(colour[k], sampleRows[k], x);
      const uchar opacity = alphaRow ? uchar(to8Bits(*alpha, alphaRow, x)) : 255;
      switch (layout.model) {
      case Model::Grey: px[0] = px[1] = px[2] = uchar(v[0]); break;
      case Model::Rgb: px[0] = uchar(v[0]), px[1] = uchar(v[1]), px[2] = uchar(v[2]); break;
      case Model::Ycc: {
        const double cb = v[1] - 128.0, cr = v[2] - 128.0;
        px[0] = clampByte(v[0] + 1.402 * cr);
        px[1] = clampByte(v[0] - 0.344136 * cb - 0.714136 * cr);
        px[2] = clampByte(v[0] + 1.772 * cb);
        break;
      }
      case Model::Cmyk:
        for (int k = 0; k < 3; ++k)
          px[k] = uchar((255 - v[k]) * (255 - v[3]) / 255);
        break;
      }
      px[3] = opacity;
      if (layout.premultiplied) {
        for (int k = 0; k < 3; ++k)
          px[k] = std::min(px[k], px[3]);
      } else if (px[3] != 255) {
        const QRgb c = qPremultiply(qRgba(px[0], px[1], px[2], px[3]));
        px[0] = uchar(qRed(c)), px[1] = uchar(qGreen(c)), px[2] = uchar(qBlue(c));
      }
    }
  }
  return true;
}

// An OpenJPEG decoder over data with the main header read, and the image
// that header describes. The JP2 palette, mapping and channel definition are
// applied by us, straight into the picture: OpenJPEG would make a plane of
// samples for each palette column, and apply them to one band only.
struct Decoder {
  OpjCodec codec;
  OpjStream stream;
  OpjImage image;
};

std::unique_ptr<Decoder> openDecoder(const QByteArray& data, bool jp2, int threads)
{
  auto made = std::make_unique<Decoder>(
    Decoder{OpjCodec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K)), OpenOpjReadStream(data), {}});
  Decoder& d = *made;
  if (!d.codec || !d.stream)
    return {};
  SilenceOpjCodec(d.codec.get());
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
  if (!opj_setup_decoder(d.codec.get(), &parameters) || (threads > 1 && !opj_codec_set_threads(d.codec.get(), threads)))
    return {};
  opj_image_t* header = nullptr;
  const bool read = opj_read_header(d.stream.get(), d.codec.get(), &header);
  d.image.reset(header);
  if (!read || !d.image)
    return {};
  return made;
}

// The picture written over the samples of its first component, when that
// component has one for every pixel, so that no second picture is needed;
// the QImage frees the buffer. Otherwise a new picture.
QImage pictureFor(opj_image_t& image, const Frame& frame)
{
  constexpr QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
  opj_image_comp_t& first = image.comps[0];
  if (!(first.data && first.dx == 1 && first.dy == 1 && first.x0 == frame.x0 && first.y0 == frame.y0 &&
        first.w == OPJ_UINT32(frame.width) && first.h == OPJ_UINT32(frame.height)))
    return allocationlimit::NewImage(frame.width, frame.height, format);
  auto* const samples = reinterpret_cast<uchar*>(first.data);
  QImage out(
    samples, frame.width, frame.height, qsizetype(frame.width) * 4, format, [](void* p) { opj_image_data_free(p); },
    samples);
  if (!out.isNull())
    first.data = nullptr;  // the QImage's now
  return out;
}

// The picture decoded at once.
QImage decodeWhole(Decoder& d, const Frame& frame, const Jp2Channels& channels, const Layout& layout)
{
  if (!opj_decode(d.codec.get(), d.stream.get(), d.image.get()) || !opj_end_decompress(d.codec.get(), d.stream.get()))
    return {};
  opj_image_t band = *d.image;  // the samples' layout, kept as pictureFor takes the first component's
  std::vector<opj_image_comp_t> comps(band.comps, band.comps + band.numcomps);
  band.comps = comps.data();
  QImage out = pictureFor(*d.image, frame);
  if (out.isNull() || !writeRows(band, frame, channels, layout, 0, frame.height, out))
    return {};
  return out;
}

// The tile grid, as far as bands of rows need it.
struct TileGrid {
  OPJ_UINT32 y0 = 0, height = 0;  // of the first row of tiles, and of each
  OPJ_UINT32 rows = 0;
  OPJ_UINT64 tiles = 0;
};

// A picture of several rows of tiles is decoded a row at a time, each by a
// decoder of its own (OpenJPEG decodes a picture of several tiles once per
// decoder), so that only one row of tiles' samples is held beside the
// picture. Each decoder reads past the tile headers before its row again: at
// most this many in all.
constexpr OPJ_UINT64 kMaxTileHeaderReads = 1 << 16;
// A picture of one tile is decoded whole while OpenJPEG's working set for it,
// its 32-bit samples and its copy of the codestream, stays within this: 24 MP
// of RGB take 290 MB lossy, 325 MB lossless. Bands of any thickness take
// about twice the time of the whole decode (OpenJPEG transforms part of a
// tile on one thread).
constexpr int64_t kWholeDecodeBytes = int64_t(384) << 20;
// Bands hold the 32-bit picture beside OpenJPEG's working set for them, about
// a fifth of the samples and 2.5 times a band's own; with fewer samples than
// this a pixel (grey, sub-sampled colour) they save little or nothing.
constexpr int64_t kBandedSamplesPerPixel = 2;
// Larger pictures are decoded in bands of rows by one decoder, which keeps the
// compressed tile between bands, each band's samples within this. Time falls
// as bands thicken up to about 12 MB of samples, then no further; at 8 MB a
// 64 MP RGB picture (bands of 64 rows) peaks at 1.6 times its 32-bit pixels,
// at 12 MB at 1.7 times.
constexpr int64_t kBandBytes = 8 << 20;
// Every band but the first starts on a multiple of this many rows of the
// reference grid. OpenJPEG's wavelet over part of a tile rounds a few lossy
// samples otherwise than over the whole tile at some band edges (48 rows
// apart, say); on multiples of 64 it matched the whole decode in every
// picture tried. The code-blocks a band touches at each level span 64 rows
// or more, and every band reads all the tile's packet headers again, so
// thinner bands would save little memory and cost time.
constexpr OPJ_UINT64 kBandStep = 64;

// Whether every band's edges stay within OpenJPEG's signed coordinates and
// split no sample row of a sub-sampled component.
bool bandsFit(const opj_image_t& header, const Frame& frame, OPJ_UINT64 step)
{
  if (int64_t(frame.x0) + frame.width > std::numeric_limits<OPJ_INT32>::max() ||
      int64_t(frame.y0) + frame.height > std::numeric_limits<OPJ_INT32>::max())
    return false;
  for (OPJ_UINT32 i = 0; i < header.numcomps; ++i)
    if (step % header.comps[i].dy != 0)
      return false;
  return true;
}

bool tileRowsPayOff(const opj_image_t& header, const TileGrid& grid, const Frame& frame)
{
  // A sub-sampled component's rows must not straddle two rows of tiles.
  return grid.rows >= 2 && grid.tiles * grid.rows <= kMaxTileHeaderReads && bandsFit(header, frame, grid.height) &&
         std::all_of(header.comps, header.comps + header.numcomps,
                     [&](const opj_image_comp_t& c) { return grid.y0 % c.dy == 0; });
}

// How pictures of one tile are cut into bands: SetJpeg2000Banding.
std::atomic<Jpeg2000Banding> gBanding{Jpeg2000Banding::BySize};

// Rows of the reference grid in each band of a picture of one tile, or 0 when
// the picture is decoded whole: as many multiples of kBandStep as keep a
// band's samples within kBandBytes.
OPJ_UINT32 bandHeight(const opj_image_t& header, const TileGrid& grid, const Frame& frame, int64_t codestreamBytes)
{
  const Jpeg2000Banding banding = gBanding.load();
  if (grid.tiles != 1 || banding == Jpeg2000Banding::Never)
    return 0;
  int64_t rowBytes = 0;  // the samples of one row of the reference grid, 32 bits each
  for (OPJ_UINT32 i = 0; i < header.numcomps; ++i)
    rowBytes += (int64_t(frame.width) + header.comps[i].dx - 1) / header.comps[i].dx * 4 / header.comps[i].dy;
  const int64_t sampleBytes = rowBytes * frame.height, pixelBytes = int64_t(frame.width) * frame.height * 4;
  if (banding == Jpeg2000Banding::BySize &&
      (sampleBytes + codestreamBytes <= kWholeDecodeBytes || sampleBytes < kBandedSamplesPerPixel * pixelBytes))
    return 0;
  OPJ_UINT64 step = kBandStep;  // and a multiple of every component's sub-sampling
  for (OPJ_UINT32 i = 0; i < header.numcomps; ++i)
    step = std::lcm(step, OPJ_UINT64(header.comps[i].dy));
  if (step >= OPJ_UINT64(frame.height) || !bandsFit(header, frame, step))
    return 0;
  const int64_t steps = banding == Jpeg2000Banding::Thinnest
                          ? 1
                          : std::max<int64_t>(1, kBandBytes / std::max<int64_t>(1, rowBytes * int64_t(step)));
  return OPJ_UINT32(std::min<int64_t>(steps * int64_t(step), frame.height));
}

// A band of kBandStep rows of a picture 16,000 pixels wide in four components.
constexpr int64_t kOverlappedBandBytes = 16 << 20;

// Writes bands of decoded samples into the picture on a thread of its own,
// one band at a time, while the decoder goes on to the next band. The
// samples are taken from the decoder's image, which then allocates the next
// band's anew. A band whose samples pass kOverlappedBandBytes (a row of large
// tiles) is written before the next is decoded, so that at most one such
// band is held.
class BandWriter {
public:
  BandWriter(QImage& out, const Frame& frame, const Jp2Channels& channels, const Layout& layout)
    : FOut(out), FFrame(frame), FChannels(channels), FLayout(layout)
  {
  }
  ~BandWriter() { Finish(); }

  // Takes the samples of rows [top, bottom) of the reference grid from image;
  // false when an earlier band could not be written.
  bool Add(opj_image_t& image, int64_t top, int64_t bottom)
  {
    auto band = std::make_shared<Samples>(image);
    if (!Finish())
      return false;
    // Without a thread to be had, libstdc++ runs the task on Finish().
    FPending = std::async([this, band, first = int(top - FFrame.y0), last = int(bottom - FFrame.y0)] {
      return writeRows(band->image, FFrame, FChannels, FLayout, first, last, FOut);
    });
    return band->Bytes() <= kOverlappedBandBytes || Finish();
  }

  // Waits for the band being written; whether every band was written.
  bool Finish()
  {
    if (FPending.valid())
      FWritten = FPending.get() && FWritten;
    return FWritten;
  }

private:
  // A band's samples and their layout, freed with it.
  struct Samples {
    explicit Samples(opj_image_t& from) : image(from), comps(from.comps, from.comps + from.numcomps)
    {
      image.comps = comps.data();
      for (OPJ_UINT32 i = 0; i < from.numcomps; ++i)
        from.comps[i].data = nullptr;
    }
    ~Samples()
    {
      for (opj_image_comp_t& c : comps)
        opj_image_data_free(c.data);
    }
    int64_t Bytes() const
    {
      int64_t sum = 0;
      for (const opj_image_comp_t& c : comps)
        sum += int64_t(c.w) * c.h * int64_t(sizeof(OPJ_INT32));
      return sum;
    }
    opj_image_t image;
    std::vector<opj_image_comp_t> comps;
  };

  QImage& FOut;
  const Frame& FFrame;
  const Jp2Channels& FChannels;
  const Layout& FLayout;
  std::future<bool> FPending;
  bool FWritten = true;
};

// Decodes the picture's rows [top, bottom) of the reference grid with the
// decoder, its area set to them, and hands them to the writer.
bool decodeBand(Decoder& d, const Frame& frame, int64_t top, int64_t bottom, BandWriter& writer)
{
  return opj_set_decode_area(d.codec.get(), d.image.get(), OPJ_INT32(frame.x0), OPJ_INT32(top),
                             OPJ_INT32(int64_t(frame.x0) + frame.width), OPJ_INT32(bottom)) &&
         opj_decode(d.codec.get(), d.stream.get(), d.image.get()) && writer.Add(*d.image, top, bottom);
}

QImage decodeTileRows(const QByteArray& data, bool jp2, int threads, const TileGrid& grid, const Frame& frame,
                      const Jp2Channels& channels, const Layout& layout)
{
  QImage out = allocationlimit::NewImage(frame.width, frame.height, QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull())
    return {};
  BandWriter writer(out, frame, channels, layout);
  const int64_t y1 = int64_t(frame.y0) + frame.height;
  for (OPJ_UINT32 row = 0; row < grid.rows; ++row) {
    const int64_t top = std::max<int64_t>(frame.y0, grid.y0 + int64_t(row) * grid.height);
    const int64_t bottom = std::min<int64_t>(y1, grid.y0 + int64_t(row + 1) * grid.height);
    if (top >= bottom)
      continue;
    std::unique_ptr<Decoder> d = openDecoder(data, jp2, threads);
    if (!d || !decodeBand(*d, frame, top, bottom, writer) ||
        (bottom == y1 && !opj_end_decompress(d->codec.get(), d->stream.get())))
      return {};
  }
  return writer.Finish() ? out : QImage();
}

// OpenJPEG allocates and frees each band's code-block and wavelet buffers,
// tens of megabytes at the top of the heap. At glibc's starting thresholds
// every band's buffers are handed back to the kernel and faulted in anew,
// which makes the decode several times slower. The thresholds are set once
// to those glibc reaches by itself after freeing a large block (32 MB mapped,
// 64 MB kept), and what the decode leaves free is handed back after it.
void keepBandBuffers()
{
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  });
#endif
}

void releaseBandBuffers()
{
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// A picture of one tile in bands of rows, each band's edges on multiples of
// rows of the reference grid, by one decoder.
QImage decodeBands(Decoder& d, OPJ_UINT32 rows, const Frame& frame, const Jp2Channels& channels, const Layout& layout)
{
  QImage out = allocationlimit::NewImage(frame.width, frame.height, QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull())
    return {};
  BandWriter writer(out, frame, channels, layout);
  const int64_t y1 = int64_t(frame.y0) + frame.height;
  for (int64_t top = frame.y0; top < y1;) {
    const int64_t bottom = std::min<int64_t>(y1, (top / rows + 1) * rows);
    if (!decodeBand(d, frame, top, bottom, writer))
      return {};
    top = bottom;
  }
  return writer.Finish() && opj_end_decompress(d.codec.get(), d.stream.get()) ? out : QImage();
}

}  // namespace

void SetJpeg2000Banding(Jpeg2000Banding banding)
{
  gBanding.store(banding);
}

bool IsJpeg2000(const QByteArray& data)
{
  return startsWith(data, kJp2Signature, sizeof kJp2Signature) ||
         startsWith(data, kCodestreamStart, sizeof kCodestreamStart);
}

// The header is checked by us first, then by OpenJPEG.
QImage ReadJpeg2000(const QByteArray& data, int maxEdge)
{
  const bool jp2 = startsWith(data, kJp2Signature, sizeof kJp2Signature);
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
  if (jp2 ? !jp2SizeIsSound(data, maxEdge) : !codestreamSizeIsSound(bytes, data.size(), maxEdge))
    return {};
  // OpenJPEG takes its thread count before the header is read, and the header
  // tells whether threads pay off: it is read once to check it, then again.
  std::unique_ptr<Decoder> probe = openDecoder(data, jp2, 1);
  if (!probe)
    return {};
  TileGrid grid;
  if (opj_codestream_info_v2_t* info = opj_get_cstr_info(probe->codec.get())) {
    grid = {info->ty0, info->tdy, info->th, OPJ_UINT64(info->tw) * info->th};
    opj_destroy_cstr_info(&info);
  }
  const opj_image_t& header = *probe->image;
  if (!headerIsSound(header, grid.tiles, jp2 ? paletteColumns(data) : 0, maxEdge))
    return {};
  const Frame frame{header.x0, header.y0, int(header.x1 - header.x0), int(header.y1 - header.y0)};
  const int threads =
    int64_t(frame.width) * frame.height >= kThreadedPixels ? std::clamp(QThread::idealThreadCount(), 1, 8) : 1;
  Jp2Channels channels = CodestreamChannels(header);
  if (jp2 && !ReadJp2Channels(data, header, channels))
    return {};
  Layout layout;
  if (!planLayout(channels, layout))
    return {};
  const bool tileRows = tileRowsPayOff(header, grid, frame);
  const OPJ_UINT32 bandRows = tileRows ? 0 : bandHeight(header, grid, frame, data.size());
  probe.reset();

  if (tileRows)
    return decodeTileRows(data, jp2, threads, grid, frame, channels, layout);
  std::unique_ptr<Decoder> decoder = openDecoder(data, jp2, threads);
  if (!decoder)
    return {};
  if (bandRows) {
    keepBandBuffers();
    QImage out = decodeBands(*decoder, bandRows, frame, channels, layout);
    decoder.reset();
    releaseBandBuffers();
    return out;
  }
  return decodeWhole(*decoder, frame, channels, layout);
}
