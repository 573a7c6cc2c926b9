#include "jp2reader.h"

#include "../allocationlimit.h"
#include "opjstream.h"

#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cstring>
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
  int offset = 0;           // added to signed samples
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
  case OPJ_CLRSPC_EYCC:
    return Model::Ycc;
  case OPJ_CLRSPC_CMYK:
    return colourCount >= 4 ? Model::Cmyk : Model::Rgb;
  default:
    return Model::Rgb;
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

bool headerIsSound(const opj_image_t& image, OPJ_UINT64 tiles, int paletteComponents)
{
  if (paletteComponents > int(kMaxComponents))
    return false;
  if (image.numcomps == 0 || image.numcomps > kMaxComponents || image.x1 <= image.x0 || image.y1 <= image.y0)
    return false;
  if (tiles == 0 || tiles > kMaxTiles)
    return false;
  const int64_t width = int64_t(image.x1) - image.x0, height = int64_t(image.y1) - image.y0;
  if (!allocationlimit::Fits(width * height, 4))
    return false;
  int64_t samples = 0;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > kMaxPrecision)
      return false;
    samples += (width + c.dx - 1) / c.dx * ((height + c.dy - 1) / c.dy);
  }
  samples += paletteComponents * width * height;
  return allocationlimit::Fits(samples, sizeof(OPJ_INT32));
}

QImage toImage(const opj_image_t& image)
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

  QImage out = allocationlimit::NewImage(width, height,
                                         premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                       : QImage::Format_RGBA8888);
  if (out.isNull())
    return {};
  const size_t used = model == Model::Grey ? 1 : model == Model::Cmyk ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    const OPJ_INT32* rows[4] = {};
    for (size_t k = 0; k < used; ++k)
      rows[k] = sampleRow(image, colour[k], y);
    const OPJ_INT32* alphaRow = alphaComp ? sampleRow(image, alpha, y) : nullptr;
    uchar* px = out.scanLine(y);
    for (int x = 0; x < width; ++x, px += 4) {
      int v[4] = {};
      for (size_t k = 0; k < used; ++k)
        v[k] = to8Bits(colour[k], rows[k][colour[k].column[size_t(x)]]);
      switch (model) {
      case Model::Grey:
        px[0] = px[1] = px[2] = uchar(v[0]);
        break;
      case Model::Rgb:
        px[0] = uchar(v[0]), px[1] = uchar(v[1]), px[2] = uchar(v[2]);
        break;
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
      if (premultiplied)
        for (int k = 0; k < 3; ++k)
          px[k] = std::min(px[k], px[3]);
    }
  }
  return out;
}

}  // namespace

bool IsJpeg2000(const QByteArray& data)
{
  return startsWith(data, kJp2Signature, sizeof kJp2Signature) ||
         startsWith(data, kCodestreamStart, sizeof kCodestreamStart);
}

QImage ReadJpeg2000(const QByteArray& data)
{
  const bool jp2 = startsWith(data, kJp2Signature, sizeof kJp2Signature);
  if (!jp2 && !startsWith(data, kCodestreamStart, sizeof kCodestreamStart))
    return {};
  OpjCodec codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  OpjStream stream = OpenOpjReadStream(data);
  if (!codec || !stream)
    return {};
  SilenceOpjCodec(codec.get());
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters))
    return {};

  opj_image_t* header = nullptr;
  const bool read = opj_read_header(stream.get(), codec.get(), &header);
  OpjImage image(header);
  if (!read || !image)
    return {};
  OPJ_UINT64 tiles = 0;
  if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec.get())) {
    tiles = OPJ_UINT64(info->tw) * info->th;
    opj_destroy_cstr_info(&info);
  }
  if (!headerIsSound(*image, tiles, jp2 ? paletteColumns(data) : 0))
    return {};
  const int64_t pixels = int64_t(image->x1 - image->x0) * (image->y1 - image->y0);
  if (pixels >= kThreadedPixels)
    opj_codec_set_threads(codec.get(), std::clamp(QThread::idealThreadCount(), 1, 8));
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
    return {};
  return toImage(*image);
}
