#pragma once
// A calendar day as the run and the logs' names know it, and the texts it is
// written with on the page and in the logs' names.

#include <compare>
#include <string_view>

namespace fragbok {

struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31; the walk also visits days such as 02/30
  friend auto operator<=>(const Date&, const Date&) = default;
};

/// Days of each month, February always 28 (index 1..12).
int DaysInMonth(int month);
/// "January" .. "December" for 1..12.
std::string_view MonthName(int month);
/// "00" .. "99".
std::string_view TwoDigit(int number);

}  // namespace fragbok
