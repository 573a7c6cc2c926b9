#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

#include "geometry.h"

class QIODevice;
class TpvBitmap;

// The drawing surface of one bitmap. Made on first use with the identity
// matrix and kept with its bitmap, so a matrix set on it stays in force.
class TpvCanvas {
public:
  explicit TpvCanvas(TpvBitmap& target);

  void SetMatrix(const TpvMatrix& m) { FMatrix = m; }
  const TpvMatrix& Matrix() const { return FMatrix; }

  // Draws srcRect of Source into dstRect (fractional edges allowed) through
  // the matrix, source-over on premultiplied pixels. The source rectangle's
  // edges are first moved outward to whole pixels and clipped to Source;
  // nothing is drawn when nothing is left. Downscaling averages every covered
  // source pixel. Every caller passes opacity 1 and highSpeed off.
  void DrawBitmap(const TpvBitmap& Source, const TpvRect& srcRect, const TpvRect& dstRect,
                  float opacity = 1.0f, bool highSpeed = false);

private:
  TpvBitmap& FTarget;
  TpvMatrix FMatrix;
};

// 32 bits a pixel, bytes R, G, B, A in memory, colour premultiplied by alpha,
// row 0 on top, rows packed (Width() * 4 bytes). Never smaller than 1 x 1.
// Not copyable: Assign copies size and pixels.
class TpvBitmap {
public:
  TpvBitmap(int width = 1, int height = 1);
  ~TpvBitmap();
  TpvBitmap(const TpvBitmap&) = delete;
  TpvBitmap& operator=(const TpvBitmap&) = delete;

  int Width() const { return FImage.width(); }
  int Height() const { return FImage.height(); }

  // Same size: nothing changes. Another size: every pixel 0.
  void SetSize(int width, int height);
  // Every pixel becomes colour ($AARRGGBB), stored premultiplied.
  void Clear(uint32_t argb);
  // Takes Source's size and a copy of its pixels.
  void Assign(const TpvBitmap& Source);

  // Row y, 0 <= y < Height(): Width() * 4 bytes. A non-const row is taken to
  // be written: it drops what was precomputed from the pixels.
  uint8_t* Scanline(int y);
  const uint8_t* Scanline(int y) const;
  uint8_t* Bits() { return Scanline(0); }
  const uint8_t* Bits() const { return Scanline(0); }

  void FlipHorizontal();  // left-right mirror
  void FlipVertical();    // top-bottom mirror

  TpvCanvas& Canvas();

  // Picture codec (codec.cpp). Loads raise nothing and leave the bitmap as it
  // was on any failure; they return whether a picture was decoded.
  bool LoadFromFile(const QString& path, int angle = 0);
  bool LoadFromStream(QIODevice& stream);
  bool LoadFromStream(const QByteArray& data);
  // Encodes in the named format ("png") at the stream's position.
  bool SaveToStream(QIODevice& stream, const char* format = "png") const;
  // Chooses the format by the lower-cased extension; any other extension
  // writes nothing and reports nothing.
  bool SaveToFile(const QString& path) const;
  // "*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.psd;*.jp2;*.png;*.bmp;*.tga;*.icns"
  static QString GetFileTypes();

  // The pixels as a QImage (Format_RGBA8888_Premultiplied), shared, read only.
  const QImage& Image() const { return FImage; }
  // Takes a picture in any format; converted to the bitmap's own.
  void SetImage(const QImage& image);

private:
  void PixelsChanged();

  QImage FImage;
  std::unique_ptr<TpvCanvas> FCanvas;
};
