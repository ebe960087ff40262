#pragma once
// A calendar day as the run and the logs' names know it.

#include <compare>

namespace fragbok {

struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31; the walk also visits days such as 02/30
  friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace fragbok
