#pragma once
// TAgg2D: 2-D drawing over AGG. The program uses one drawing of it: a source
// picture warped in perspective onto a quadrilateral of a destination buffer,
// with an anti-aliased outline and filtered sampling.
//
// Buffers are 32 bits a pixel, bytes R, G, B, A, rows packed (4 * width bytes).
// The object never allocates, copies or frees a pixel buffer: the caller keeps
// the destination valid while the object draws into it, the source for the
// duration of TransformImage. Coordinates are pixels, (0, 0) the outer corner
// of row 0's first pixel; pixel (i, j) covers [i, i + 1) x [j, j + 1).
//
// Limits: a buffer wider or taller than MaxBufferEdge pixels is not drawn into
// or read from.

#include <cstdint>
#include <memory>

class TAgg2D {
public:
  // Blend modes: 0..27 composite operations, AlphaBlend the plain alpha blend.
  static constexpr uint8_t AlphaBlend = 28;

  // Image filters (ImageFilter): NoFilter samples the nearest pixel.
  enum : uint8_t {
    NoFilter = 0,
    Bilinear,
    Hanning,
    Hermite,
    Quadric,
    Bicubic,
    Catrom,
    Spline16,
    Spline36,
    Blackman144
  };

  // Resampling modes (ImageResample).
  enum : uint8_t { NoResample = 0, ResampleAlways = 1, ResampleOnZoomOut = 2 };

  static constexpr int MaxBufferEdge = 1 << 22;

  TAgg2D();           // Create
  virtual ~TAgg2D();  // Destroy
  TAgg2D(const TAgg2D&) = delete;
  TAgg2D& operator=(const TAgg2D&) = delete;

  // Binds the destination (flip: row 0 is the last row in memory) and resets
  // every setting below to its default. Always returns true.
  bool Attach(uint8_t* buf, int width, int height, bool flip);

  // Drawing state. Nothing but Attach and TransformImage relies on it; lines,
  // fills and text are kept as values only.
  void ClipBox(double x1, double y1, double x2, double y2);
  void BlendMode(uint8_t mode);
  void FillColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
  void LineColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
  void LineWidth(double width);
  void LineCap(int cap);
  void LineJoin(int join);
  void FillEvenOdd(bool evenOdd);
  void ResetTransformations();
  void FlipText(bool flip);
  void TextAlignment(int alignX, int alignY);
  void ResetPath();
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void ClosePolygon();

  void ImageFilter(uint8_t filter);
  void ImageResample(uint8_t mode);  // 0 never, 1 always, 2 when scaling down
  void ImageFlip(bool flip);

  // Draws the source rectangle (left, top, right, bottom) onto the
  // quadrilateral: (left, top) lands on (x1, y1), (right, top) on (x2, y2),
  // (right, bottom) on (x3, y3), (left, bottom) on (x4, y4).
  void TransformImage(const uint8_t* src, int srcWidth, int srcHeight, int left, int top, int right, int bottom,
                      double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

private:
  struct TState;
  std::unique_ptr<TState> FState;
};
