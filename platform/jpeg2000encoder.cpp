/*
 * Turns interleaved four-byte pixels into an OpenJPEG image with one plane per chosen byte, then
 * sets up a reversible, single-layer encoder and streams its output into a QByteArray.
 * EncodeLosslessJpeg2000 runs the steps in order: it checks the component count, builds the image
 * through imageOf, creates and sets up the codec, and only then opens the write stream. Each step
 * returns false on failure.
 */
#include "jpeg2000encoder.h"

#include "imageformats/jp2/opjstream.h"

namespace {

constexpr int kPrecision = 8;
constexpr int kMaxComponents = 4;

OpjImage imageOf(const Jpeg2000Pixels& pixels, bool lastIsOpacity)
{
  // The caller has already limited count to 1..kMaxComponents, so parameters below never overruns.
  const auto count = OPJ_UINT32(pixels.componentBytes.size());
  opj_image_cmptparm_t parameters[kMaxComponents] = {};
  for (OPJ_UINT32 c = 0; c < count; ++c) {
    parameters[c].dx = parameters[c].dy = 1;
    parameters[c].w = OPJ_UINT32(pixels.width);
    parameters[c].h = OPJ_UINT32(pixels.height);
    parameters[c].prec = kPrecision;
    parameters[c].sgnd = 0;
  }
  OpjImage image(opj_image_create(count, parameters, OPJ_CLRSPC_SRGB));
  if (!image)
    return nullptr;
  image->x0 = image->y0 = 0;
  image->x1 = OPJ_UINT32(pixels.width);
  image->y1 = OPJ_UINT32(pixels.height);
  if (lastIsOpacity)
    image->comps[count - 1].alpha = 1;
  for (OPJ_UINT32 c = 0; c < count; ++c) {
    OPJ_INT32* data = image->comps[c].data;
    for (int y = 0; y < pixels.height; ++y) {
      // componentBytes[c] picks one byte inside each four-byte pixel, and source[4 * x] steps one
      // pixel at a time. With componentBytes {0, 1, 2}, plane 0 takes bytes 0, 4, 8, … of each
      // row. Planes are filled row after row, width * height values each.
      const uint8_t* source = pixels.rows + y * pixels.bytesPerLine + pixels.componentBytes[c];
      for (int x = 0; x < pixels.width; ++x)
        *data++ = source[4 * x];
    }
  }
  return image;
}

}  // namespace

bool EncodeLosslessJpeg2000(const Jpeg2000Pixels& pixels, const Jpeg2000Coding& coding, QByteArray& out)
{
  out.clear();
  const qsizetype count = qsizetype(pixels.componentBytes.size());
  // This is checked before imageOf, which sizes its parameter array by kMaxComponents.
  if (count < 1 || count > kMaxComponents)
    return false;
  const OpjImage image = imageOf(pixels, coding.lastIsOpacity);
  if (!image)
    return false;

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 0;  // every coding pass: lossless
  parameters.cp_disto_alloc = 1;
  parameters.numresolution = coding.resolutions;
  parameters.irreversible = 0;
  parameters.tcp_mct = coding.colourTransform ? 1 : 0;

  const OpjCodec codec(opj_create_compress(coding.jp2File ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec)
    return false;
  SilenceOpjCodec(codec.get());
  if (!opj_setup_encoder(codec.get(), &parameters, image.get()))
    return false;
  opj_codec_set_threads(codec.get(), coding.threads);  // refused only where OpenJPEG has no threads: then one

  const OpjStream stream = OpenOpjWriteStream(out);
  // One byte per sample plus 4096, e.g. 100 x 100 x 4 reserves 44,096 bytes.
  out.reserve(qsizetype(pixels.width) * pixels.height * count + 4096);
  // Short-circuit order: each stage runs only if the ones before it succeeded.
  return stream && opj_start_compress(codec.get(), image.get(), stream.get()) &&
         opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
}
