// Decoding speed of the picture codec: photos of 1, 24 and 100 megapixels as
// JPEG (quality 90) and PNG, opened as the program opens them, beside the
// decoders' own decode of the same file to RGBA (libjpeg-turbo, libpng's
// simplified reader) and Qt's reader, the general path; JPEG 2000 photos of
// 2 to 64 megapixels, lossy and lossless, in one tile (beside the whole
// decode of the same picture) and in tiles; and a 256-pixel icon file whose
// only element is JPEG 2000. The photos are written to a temporary folder on
// first use. On a shared machine, compare with
// --benchmark_enable_random_interleaving=true, so that load changes fall on
// every contender alike.
#include "allocationlimit.h"
#include "imageformats/jp2/jp2reader.h"
#include "tpvbitmap.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace {

// Width and height of the photos by megapixels, 3:2 as cameras take them.
const std::map<int, QSize> kPhotoSizes = {{1, {1224, 816}}, {24, {6000, 4000}}, {100, {12240, 8160}}};

// Smooth gradients with fine texture and noise, so that both coders have real work.
QImage photoLike(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int grain = int(noise >> 28);
      const int texture = int((x * 7 + y * 13) % 17) + grain;
      row[x] = qRgb((x * 255 / width + texture) & 255, (y * 255 / height + texture) & 255,
                    int(127 + 120 * std::sin(x * 0.01 + y * 0.004)) ^ grain);
    }
  }
  return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0)
    writer.setQuality(quality);
  writer.write(image);
  return buffer.data();
}

// The path of the photo of the given megapixels in the given format ("jpg"
// or "png"), written on first use.
QString photoFile(int megapixels, const char* format)
{
  static QTemporaryDir dir;
  static std::map<QString, QString> written;
  const QString name = QString("photo%1.%2").arg(megapixels).arg(format);
  if (!written.count(name)) {
    const QSize size = kPhotoSizes.at(megapixels);
    const QImage photo = photoLike(size.width(), size.height());
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(encoded(photo, format, QByteArray(format) == "jpg" ? 90 : -1));
    written[name] = file.fileName();
  }
  return written[name];
}

void reportPixels(benchmark::State& state, int megapixels)
{
  const QSize size = kPhotoSizes.at(megapixels);
  state.counters["MP"] = double(size.width()) * size.height() / 1e6;
}

// Opening the file as the program does, once each iteration.
void openEach(benchmark::State& state, const QString& path)
{
  for (auto _ : state) {
    TpvBitmap bitmap;
    if (!bitmap.LoadFromFile(path))
      state.SkipWithError("open failed");
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}

void open(benchmark::State& state, const char* format)
{
  openEach(state, photoFile(int(state.range(0)), format));
  reportPixels(state, int(state.range(0)));
}

// Qt's reader, orientation applied, converted to the bitmap's format: the
// general path, which JPEG and PNG took before they had readers of their own.
void readWithQt(benchmark::State& state, const char* format)
{
  const QString path = photoFile(int(state.range(0)), format);
  allocationlimit::ApplyToQt();
  for (auto _ : state) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray data = file.readAll();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.constBits());
  }
  reportPixels(state, int(state.range(0)));
}

void BM_OpenJpeg(benchmark::State& state)
{
  open(state, "jpg");
}
void BM_QtReaderJpeg(benchmark::State& state)
{
  readWithQt(state, "jpg");
}
void BM_OpenPng(benchmark::State& state)
{
  open(state, "png");
}
void BM_QtReaderPng(benchmark::State& state)
{
  readWithQt(state, "png");
}

// libjpeg-turbo's own decode of the file to RGBA rows, as djpeg reads it.
void BM_LibjpegToRgba(benchmark::State& state)
{
  const QByteArray path = QFile::encodeName(photoFile(int(state.range(0)), "jpg"));
  for (auto _ : state) {
    FILE* file = std::fopen(path.constData(), "rb");
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = size_t(cinfo.output_width) * 4;
    const auto pixels = std::make_unique_for_overwrite<uint8_t[]>(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.get() + rowBytes * cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    benchmark::DoNotOptimize(pixels.get());
  }
  reportPixels(state, int(state.range(0)));
}

// libpng's own decode of the file to RGBA (its simplified reader).
void BM_LibpngToRgba(benchmark::State& state)
{
  const QByteArray path = QFile::encodeName(photoFile(int(state.range(0)), "png"));
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.constData()))
      state.SkipWithError("libpng failed");
    image.format = PNG_FORMAT_RGBA;
    const auto pixels = std::make_unique_for_overwrite<uint8_t[]>(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr))
      state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(pixels.get());
  }
  reportPixels(state, int(state.range(0)));
}

// Each size in its own runs, repeated for a median that a shared machine
// does not move much.
void photoSizes(benchmark::internal::Benchmark* b)
{
  for (const auto& [megapixels, size] : kPhotoSizes)
    b->Arg(megapixels);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_OpenJpeg)->Apply(photoSizes);
BENCHMARK(BM_LibjpegToRgba)->Apply(photoSizes);
BENCHMARK(BM_QtReaderJpeg)->Apply(photoSizes);
BENCHMARK(BM_OpenPng)->Apply(photoSizes);
BENCHMARK(BM_LibpngToRgba)->Apply(photoSizes);
BENCHMARK(BM_QtReaderPng)->Apply(photoSizes);

// Photos as JPEG 2000 as OpenJPEG's own encoder writes them, on first use:
// lossy (9/7 wavelet, as cameras and archives write it) or lossless, in one
// tile or in tiles of 512.
struct Jpeg2000Photo {
  int width, height;
  bool lossy, tiled;
};
const Jpeg2000Photo kJpeg2000Photos[] = {
  {1920, 1080, true, false}, {3000, 2000, true, false}, {3000, 2000, true, true},   {3000, 2000, false, false},
  {4000, 3000, true, false}, {6000, 4000, true, false}, {6000, 4000, false, false}, {8000, 8000, true, false},
};

QString jpeg2000File(const Jpeg2000Photo& photo)
{
  static QTemporaryDir dir;
  static std::map<QString, QString> written;
  const QString size = QString("%1x%2").arg(photo.width).arg(photo.height);
  const QString name = size + (photo.lossy ? "lossy" : "lossless") + (photo.tiled ? "tiled" : "");
  if (!written.count(name)) {
    const QString ppm = dir.filePath(size + ".ppm"), out = dir.filePath(name + ".jp2");
    if (!QFile::exists(ppm))
      photoLike(photo.width, photo.height).save(ppm, "ppm");
    QStringList arguments{"-i", ppm, "-o", out};
    if (photo.lossy)
      arguments << "-I"
                << "-r"
                << "20";
    if (photo.tiled)
      arguments << "-t"
                << "512,512";
    QProcess encoder;
    encoder.setStandardOutputFile(QProcess::nullDevice());
    encoder.setStandardErrorFile(QProcess::nullDevice());
    encoder.start("/usr/bin/opj_compress", arguments);
    encoder.waitForFinished(-1);
    written[name] = out;
  }
  return written[name];
}

// Opening kJpeg2000Photos[state.range(0)] as the program does, with pictures
// of one tile cut into bands as given.
void openJpeg2000(benchmark::State& state, Jpeg2000Banding banding)
{
  const Jpeg2000Photo& photo = kJpeg2000Photos[state.range(0)];
  const QString path = jpeg2000File(photo);
  SetJpeg2000Banding(banding);
  openEach(state, path);
  SetJpeg2000Banding(Jpeg2000Banding::BySize);
  state.SetLabel(QFileInfo(path).baseName().toStdString());
  state.counters["MP"] = double(photo.width) * photo.height / 1e6;
}

void BM_OpenJpeg2000(benchmark::State& state)
{
  openJpeg2000(state, Jpeg2000Banding::BySize);
}
// The reference: every picture of one tile decoded whole.
void BM_OpenJpeg2000Whole(benchmark::State& state)
{
  openJpeg2000(state, Jpeg2000Banding::Never);
}

// Each photo, or each of one tile, in its own runs, repeated for a median.
void addJpeg2000Photos(benchmark::internal::Benchmark* b, bool oneTileOnly)
{
  for (size_t i = 0; i < std::size(kJpeg2000Photos); ++i)
    if (!(oneTileOnly && kJpeg2000Photos[i].tiled))
      b->Arg(int64_t(i));
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_OpenJpeg2000)->Apply([](benchmark::internal::Benchmark* b) { addJpeg2000Photos(b, false); });
BENCHMARK(BM_OpenJpeg2000Whole)->Apply([](benchmark::internal::Benchmark* b) { addJpeg2000Photos(b, true); });

// "icns", length, then one "ic08" element holding a JP2 file of a 256-pixel
// icon with transparency.
QByteArray icnsWithJpeg2000()
{
  TpvBitmap icon;
  icon.SetImage(photoLike(256, 256).scaled(256, 256));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if ((x - 128) * (x - 128) + (y - 128) * (y - 128) > 120 * 120)
        std::fill_n(icon.Scanline(y) + 4 * x, 4, 0);
  QBuffer jp2;
  jp2.open(QIODevice::WriteOnly);
  icon.SaveToStream(jp2, "jp2");
  const auto be32 = [](quint32 v) {
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
  };
  const QByteArray element = "ic08" + be32(quint32(8 + jp2.data().size())) + jp2.data();
  return "icns" + be32(quint32(8 + element.size())) + element;
}

void BM_DecodeIcns256Jpeg2000(benchmark::State& state)
{
  static const QByteArray bytes = icnsWithJpeg2000();
  for (auto _ : state) {
    TpvBitmap bitmap;
    if (!bitmap.LoadFromStream(bytes))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}
BENCHMARK(BM_DecodeIcns256Jpeg2000)->Unit(benchmark::kMillisecond);

}  // namespace
