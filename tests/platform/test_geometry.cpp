#include <gtest/gtest.h>

#include "geometry.h"

TEST(RectCenter, TruncatesOffsetsTowardZero)
{
  TpvRect r{5, 5, 7.9f, 7.9f};  // 2.9 wide in a 1-wide box: offset -0.95 becomes 0
  RectCenter(r, {0, 0, 1, 1});
  EXPECT_EQ(r.Left, 0.0f);
  EXPECT_FLOAT_EQ(r.Right, 2.9f);
}
