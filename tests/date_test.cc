// The calendar's facts and the texts a day is written with: month lengths,
// month names on the page, two-digit numbers in the page and the logs' names.

#include "base/date.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace fragbok {
namespace {

TEST(DateTables, DaysInMonthHasNoLeapYear) {
  const int expected[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    SCOPED_TRACE(month);
    EXPECT_EQ(DaysInMonth(month), expected[month]);
  }
}

TEST(DateTables, MonthNames) {
  const char* expected[13] = {"",        "January",  "February", "March",  "April",
                              "May",     "June",     "July",     "August", "September",
                              "October", "November", "December"};
  for (int month = 1; month <= 12; ++month) EXPECT_EQ(MonthName(month), expected[month]);
}

TEST(DateTables, TwoDigitNumbers) {
  const char* expected[32] = {"",   "01", "02", "03", "04", "05", "06", "07", "08", "09", "10",
                              "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21",
                              "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};
  for (int number = 1; number <= 31; ++number) EXPECT_EQ(TwoDigit(number), expected[number]);
}

// The logs' names also write the last two digits of a file number.
TEST(DateTables, TwoDigitCoversEveryPair) {
  for (int number = 0; number <= 99; ++number) {
    SCOPED_TRACE(number);
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02d", number);
    EXPECT_EQ(TwoDigit(number), std::string(expected));
  }
}

}  // namespace
}  // namespace fragbok
