// The size crop text: written with "." whatever the locale, read back leniently.
#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <limits>

#include "sizecroptext.h"

namespace {

// One row of the writing table: the rectangle given to RectToString and the exact text expected
// from it.
struct WriteCase {
  TpvRect Rect;
  const char* Text;
};

class RectToStringTest : public testing::TestWithParam<WriteCase> {};

TEST_P(RectToStringTest, WritesTheText)
{
  EXPECT_EQ(RectToString(GetParam().Rect).toStdString(), GetParam().Text);
}

// Whole values are written bare and fractional ones with three decimals: 306.00003f rounds to
// 306.000 but keeps its decimals because it is not whole, -0.0f comes out as 0, and 0.0005f rounds
// up to 0.001.
INSTANTIATE_TEST_SUITE_P(Cases, RectToStringTest,
                         testing::Values(WriteCase{{0, 0, 256, 256}, "(0,0,256,256)"},
                                         WriteCase{{40.5f, 12, 296.5f, 268}, "(40.500,12,296.500,268)"},
                                         WriteCase{{-0.25f, -12, 202, 306.00003f}, "(-0.250,-12,202,306.000)"},
                                         WriteCase{{-0.0f, 1234567, 0.0005f, -78}, "(0,1234567,0.001,-78)"},
                                         WriteCase{{110, 110, 391.6f, 391.6f}, "(110,110,391.600,391.600)"}));

// One row of the reading table; a default TpvRect is what StringToRect is expected to return for a
// text it rejects.
struct ReadCase {
  const char* Text;
  TpvRect Rect;
};

class StringToRectTest : public testing::TestWithParam<ReadCase> {};

TEST_P(StringToRectTest, ReadsTheText)
{
  EXPECT_EQ(StringToRect(QString::fromUtf8(GetParam().Text)), GetParam().Rect);
}

// Spaces, tabs and newlines around the numbers are accepted, numbers after the fourth are ignored
// and a missing closing bracket is tolerated; fewer than four numbers, a non-number, an empty
// field, inf, a semicolon or an empty text all give the default rectangle.
INSTANTIATE_TEST_SUITE_P(Cases, StringToRectTest,
                         testing::Values(ReadCase{"(40.500,12,296.500,268)", {40.5f, 12, 296.5f, 268}},
                                         ReadCase{"( 1 ,\t2, 3\n,4 )", {1, 2, 3, 4}},
                                         ReadCase{"(1,2,3,4,5,6)", {1, 2, 3, 4}}, ReadCase{"(1,2,3,4", {1, 2, 3, 4}},
                                         ReadCase{"40.5,12,296.5,268)", {}},  // the first number is skipped
                                         ReadCase{"(1,2,3)", {}}, ReadCase{"(1,x,3,4)", {}}, ReadCase{"(1,,3,4)", {}},
                                         ReadCase{"(1,2,3,inf)", {}}, ReadCase{"(1;5,2,3,4)", {}}, ReadCase{"", {}}));

// Display is in display units and PixelSize is the display size of one picture pixel, so the
// stored text is Display divided by it.
struct StoreCase {
  TpvRect Display;
  float PixelSize;
  const char* Text;  // in picture pixels
};

class StoreCropTextTest : public testing::TestWithParam<StoreCase> {};

TEST_P(StoreCropTextTest, StoresPicturePixelsAndBringsTheRectangleBack)
{
  const StoreCase& c = GetParam();
  const QString text = StoreCropText(c.Display, c.PixelSize);
  EXPECT_EQ(text.toStdString(), c.Text);
  // The round trip must give the display rectangle back exactly, with no drift from the division.
  EXPECT_EQ(RestoreCropText(text, c.PixelSize), c.Display);
}

// For example {20, 6, 148, 134} at 0.5 becomes (40,12,296,268), and {81, 24, 593, 536} at 2
// becomes (40.5,12,296.5,268), written with three decimals.
INSTANTIATE_TEST_SUITE_P(Cases, StoreCropTextTest,
                         testing::Values(StoreCase{{20, 6, 148, 134}, 0.5f, "(40,12,296,268)"},
                                         StoreCase{{81, 24, 593, 536}, 2, "(40.500,12,296.500,268)"},
                                         StoreCase{{40.5f, 12, 296.5f, 268}, 1, "(40.500,12,296.500,268)"},
                                         // No usable pixel size: taken as one display unit.
                                         StoreCase{{1, 2, 3, 4}, 0, "(1,2,3,4)"},
                                         StoreCase{{1, 2, 3, 4}, std::numeric_limits<float>::infinity(), "(1,2,3,4)"},
                                         StoreCase{
                                           {1, 2, 3, 4}, std::numeric_limits<float>::quiet_NaN(), "(1,2,3,4)"}));

// Both the Qt default locale and the C numeric locale are set to German, whose decimal separator
// is a comma; EXPECT_EQ does not end the test, so both locales are reset even when a check fails.
TEST(SizeCropText, IgnoresACommaDecimalLocale)
{
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // If de_DE.UTF-8 is not installed, setlocale returns null and the C locale stays as it was, so
  // only the Qt default differs.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(RectToString({40.5f, 12, 296.5f, 268}).toStdString(), "(40.500,12,296.500,268)");
  EXPECT_EQ(StringToRect(QStringLiteral("(40.500,12,296.500,268)")), (TpvRect{40.5f, 12, 296.5f, 268}));
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
}

}  // namespace
