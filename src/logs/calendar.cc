#include "logs/calendar.h"

namespace fragbok {
namespace {

constexpr int kDaysInMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::string_view kMonthNames[13] = {
    "",     "January", "February",  "March",   "April",    "May",     "June",
    "July", "August",  "September", "October", "November", "December"};
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr int kLastFileNumber = 300;

}  // namespace

int DaysInMonth(int month) { return kDaysInMonth[month]; }
std::string_view MonthName(int month) { return kMonthNames[month]; }
std::string_view TwoDigit(int number) { return std::string_view(kDigitPairs + 2 * number, 2); }

void LogCalendar::Start(int today_month, int today_day, float days_to_log) {
  today_month_ = today_month;
  today_day_ = today_day;
  month_ = today_month;
  day_ = today_day + 1;
  for (int i = 1; static_cast<float>(i) <= days_to_log; ++i) {
    --day_;
    if (day_ < 1) {
      --month_;
      if (month_ == 0) {
        month_ = 12;
        day_ = 31;
      } else {
        day_ = DaysInMonth(month_);
      }
    }
  }
  file_number_ = 0;
  BuildName();
}

bool LogCalendar::Advance() {
  if (day_ == today_day_ && month_ == today_month_ && file_number_ == kLastFileNumber) {
    return false;
  }
  // Going forward every month runs to day 31, whatever its length.
  if (++file_number_ == kLastFileNumber + 1) {
    ++day_;
    file_number_ = 0;
  }
  if (day_ == 32) {
    day_ = 1;
    ++month_;
  }
  if (month_ == 13) month_ = 1;
  BuildName();
  return true;
}

void LogCalendar::BuildName() {
  char name[12] = {'l'};
  TwoDigit(month_).copy(name + 1, 2);
  TwoDigit(day_).copy(name + 3, 2);
  name[5] = static_cast<char>('0' + file_number_ / 100);
  TwoDigit(file_number_ % 100).copy(name + 6, 2);
  std::string_view(".log").copy(name + 8, 4);
  file_name_.assign(name, sizeof name);
}

}  // namespace fragbok
