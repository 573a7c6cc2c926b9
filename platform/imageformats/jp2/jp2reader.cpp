#include "jp2reader.h"

#include "allocationlimit.h"
#include "opjstream.h"

#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr uchar kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uchar kCodestreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};  // SOC then SIZ

// A file with more components than colour and opacity is refused: nothing
// beyond four is shown, and each one costs a full plane of 32-bit samples.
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

// How a component's samples map onto the picture's pixels.
struct Channel {
  const opj_image_comp_t* comp = nullptr;
  std::vector<int> column;  // sample column of each picture column
  int shiftDown = 0;        // precision above 8 bits
  int maxValue = 255;
  int offset = 0;  // added to signed samples
};

Channel describe(const opj_image_t& image, const opj_image_comp_t& comp, int width)
{
  Channel ch;
  ch.comp = &comp;
  ch.column.resize(size_t(width));
  for (int x = 0; x < width; ++x) {
    const OPJ_UINT32 sampleX = (image.x0 + OPJ_UINT32(x)) / comp.dx;
    const int64_t col = int64_t(sampleX) - int64_t(comp.x0);
    ch.column[size_t(x)] = int(std::clamp<int64_t>(col, 0, int64_t(comp.w) - 1));
  }
  ch.shiftDown = comp.prec > 8 ? int(comp.prec) - 8 : 0;
  ch.maxValue = int((1u << comp.prec) - 1);
  ch.offset = comp.sgnd ? int(1u << (comp.prec - 1)) : 0;
  return ch;
}

// The sample row of the component that covers picture row y.
const OPJ_INT32* sampleRow(const opj_image_t& image, const Channel& ch, int y)
{
  const opj_image_comp_t& comp = *ch.comp;
  const int64_t row = int64_t((image.y0 + OPJ_UINT32(y)) / comp.dy) - int64_t(comp.y0);
  return comp.data + std::clamp<int64_t>(row, 0, int64_t(comp.h) - 1) * comp.w;
}

inline int to8Bits(const Channel& ch, OPJ_INT32 sample)
{
  const int v = std::clamp(int(sample) + ch.offset, 0, ch.maxValue);
  if (ch.shiftDown)
    return v >> ch.shiftDown;
  return ch.maxValue == 255 ? v : (v * 255 + ch.maxValue / 2) / ch.maxValue;
}

inline uchar clampByte(double v)
{
  return uchar(std::clamp(v + 0.5, 0.0, 255.0));
}

enum class Model { Grey, Rgb, Ycc, Cmyk };

Model modelOf(const opj_image_t& image, size_t colourCount)
{
  if (colourCount < 3)
    return Model::Grey;
  switch (image.color_space) {
  case OPJ_CLRSPC_SYCC:
  case OPJ_CLRSPC_EYCC: return Model::Ycc;
  case OPJ_CLRSPC_CMYK: return colourCount >= 4 ? Model::Cmyk : Model::Rgb;
  default: return Model::Rgb;
  }
}

// The range of the box of the given type among the boxes in [begin, end), or
// {-1, -1}. A box length of 1 is followed by a 64-bit length, 0 runs to end.
std::pair<qsizetype, qsizetype> findBox(const QByteArray& data, qsizetype begin, qsizetype end, const char* type)
{
  const auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(data.constData() + at); };
  while (end - begin >= 8) {
    quint64 length = u32(begin);
    qsizetype headerBytes = 8;
    if (length == 1) {
      if (end - begin < 16)
        break;
      length = qFromBigEndian<quint64>(data.constData() + begin + 8);
      headerBytes = 16;
    } else if (length == 0) {
      length = quint64(end - begin);
    }
    if (length < quint64(headerBytes) || length > quint64(end - begin))
      break;
    if (std::memcmp(data.constData() + begin + 4, type, 4) == 0)
      return {begin + headerBytes, begin + qsizetype(length)};
    begin += qsizetype(length);
  }
  return {-1, -1};
}

// The number of components a JP2 palette makes of one index component, or 0.
int paletteColumns(const QByteArray& data)
{
  const auto header = findBox(data, 0, data.size(), "jp2h");
  if (header.first < 0)
    return 0;
  const auto palette = findBox(data, header.first, header.second, "pclr");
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
  const auto header = findBox(data, 0, data.size(), "jp2h");
  const auto imageHeader = header.first < 0 ? header : findBox(data, header.first, header.second, "ihdr");
  const auto codestream = findBox(data, 0, data.size(), "jp2c");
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

// The decoded picture as 8-bit RGBA. When the first component has a sample
// for every pixel, its buffer becomes the picture's: each pixel is written
// over the 32-bit sample it was made from, after every sample of that pixel
// was read, and the QImage frees the buffer. Otherwise a new image is made.
QImage toImage(opj_image_t& image)
{
  const int width = int(image.x1 - image.x0), height = int(image.y1 - image.y0);
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (!c.data || c.w == 0 || c.h == 0 || c.prec == 0 || c.prec > kMaxPrecision)
      return {};
  }
  // The channel definition marks opacity (1) or premultiplied opacity (2);
  // without one a second or fourth component is taken as opacity.
  std::vector<Channel> colour;
  const opj_image_comp_t* alphaComp = nullptr;
  bool premultiplied = false;
  bool defined = false;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
    defined = defined || image.comps[i].alpha != 0;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (defined ? c.alpha != 0 : false) {
      if (!alphaComp) {
        alphaComp = &c;
        premultiplied = c.alpha == 2;
      }
      continue;
    }
    colour.push_back(describe(image, c, width));
  }
  if (!defined && image.color_space != OPJ_CLRSPC_CMYK && (colour.size() == 2 || colour.size() == 4)) {
    alphaComp = colour.back().comp;
    colour.pop_back();
  }
  if (colour.empty())
    return {};
  const Model model = modelOf(image, colour.size());
  Channel alpha;
  if (alphaComp)
    alpha = describe(image, *alphaComp, width);

  // Premultiplied here, as Qt would, so that no converted copy is needed.
  constexpr QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
  opj_image_comp_t& first = image.comps[0];
  const bool inPlace = first.dx == 1 && first.dy == 1 && first.x0 == image.x0 && first.y0 == image.y0 &&
                       first.w == OPJ_UINT32(width) && first.h == OPJ_UINT32(height);
  auto* const samples = reinterpret_cast<uchar*>(first.data);
  QImage out;
  if (!inPlace && (out = allocationlimit::NewImage(width, height, format)).isNull())
    return {};
  const size_t used = model == Model::Grey ? 1 : model == Model::Cmyk ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    const OPJ_INT32* sampleRows[4] = {};
    for (size_t k = 0; k < used; ++k)
      sampleRows[k] = sampleRow(image, colour[k], y);
    const OPJ_INT32* alphaRow = alphaComp ? sampleRow(image, alpha, y) : nullptr;
    uchar* px = inPlace ? samples + size_t(y) * width * 4 : out.scanLine(y);
    for (int x = 0; x < width; ++x, px += 4) {
      int v[4] = {};
      for (size_t k = 0; k < used; ++k)
        v[k] = to8Bits(colour[k], sampleRows[k][colour[k].column[size_t(x)]]);
      switch (model) {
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
      px[3] = alphaRow ? uchar(to8Bits(alpha, alphaRow[alpha.column[size_t(x)]])) : 255;
      if (premultiplied) {
        for (int k = 0; k < 3; ++k)
          px[k] = std::min(px[k], px[3]);
      } else if (px[3] != 255) {
        const QRgb c = qPremultiply(qRgba(px[0], px[1], px[2], px[3]));
        px[0] = uchar(qRed(c)), px[1] = uchar(qGreen(c)), px[2] = uchar(qBlue(c));
      }
    }
  }
  if (inPlace) {
    out = QImage(
      samples, width, height, qsizetype(width) * 4, format, [](void* p) { opj_image_data_free(p); }, samples);
    if (out.isNull())
      return {};
    first.data = nullptr;  // freed by the QImage now
  }
  return out;
}

// An OpenJPEG decoder over data with the main header read, and the image
// that header describes.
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
  if (!opj_setup_decoder(d.codec.get(), &parameters) || (threads > 1 && !opj_codec_set_threads(d.codec.get(), threads)))
    return {};
  opj_image_t* header = nullptr;
  const bool read = opj_read_header(d.stream.get(), d.codec.get(), &header);
  d.image.reset(header);
  if (!read || !d.image)
    return {};
  return made;
}

}  // namespace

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
  OPJ_UINT64 tiles = 0;
  if (opj_codestream_info_v2_t* info = opj_get_cstr_info(probe->codec.get())) {
    tiles = OPJ_UINT64(info->tw) * info->th;
    opj_destroy_cstr_info(&info);
  }
  const opj_image_t& header = *probe->image;
  if (!headerIsSound(header, tiles, jp2 ? paletteColumns(data) : 0, maxEdge))
    return {};
  const int64_t pixels = int64_t(header.x1 - header.x0) * (header.y1 - header.y0);
  const int threads = pixels >= kThreadedPixels ? std::clamp(QThread::idealThreadCount(), 1, 8) : 1;
  probe.reset();

  std::unique_ptr<Decoder> decoder = openDecoder(data, jp2, threads);
  if (!decoder || !opj_decode(decoder->codec.get(), decoder->stream.get(), decoder->image.get()) ||
      !opj_end_decompress(decoder->codec.get(), decoder->stream.get()))
    return {};
  return toImage(*decoder->image);
}
