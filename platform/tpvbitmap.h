#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

#include "geometry.h"
#include "scalepyramid.h"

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
  // the matrix, source-over on premultiplied pixels at opacity (clamped to
  // 0..1). The source rectangle's edges are first moved outward to whole
  // pixels and clipped to Source; nothing is drawn when nothing is left, nor
  // when dstRect has no area or anything is not finite. Source's left edge
  // lands on dstRect.Left and its right edge on dstRect.Right, so a rectangle
  // with Right < Left mirrors (likewise for rows).
  //
  // Matrices without rotation or shear, or turning by quarter turns (entries
  // below 1e-6 of the largest count as 0, so the float sines and cosines of
  // 90, 180 and 270 degrees qualify): reduction averages every covered source
  // pixel and enlargement interpolates linearly; a same-size draw at
  // whole-pixel positions is an exact copy; target pixels only partly inside
  // the destination take the covered fraction of the colour. Other matrices
  // draw with QPainter's smooth (bilinear, anti-aliased) transform.
  // Reductions of 2 or more read Source's halved copies (made on its first
  // such draw, kept until its pixels change), leaving less than 2 to do.
  // highSpeed draws with QPainter, nearest pixel, no averaging.
  // Drawing a bitmap onto its own canvas draws from a copy of it.
  void DrawBitmap(const TpvBitmap& Source, const TpvRect& srcRect, const TpvRect& dstRect, float opacity = 1.0f,
                  bool highSpeed = false);

private:
  void DrawAxisAligned(const TpvBitmap& Source, const QRect& pixels, const TpvRect& dstRect, float opacity,
                       bool quarterTurn);
  void DrawTransformed(const TpvBitmap& Source, const QRect& pixels, const TpvRect& dstRect, float opacity,
                       bool highSpeed);

  TpvBitmap& FTarget;
  TpvMatrix FMatrix;
};

// 32 bits a pixel, bytes R, G, B, A in memory, colour premultiplied by alpha,
// row 0 on top, rows packed (Width() * 4 bytes). Never smaller than 1 x 1.
// Not copyable: Assign copies size and pixels. A bitmap drawn reduced 2 times
// or more keeps halved copies of itself (at most a third of its own size)
// until its pixels change. Any number of threads may draw from one bitmap at
// once, while none changes it.
class TpvBitmap {
public:
  TpvBitmap(int width = 1, int height = 1);
  ~TpvBitmap();
  TpvBitmap(const TpvBitmap&) = delete;
  TpvBitmap& operator=(const TpvBitmap&) = delete;

  int Width() const { return FImage.width(); }
  int Height() const { return FImage.height(); }

  // Same size: nothing changes. Another size: every pixel 0. Sizes below 1
  // count as 1. Raises std::bad_alloc, leaving the bitmap as it was, when the
  // pixels would pass the allocation cap (allocationlimit) or cannot be allocated.
  void SetSize(int width, int height);
  // Every pixel becomes colour ($AARRGGBB), stored premultiplied as
  // PremultiplyPixel does it: each colour byte c becomes floor(c * A / 255).
  void Clear(uint32_t argb);
  // Takes Source's size and a copy of its pixels (std::bad_alloc as SetSize).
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
  // was on any failure; they return whether a picture was decoded. Files are
  // read only when regular (not a FIFO, device or folder). maxEdge > 0
  // refuses, from the header and before pixels are allocated, a picture wider
  // or taller than that; every load refuses pixels beyond the allocation cap.
  bool LoadFromFile(const QString& path, int angle = 0);
  // As LoadFromFile at angle 0, but a JPEG is decoded reduced by the
  // decoder's own scaling (a half, a quarter or an eighth) as far as its
  // longer side stays at least minimumEdge: for a picture drawn much smaller.
  // Returns the picture's own upright size, whatever size was decoded; an
  // invalid size when nothing was loaded.
  QSize LoadFromFileReduced(const QString& path, int minimumEdge);
  bool LoadFromStream(QIODevice& stream, int maxEdge = 0);
  bool LoadFromStream(const QByteArray& data, int maxEdge = 0);
  // Encodes in the named format ("png") at the stream's position.
  bool SaveToStream(QIODevice& stream, const char* format = "png") const;
  // Chooses the format by the lower-cased extension; any other extension
  // writes nothing and reports nothing.
  bool SaveToFile(const QString& path) const;
  // "*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.psd;*.jp2;*.png;*.bmp;*.tga;*.icns"
  static QString GetFileTypes();

  // The pixels as a QImage (Format_RGBA8888_Premultiplied), shared, read only.
  const QImage& Image() const { return FImage; }
  // Takes a picture in any format; converted to the bitmap's own. A null
  // picture, or one that cannot be converted, leaves the bitmap as it was.
  void SetImage(const QImage& image);
  // Exchanges pixels, and the halved copies made of them, with other.
  void Swap(TpvBitmap& other);
  // Makes the halved copies that drawing reduced this many times draws from,
  // ahead of the drawing (on another thread, say, while none draws).
  void PrepareReduced(double reduction) const;

private:
  friend class TpvCanvas;

  // Drops what was precomputed from the pixels; every change of them calls it.
  void PixelsChanged();
  // Takes image as the pixels, as PixelsChanged does; the halved copies'
  // buffers are freed when the size changes, else kept for reuse.
  void ReplaceImage(QImage&& image);
  // The pixels for writing in place (never shared with another QImage).
  QImage& WritableImage();
  // The picture reduced 2^level times (level >= 1), from the halved copies,
  // made on first use, by one thread when several ask at once.
  const QImage& ReducedImage(int level) const;

  QImage FImage;
  std::unique_ptr<TpvCanvas> FCanvas;
  mutable TpvScalePyramid FPyramid;
};
