/*
 * Places and scales rectangles and builds 3 x 3 transforms, all in 32-bit floats. FitRect shrinks
 * a rectangle by its larger side ratio and hands it to RectCenter, which sets it at whole-number
 * offsets inside the box. The matrices use row vectors, so MatrixProduct(A, B) applies A first.
 */
#include "geometry.h"

#include <cmath>

void RectCenter(TpvRect& R, const TpvRect& Box)
{
  // To the origin, then by the truncated half differences, then to Box's corner;
  // each step in 32-bit floats, as R would be offset three times.
  R = {0, 0, R.Width(), R.Height()};
  // trunc(-0.95) is -0; adding 0 makes it a plain 0.
  const float dx = std::trunc((Box.Width() - R.Width()) / 2) + 0.0f;
  const float dy = std::trunc((Box.Height() - R.Height()) / 2) + 0.0f;
  R = {R.Left + dx, R.Top + dy, R.Right + dx, R.Bottom + dy};
  R = {R.Left + Box.Left, R.Top + Box.Top, R.Right + Box.Left, R.Bottom + Box.Top};
}

float FitRect(TpvRect& R, const TpvRect& Box)
{
  if (Box.Width() * Box.Height() == 0)
    return 1;
  const float rx = R.Width() / Box.Width();
  const float ry = R.Height() / Box.Height();
  // Example: R 200 x 100 in Box 100 x 100 gives rx 2, ry 1 and ratio 2, so R becomes 100 x 50; a
  // ratio below 1 keeps R's size but still centres it.
  const float ratio = rx > ry ? rx : ry;
  if (ratio < 1)
    R = {0, 0, R.Width(), R.Height()};
  else
    R = {0, 0, R.Width() / ratio, R.Height() / ratio};
  RectCenter(R, Box);
  return ratio;
}

TpvMatrix IdentityMatrix()
{
  return {};
}

TpvMatrix RotationMatrix(float theta)
{
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  TpvMatrix m;
  m.m11 = c;
  m.m12 = s;
  m.m21 = -s;
  m.m22 = c;
  return m;
}

TpvMatrix MatrixProduct(const TpvMatrix& A, const TpvMatrix& B)
{
  TpvMatrix r;
  r.m11 = A.m11 * B.m11 + A.m12 * B.m21 + A.m13 * B.m31;
  r.m12 = A.m11 * B.m12 + A.m12 * B.m22 + A.m13 * B.m32;
  r.m13 = A.m11 * B.m13 + A.m12 * B.m23 + A.m13 * B.m33;
  r.m21 = A.m21 * B.m11 + A.m22 * B.m21 + A.m23 * B.m31;
  r.m22 = A.m21 * B.m12 + A.m22 * B.m22 + A.m23 * B.m32;
  r.m23 = A.m21 * B.m13 + A.m22 * B.m23 + A.m23 * B.m33;
  r.m31 = A.m31 * B.m11 + A.m32 * B.m21 + A.m33 * B.m31;
  r.m32 = A.m31 * B.m12 + A.m32 * B.m22 + A.m33 * B.m32;
  r.m33 = A.m31 * B.m13 + A.m32 * B.m23 + A.m33 * B.m33;
  return r;
}

float DegToRad(float degrees)
{
  return degrees * 0.0174532924f;
}
