// Decoding speed of the picture codec: a 24-megapixel photo as JPEG and PNG,
// and a 256-pixel icon file whose only element is JPEG 2000.
#include "tpvbitmap.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

// Smooth gradients with fine texture, so that both coders have real work.
QImage photoLike(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int texture = int((x * 7 + y * 13) % 17);
      row[x] = qRgb((x * 255 / width + texture) & 255, (y * 255 / height + texture) & 255,
                    int(127 + 120 * std::sin(x * 0.01 + y * 0.004)));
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

const QImage& photo()
{
  static const QImage image = photoLike(kPhotoWidth, kPhotoHeight);
  return image;
}

void decode(benchmark::State& state, const QByteArray& bytes)
{
  for (auto _ : state) {
    TpvBitmap bitmap;
    if (!bitmap.LoadFromStream(bytes))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap.Bits());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_DecodeJpeg6000x4000(benchmark::State& state)
{
  static const QByteArray bytes = encoded(photo(), "jpeg", 90);
  decode(state, bytes);
}
BENCHMARK(BM_DecodeJpeg6000x4000)->Unit(benchmark::kMillisecond);

void BM_DecodePng6000x4000(benchmark::State& state)
{
  static const QByteArray bytes = encoded(photo(), "png");
  decode(state, bytes);
}
BENCHMARK(BM_DecodePng6000x4000)->Unit(benchmark::kMillisecond);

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
  const auto be32 = [](quint32 v) { QByteArray b(4, 0); qToBigEndian(v, b.data()); return b; };
  const QByteArray element = "ic08" + be32(quint32(8 + jp2.data().size())) + jp2.data();
  return "icns" + be32(quint32(8 + element.size())) + element;
}

void BM_DecodeIcns256Jpeg2000(benchmark::State& state)
{
  static const QByteArray bytes = icnsWithJpeg2000();
  decode(state, bytes);
}
BENCHMARK(BM_DecodeIcns256Jpeg2000)->Unit(benchmark::kMillisecond);

}  // namespace
