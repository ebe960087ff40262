// Number text and number string: the one form in which every number reaches
// the status screen, fbkerr.log and stats.htm; and the whole-number rounding
// and saturating counters behind them.

#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace fragbok {
namespace {

// Checks number formatting, rounding and counting through tables of inputs and expected results.
// In the expected text a blank or a minus sign stands before the digits and one blank follows,
// while the number string drops only that last blank. Rounding and counting are held to the
// int32_t range, where results stop at the bound instead of wrapping.
TEST(NumberText, WholeNumbers) {
  struct Case {
    int64_t value;
    const char* text;    // number text
    const char* string;  // number string: without the trailing blank
  };
  const Case cases[] = {
      {0, " 0 ", " 0"},
      {7, " 7 ", " 7"},
      {25, " 25 ", " 25"},
      {57, " 57 ", " 57"},
      {-7, "-7 ", "-7"},
      {-1, "-1 ", "-1"},
      {1000, " 1000 ", " 1000"},
      {1000000, " 1000000 ", " 1000000"},
      {INT32_MAX, " 2147483647 ", " 2147483647"},
      {INT32_MIN, "-2147483648 ", "-2147483648"},
      {int64_t{12345678901}, " 12345678901 ", " 12345678901"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808 ", "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(NumberText(c.value), c.text);
    EXPECT_EQ(NumberString(c.value), c.string);
    // Starting from a non-empty string shows that the text is added at the end and what was there
    // is kept.
    std::string appended = "x";
    AppendNumberText(appended, c.value);
    EXPECT_EQ(appended, std::string("x") + c.text);
  }
}

// Settings are single precision: at most seven significant digits, the
// exponent form of C's %.7G beyond them.
TEST(NumberText, SinglePrecisionSettings) {
  struct Case {
    float value;
    const char* text;
  };
  // Negative zero must lose its sign, so a test of the sign bit alone would fail here. Seven
  // digits still print plainly, as 9999999 does; 12345678 has eight, so it is rounded to 1.234568
  // and gets the exponent E+07.
  const Case cases[] = {
      {1000.0f, " 1000 "},
      {7.0f, " 7 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {10.5f, " 10.5 "},
      {1000.5f, " 1000.5 "},
      {0.5f, " 0.5 "},
      {-2.5f, "-2.5 "},
      {-7.0f, "-7 "},
      {1.0f / 3.0f, " 0.3333333 "},
      {0.0001f, " 0.0001 "},
      {0.00001f, " 1E-05 "},
      {1234567.0f, " 1234567 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {2147483520.0f, " 2.147484E+09 "},
      {-2.5e9f, "-2.5E+09 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberText(c.value), c.text);
  }
}

TEST(NumberText, RoundingTiesGoToEvenAndSaturate) {
  struct Case {
    long double value;
    int32_t rounded;
  };
  // A tie goes to the even neighbour: 1000.5 gives 1000, but 1001.5 gives 1002. At the top,
  // 2147483647.5 would round to 2147483648, which int32_t cannot hold, so INT32_MAX is expected.
  const Case cases[] = {
      {0.5L, 0},
      {1.5L, 2},
      {2.5L, 2},
      {3.5L, 4},
      {2.4999L, 2},
      {2.5001L, 3},
      {-0.5L, 0},
      {-1.5L, -2},
      {-2.5L, -2},
      {-2.6L, -3},
      {1000.5L, 1000},
      {1001.5L, 1002},
      {2147483647.4L, INT32_MAX},
      {2147483647.5L, INT32_MAX},
      {3e9L, INT32_MAX},
      {-2147483648.4L, INT32_MIN},
      {-2147483648.5L, INT32_MIN},
      {-3e9L, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    EXPECT_EQ(RoundToInt32(c.value), c.rounded);
  }
}

TEST(NumberText, CounterStopsAtItsUpperBound) {
  int32_t counter = 0;
  Increment(counter);
  EXPECT_EQ(counter, 1);
  counter = -1;
  Increment(counter);
  EXPECT_EQ(counter, 0);
  // One below the bound, so the first increment still counts and the second must change nothing;
  // plain signed addition would overflow there, which is undefined behaviour.
  counter = INT32_MAX - 1;
  Increment(counter);
  EXPECT_EQ(counter, INT32_MAX);
  Increment(counter);
  EXPECT_EQ(counter, INT32_MAX);
}

}  // namespace
}  // namespace fragbok
