#include "jp2writer.h"

#include "opjstream.h"

#include <QIODevice>

#include <algorithm>

namespace {

constexpr int kMaxResolutions = 6;

bool isOpaque(const QImage& rgba)
{
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar* px = rgba.constScanLine(y);
    for (int x = 0; x < rgba.width(); ++x)
      if (px[4 * x + 3] != 255)
        return false;
  }
  return true;
}

// Every resolution level halves the smaller edge; OpenJPEG refuses levels
// that would leave less than one sample.
int resolutionsFor(int width, int height)
{
  int levels = 1;
  for (int edge = std::min(width, height); edge > 1 && levels < kMaxResolutions; edge /= 2)
    ++levels;
  return levels;
}

}  // namespace

bool WriteJpeg2000(const QImage& image, QIODevice& out)
{
  if (image.isNull())
    return false;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull())
    return false;
  const int width = rgba.width(), height = rgba.height();
  const OPJ_UINT32 count = isOpaque(rgba) ? 3 : 4;

  opj_image_cmptparm_t parts[4] = {};
  for (OPJ_UINT32 i = 0; i < count; ++i) {
    parts[i].dx = parts[i].dy = 1;
    parts[i].w = OPJ_UINT32(width);
    parts[i].h = OPJ_UINT32(height);
    parts[i].prec = 8;
    parts[i].sgnd = 0;
  }
  OpjImage jp(opj_image_create(count, parts, OPJ_CLRSPC_SRGB));
  if (!jp)
    return false;
  jp->x0 = jp->y0 = 0;
  jp->x1 = OPJ_UINT32(width);
  jp->y1 = OPJ_UINT32(height);
  if (count == 4)
    jp->comps[3].alpha = 1;  // opacity, written to the channel definition box
  for (int y = 0; y < height; ++y) {
    const uchar* px = rgba.constScanLine(y);
    for (int x = 0; x < width; ++x)
      for (OPJ_UINT32 i = 0; i < count; ++i)
        jp->comps[i].data[size_t(y) * width + x] = px[4 * x + i];
  }

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 0;  // every coding pass: lossless
  parameters.cp_disto_alloc = 1;
  parameters.irreversible = 0;
  parameters.numresolution = resolutionsFor(width, height);
  parameters.tcp_mct = 1;  // reversible colour transform on the first three

  OpjCodec codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec)
    return false;
  SilenceOpjCodec(codec.get());
  QByteArray encoded;
  {
    OpjStream stream = OpenOpjWriteStream(encoded);
    if (!stream || !opj_setup_encoder(codec.get(), &parameters, jp.get()) ||
        !opj_start_compress(codec.get(), jp.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
      return false;
  }
  return out.write(encoded) == encoded.size();
}
