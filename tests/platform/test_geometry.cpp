#include <gtest/gtest.h>

#include "geometry.h"

#include <bit>
#include <cmath>

// Found by argument-dependent lookup, so it lives beside TpvRect.
static std::ostream& operator<<(std::ostream& os, const TpvRect& r)
{
  return os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

// Where the matrix takes the point (x, y).
std::pair<float, float> mapped(const TpvMatrix& m, float x, float y)
{
  return {x * m.m11 + y * m.m21 + m.m31, x * m.m12 + y * m.m22 + m.m32};
}

TpvMatrix translation(float x, float y)
{
  TpvMatrix m;
  m.m31 = x;
  m.m32 = y;
  return m;
}

}  // namespace

struct CenterCase {
  const char* name;
  TpvRect r, box, expected;
};

class RectCenterCases : public testing::TestWithParam<CenterCase> {};

TEST_P(RectCenterCases, MovesByTruncatedHalfDifferences)
{
  TpvRect r = GetParam().r;
  RectCenter(r, GetParam().box);
  EXPECT_EQ(r, GetParam().expected) << r;
  if (r.Left == 0) {
    EXPECT_FALSE(std::signbit(r.Left)) << "no negative zero";
  }
}

INSTANTIATE_TEST_SUITE_P(Overview, RectCenterCases,
                         testing::Values(
                           // 2.9 wide in a box 1 wide: the offset -0.95 becomes 0.
                           CenterCase{"MinusPointNineFiveIsZero", {5, 5, 7.9f, 7.9f}, {0, 0, 1, 1}, {0, 0, 2.9f, 2.9f}},
                           CenterCase{"HalfOffsetTruncated", {0, 0, 3, 1}, {0, 0, 8, 8}, {2, 3, 5, 4}},
                           CenterCase{"LargerThanBoxGoesNegative", {1, 1, 11, 11}, {0, 0, 4, 4}, {-3, -3, 7, 7}},
                           CenterCase{"NegativeHalfTruncatedTowardZero", {0, 0, 7, 7}, {0, 0, 4, 4}, {-1, -1, 6, 6}},
                           CenterCase{"BoxCornerAdded", {100, 100, 102, 102}, {10, 20, 16, 24}, {12, 21, 14, 23}},
                           // A cache's cover rectangle for a crop twice as wide as high (s = 2).
                           CenterCase{"CoverOfAWideCrop", {0, 0, 512, 256}, {0, 0, 256, 256}, {-128, 0, 384, 256}}),
                         [](const testing::TestParamInfo<CenterCase>& info) { return std::string(info.param.name); });

struct FitCase {
  const char* name;
  TpvRect r, box, expected;
  float ratio;
};

class FitRectCases : public testing::TestWithParam<FitCase> {};

TEST_P(FitRectCases, ShrinksKeepingProportionsAndCentres)
{
  TpvRect r = GetParam().r;
  EXPECT_EQ(FitRect(r, GetParam().box), GetParam().ratio);
  EXPECT_EQ(r, GetParam().expected) << r;
}

INSTANTIATE_TEST_SUITE_P(Cases, FitRectCases,
                         testing::Values(
                           // A crop square of 256 picture pixels at the two cache sizes.
                           FitCase{"CropAt256", {300, 200, 556, 456}, {0, 0, 256, 256}, {0, 0, 256, 256}, 1},
                           FitCase{"CropAt48", {300, 200, 556, 456}, {0, 0, 48, 48}, {0, 0, 48, 48}, 256.0f / 48},
                           // A crop of 100 pixels is never enlarged: centred at its own size.
                           FitCase{"SmallCropAt256", {0, 0, 100, 100}, {0, 0, 256, 256}, {78, 78, 178, 178}, 0.390625f},
                           FitCase{"OverhangingCrop", {-40, 200, 216, 456}, {0, 0, 256, 256}, {0, 0, 256, 256}, 1},
                           FitCase{"WideShrinks", {0, 0, 400, 200}, {0, 0, 256, 256}, {0, 64, 256, 192}, 1.5625f},
                           FitCase{"TallInOffsetBox", {0, 0, 50, 100}, {10, 10, 60, 60}, {22, 10, 47, 60}, 2},
                           FitCase{"EmptyBoxLeavesRAlone", {1, 2, 3, 4}, {5, 5, 5, 9}, {1, 2, 3, 4}, 1},
                           FitCase{"FlatBoxLeavesRAlone", {1, 2, 3, 4}, {0, 0, 9, 0}, {1, 2, 3, 4}, 1}),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(Matrix, DegreesToRadiansInFloats)
{
  EXPECT_EQ(std::bit_cast<uint32_t>(DegToRad(90)), 0x3FC90FDBu);  // 90 * 0.0174532924f rounded
  EXPECT_EQ(DegToRad(0), 0.0f);
  EXPECT_EQ(DegToRad(-180), -2 * DegToRad(90));
}

TEST(Matrix, IdentityMapsEveryPointToItself)
{
  EXPECT_EQ(mapped(IdentityMatrix(), 3.5f, -7), std::make_pair(3.5f, -7.0f));
}

TEST(Matrix, RotationIsClockwiseOnScreen)
{
  // y grows downward: +90 degrees takes the x axis to the y axis.
  const auto [x, y] = mapped(RotationMatrix(DegToRad(90)), 10, 0);
  EXPECT_NEAR(x, 0, 1e-5);
  EXPECT_FLOAT_EQ(y, 10);
  const TpvMatrix r = RotationMatrix(0.3f);
  EXPECT_EQ(r.m11, std::cos(0.3f));
  EXPECT_EQ(r.m12, std::sin(0.3f));
  EXPECT_EQ(r.m21, -std::sin(0.3f));
  EXPECT_EQ(r.m22, std::cos(0.3f));
  EXPECT_EQ(r.m33, 1.0f);
}

TEST(Matrix, ProductAppliesTheFirstMatrixFirst)
{
  // Rotation by 90 degrees then a translation by S: the rotating styles' matrix.
  constexpr float S = 256;
  const TpvMatrix m = MatrixProduct(RotationMatrix(DegToRad(90)), translation(S, 0));
  const auto [x0, y0] = mapped(m, 0, 0);
  EXPECT_EQ(x0, S);
  EXPECT_EQ(y0, 0);
  const auto [x1, y1] = mapped(m, 0, S);  // bottom-left lands at the top-left
  EXPECT_NEAR(x1, 0, 1e-3);
  EXPECT_NEAR(y1, 0, 1e-3);
  // The other order translates first: (0, 0) goes to (S, 0) and turns to (0, S).
  const auto [x2, y2] = mapped(MatrixProduct(translation(S, 0), RotationMatrix(DegToRad(90))), 0, 0);
  EXPECT_NEAR(x2, 0, 1e-3);
  EXPECT_EQ(y2, S);
  EXPECT_EQ(MatrixProduct(IdentityMatrix(), m), m);
}
