#pragma once

// Rectangles and 3 x 3 matrices of the drawing layer, in 32-bit floats.

struct TpvRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;

  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  bool operator==(const TpvRect&) const = default;
};

// Moves R so that it is centred in Box; the offsets are truncated toward zero
// to whole numbers (-0.95 becomes 0). R keeps its size.
void RectCenter(TpvRect& R, const TpvRect& Box);

// Shrinks R (never enlarges it) to fit Box with its proportions kept, then
// centres it in Box. Returns the ratio of R's former size to the fitted size
// (the larger of width(R)/width(Box) and height(R)/height(Box)); an empty Box
// returns 1 and leaves R alone.
float FitRect(TpvRect& R, const TpvRect& Box);

// Rows (m11, m12, m13), (m21, m22, m23), (m31, m32, m33); a point (x, y) maps
// to (x*m11 + y*m21 + m31, x*m12 + y*m22 + m32).
struct TpvMatrix {
  float m11 = 1, m12 = 0, m13 = 0;
  float m21 = 0, m22 = 1, m23 = 0;
  float m31 = 0, m32 = 0, m33 = 1;
  bool operator==(const TpvMatrix&) const = default;
};

TpvMatrix IdentityMatrix();
// Rows (cos t, sin t, 0), (-sin t, cos t, 0), (0, 0, 1): clockwise on screen
// for a positive angle, since y grows downward.
TpvMatrix RotationMatrix(float theta);
// A x B: a point goes through A first, then through B.
TpvMatrix MatrixProduct(const TpvMatrix& A, const TpvMatrix& B);
// Degrees to radians as the drawing layer does it: angle * 0.0174532924f.
float DegToRad(float degrees);
