// The JPEG and PNG readers that decode straight into the bitmap: on a table of
// files made by outside tools (and by libjpeg itself where no tool writes the
// variant), the bitmap holds exactly what Qt's own reader gives converted to
// premultiplied RGBA, EXIF orientation applied; and both readers keep to the
// edge limit and the allocation cap.
#include "allocationlimit.h"
#include "imageformats/jpeg/jpegreader.h"
#include "imageformats/png/pngreader.h"
#include "outsidetool.h"
#include "pixelbuffer.h"
#include "tpvbitmap.h"
#include "wholefile.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

const QString kPython = "/usr/bin/python3";

// Writes the picture named by argv[1] to argv[2]: a 97 x 61 photo-like
// picture (gradients and noise, an alpha ramp with fully clear and fully
// opaque corners), through Pillow, ImageMagick or a plain PNG writer for the
// 16-bit and gAMA variants Pillow does not write.
const char* const kMakePicture = R"(
import struct, subprocess, sys, zlib
import numpy as np
from PIL import Image
kind, out = sys.argv[1], sys.argv[2]
h, w = 61, 97
y, x = np.mgrid[0:h, 0:w]
noise = np.random.default_rng(7).integers(0, 40, (h, w, 3))
rgb = np.clip(np.stack([x * 255 // w, y * 255 // h, 128 + 100 * np.sin(x / 9 + y / 13)], -1) + noise, 0, 255).astype(np.uint8)
alpha = ((x * 5 + y * 3) % 256).astype(np.uint8)
alpha[:4, :4] = 0
alpha[-4:, -4:] = 255
im = Image.fromarray(rgb, 'RGB')
rgba = Image.fromarray(np.dstack([rgb, alpha]), 'RGBA')
wide = (rgb.astype(np.uint32) * 257 + np.random.default_rng(8).integers(0, 257, (h, w, 3))).astype(np.uint16)
wide_alpha = (alpha.astype(np.uint32) * 257 + (x * 37 % 257)).astype(np.uint16)

def png(path, ctype, depth, samples, extra=b''):
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    rows = samples.astype('>u2' if depth == 16 else 'u1').reshape(h, -1)
    raw = b''.join(b'\0' + r.tobytes() for r in rows)
    head = struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, 0)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', head) + extra + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

def exif(orientation):
    e = Image.Exif()
    e[0x0112] = orientation
    return e

def convert_interlaced(source, png_type):
    tmp = out + '.src.png'
    source(tmp)
    subprocess.run(['/usr/bin/convert-im6.q16', tmp, '-interlace', 'PNG', png_type + ':' + out], check=True)

if kind == 'jpeg_baseline': im.save(out, 'JPEG', quality=90)
elif kind == 'jpeg_444': im.save(out, 'JPEG', quality=90, subsampling=0)
elif kind == 'jpeg_422': im.save(out, 'JPEG', quality=90, subsampling=1)
elif kind == 'jpeg_progressive': im.save(out, 'JPEG', quality=90, progressive=True)
elif kind == 'jpeg_grey': im.convert('L').save(out, 'JPEG', quality=90)
elif kind == 'jpeg_cmyk': im.convert('CMYK').save(out, 'JPEG', quality=90)
elif kind.startswith('jpeg_orientation'): im.save(out, 'JPEG', quality=90, exif=exif(int(kind[-1])))
elif kind == 'jpeg_progressive_orientation6': im.save(out, 'JPEG', quality=90, progressive=True, exif=exif(6))
elif kind == 'jpeg_grey_orientation8': im.convert('L').save(out, 'JPEG', quality=90, exif=exif(8))
elif kind == 'jpeg_cmyk_orientation5': im.convert('CMYK').save(out, 'JPEG', quality=90, exif=exif(5))
elif kind == 'jpeg_cut_in_scan':
    im.save(out, 'JPEG', quality=90)
    data = open(out, 'rb').read()
    open(out, 'wb').write(data[:len(data) * 2 // 3])
elif kind == 'png_rgb': im.save(out)
elif kind == 'png_rgba': rgba.save(out)
elif kind == 'png_palette': im.quantize(200).save(out)
elif kind == 'png_palette_alpha': rgba.quantize(200, method=Image.Quantize.FASTOCTREE).save(out)
elif kind == 'png_grey': im.convert('L').save(out)
elif kind == 'png_grey_1bit': im.convert('1').save(out)
elif kind == 'png_grey_alpha': rgba.convert('LA').save(out)
elif kind == 'png_rgb_trns': im.save(out, transparency=tuple(int(v) for v in rgb[10, 10]))
elif kind == 'png_grey_trns': im.convert('L').save(out, transparency=int(np.asarray(im.convert('L'))[5, 5]))
elif kind == 'png_rgb16': png(out, 2, 16, wide)
elif kind == 'png_rgba16': png(out, 6, 16, np.dstack([wide, wide_alpha]))
elif kind == 'png_grey16': png(out, 0, 16, wide[:, :, 0])
elif kind == 'png_grey_alpha16': png(out, 4, 16, np.dstack([wide[:, :, 1], wide_alpha]))
elif kind == 'png_exif_orientation6': im.save(out, exif=exif(6))
elif kind == 'png_gamma': png(out, 2, 8, rgb, struct.pack('>I', 4) + b'gAMA' + struct.pack('>I', 100000) + struct.pack('>I', zlib.crc32(b'gAMA' + struct.pack('>I', 100000))))
elif kind == 'png_interlaced': convert_interlaced(rgba.save, 'PNG32')
elif kind == 'png_interlaced_palette': convert_interlaced(im.quantize(100).save, 'PNG8')
elif kind == 'png_interlaced16': convert_interlaced(lambda p: png(p, 6, 16, np.dstack([wide, wide_alpha])), 'PNG64')
else: sys.exit('unknown kind ' + kind)
)";

// A JPEG written by libjpeg itself, for what the tools here do not write:
// restart markers after every MCU row, and YCCK.
bool writeWithLibjpeg(const QString& path, bool ycck, unsigned restartRows)
{
  constexpr int kWidth = 83, kHeight = 45;
  const int components = ycck ? 4 : 3;
  std::vector<JSAMPLE> pixels(size_t(kWidth) * kHeight * components);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < components; ++c)
        pixels[(size_t(y) * kWidth + x) * components + c] = JSAMPLE((x * (3 + c) + y * (5 - c) + (x * y) % 23) & 255);
  FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!file)
    return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = components;
  cinfo.in_color_space = ycck ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (ycck)
    jpeg_set_colorspace(&cinfo, JCS_YCCK);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.restart_in_rows = int(restartRows);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pixels.data() + size_t(cinfo.next_scanline) * kWidth * components;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

// What the general path gives: Qt's reader, orientation applied, converted
// to the bitmap's format.
QImage readWithQt(const QString& path)
{
  QImageReader reader(path);
  reader.setAutoTransform(true);
  return reader.read().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// The number of bytes in which the bitmap differs from the picture, and the
// first one as "x,y byte k: got vs want".
int differences(const TpvBitmap& b, const QImage& want, std::string& first)
{
  int count = 0;
  for (int y = 0; y < want.height(); ++y) {
    const uint8_t* got = b.Scanline(y);
    const uchar* row = want.constScanLine(y);
    for (int i = 0; i < want.width() * 4; ++i)
      if (got[i] != row[i] && count++ == 0)
        first = std::to_string(i / 4) + "," + std::to_string(y) + " byte " + std::to_string(i % 4) + ": " +
                std::to_string(got[i]) + " vs " + std::to_string(row[i]);
  }
  return count;
}

class SameAsQt : public ::testing::TestWithParam<const char*> {
protected:
  QTemporaryDir dir;
};

TEST_P(SameAsQt, PixelsEqualQtsReader)
{
  const std::string kind = GetParam();
  const QString file = dir.filePath(QString::fromStdString(kind) + (kind.starts_with("png") ? ".png" : ".jpg"));
  if (kind == "jpeg_restart_markers" || kind == "jpeg_ycck")
    ASSERT_TRUE(writeWithLibjpeg(file, kind == "jpeg_ycck", 1));
  else
    ASSERT_TRUE(ToolSucceeds(kPython, {"-c", kMakePicture, QString::fromStdString(kind), file})) << "fixture";

  const QImage want = readWithQt(file);
  ASSERT_FALSE(want.isNull());
  TpvBitmap b;
  ASSERT_TRUE(b.LoadFromFile(file));
  ASSERT_EQ(b.Width(), want.width());
  ASSERT_EQ(b.Height(), want.height());
  std::string first;
  EXPECT_EQ(differences(b, want, first), 0) << "first: " << first;

  TpvBitmap fromStream;
  ASSERT_TRUE(fromStream.LoadFromStream(ReadWholeFile(file)));
  EXPECT_EQ(fromStream.Image(), b.Image());
}

INSTANTIATE_TEST_SUITE_P(
  Files, SameAsQt,
  ::testing::Values("jpeg_baseline", "jpeg_444", "jpeg_422", "jpeg_progressive", "jpeg_grey", "jpeg_cmyk", "jpeg_ycck",
                    "jpeg_restart_markers", "jpeg_orientation1", "jpeg_orientation2", "jpeg_orientation3",
                    "jpeg_orientation4", "jpeg_orientation5", "jpeg_orientation6", "jpeg_orientation7",
                    "jpeg_orientation8", "jpeg_progressive_orientation6", "jpeg_grey_orientation8",
                    "jpeg_cmyk_orientation5", "jpeg_cut_in_scan", "png_rgb", "png_rgba", "png_palette",
                    "png_palette_alpha", "png_grey", "png_grey_1bit", "png_grey_alpha", "png_rgb_trns", "png_grey_trns",
                    "png_rgb16", "png_rgba16", "png_grey16", "png_grey_alpha16", "png_exif_orientation6", "png_gamma",
                    "png_interlaced", "png_interlaced_palette", "png_interlaced16"),
  [](const auto& info) { return std::string(info.param); });

// A 40 x 30 picture as JPEG and as PNG, each read by its reader with and
// without an edge limit.
struct Reader {
  const char* format;
  bool (*read)(QIODevice&, int, QImage&);
};

class Limits : public ::testing::TestWithParam<Reader> {
protected:
  QByteArray encoded() const
  {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, GetParam().format));
    return buffer.data();
  }
  bool read(const QByteArray& bytes, int maxEdge, QImage& out) const
  {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return GetParam().read(buffer, maxEdge, out);
  }
};

TEST_P(Limits, EdgeLimitRefusesAWiderOrTallerPicture)
{
  const QByteArray bytes = encoded();
  QImage out;
  EXPECT_FALSE(read(bytes, 39, out));  // wider than 39
  EXPECT_FALSE(read(bytes, 29, out));  // wider and taller
  EXPECT_TRUE(out.isNull());
  ASSERT_TRUE(read(bytes, 40, out));
  EXPECT_EQ(out.size(), QSize(40, 30));
  EXPECT_EQ(out.format(), QImage::Format_RGBA8888_Premultiplied);
  EXPECT_TRUE(read(bytes, 0, out));
}

TEST_P(Limits, AllocationCapRefusesBeforeDecoding)
{
  const QByteArray bytes = encoded();
  QImage out;
  allocationlimit::SetMegabytes(0);
  EXPECT_FALSE(read(bytes, 0, out));
  allocationlimit::SetMegabytes(allocationlimit::kDefaultMegabytes);
  EXPECT_TRUE(out.isNull());
  EXPECT_TRUE(read(bytes, 0, out));
}

// A picture of 2 MB and more lands in a buffer on a 2 MB boundary, with the
// pixels Qt's reader gives.
TEST_P(Limits, LargePictureLandsOnAHugePageBoundaryWithQtsPixels)
{
  QImage picture(1300, 900, QImage::Format_ARGB32);  // 4.5 MB as RGBA
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgba(x * 255 / 1300, y * 255 / 900, (x * y) % 251, 128 + (x + y) % 128));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, GetParam().format));
  QImage out;
  ASSERT_TRUE(read(buffer.data(), 0, out));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(out.constBits()) % uintptr_t(kHugePageBytes), 0u);
  const QImage want = QImage::fromData(buffer.data()).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  EXPECT_EQ(out, want);
}

INSTANTIATE_TEST_SUITE_P(Readers, Limits, ::testing::Values(Reader{"jpeg", ReadJpeg}, Reader{"png", ReadPng}),
                         [](const auto& info) { return std::string(info.param.format); });

// A reduced decode is judged by the edge limit and the cap at the size it
// decodes to: a 4000 x 3000 JPEG read a quarter of its size.
TEST(ReducedJpegLimits, LimitsApplyToTheReducedSize)
{
  QImage picture(4000, 3000, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QBuffer encoded;
  encoded.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&encoded, "jpeg"));
  const auto read = [&](int maxEdge, int minimumEdge, QImage& out, QSize* full) {
    QBuffer buffer;
    buffer.setData(encoded.data());
    buffer.open(QIODevice::ReadOnly);
    return ReadJpegReduced(buffer, maxEdge, minimumEdge, out, full);
  };
  QImage out;
  QSize full;
  EXPECT_FALSE(read(999, 512, out, &full));
  ASSERT_TRUE(read(1000, 512, out, &full));
  EXPECT_EQ(out.size(), QSize(1000, 750));
  EXPECT_EQ(full, QSize(4000, 3000));
  allocationlimit::SetMegabytes(8);  // a quarter fits, the whole picture does not
  QImage whole, quarter;
  EXPECT_FALSE(read(0, 0, whole, nullptr));
  EXPECT_TRUE(read(0, 512, quarter, nullptr));
  allocationlimit::SetMegabytes(allocationlimit::kDefaultMegabytes);
  EXPECT_TRUE(whole.isNull());
  EXPECT_EQ(quarter.size(), QSize(1000, 750));
}

}  // namespace
