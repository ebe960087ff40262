/*
 * Walks the candidate log names one position at a time: Start sets the oldest day and its file 0,
 * then each Advance that returns true leaves the next name in file_name_.
 */
#include "logs/calendar.h"

#include <string_view>

namespace fragbok {
namespace {

constexpr int kLastFileNumber = 300;

}  // namespace

void LogCalendar::Start(const Date& today, float days_to_log) {
  today_ = today;
  date_ = today;
  // One day too far, since the loop steps back once per day counted: from May 2 with days_to_log 3
  // it ends on April 30.
  ++date_.day;
  for (int i = 1; static_cast<float>(i) <= days_to_log; ++i) {
    --date_.day;
    if (date_.day < 1) {
      --date_.month;
      if (date_.month == 0) {
        date_ = {date_.year - 1, 12, 31};
      } else {
        date_.day = DaysInMonth(date_.month);
      }
    }
  }
  file_number_ = 0;
  later_taken_ = 0;
  BuildName();
}

bool LogCalendar::Advance() {
  if (!later() && file_number_ < kLastFileNumber) {
    ++file_number_;
    BuildName();
    return true;
  }
  // After file number 300 come the day's logs of the later servers.
  if (later_ != nullptr) {
    const std::vector<std::string>& names = later_->Of(date_);
    if (later_taken_ < names.size()) {
      file_name_ = names[later_taken_++];
      return true;
    }
  }
  // The year can be left out: a walk of at most 28 days meets today's day and month only once.
  if (date_.day == today_.day && date_.month == today_.month) return false;
  // Going forward every month runs to day 31, whatever its length.
  file_number_ = 0;
  // Makes later() false again, so the new day's numbered files are walked.
  later_taken_ = 0;
  if (++date_.day == 32) {
    date_.day = 1;
    if (++date_.month == 13) date_ = {date_.year + 1, 1, 1};
  }
  BuildName();
  return true;
}

void LogCalendar::BuildName() {
  char name[12] = {'l'};
  TwoDigit(date_.month).copy(name + 1, 2);
  TwoDigit(date_.day).copy(name + 3, 2);
  name[5] = static_cast<char>('0' + file_number_ / 100);
  TwoDigit(file_number_ % 100).copy(name + 6, 2);
  std::string_view(".log").copy(name + 8, 4);
  // The array has no terminating zero, so its length is passed.
  file_name_.assign(name, sizeof name);
}

}  // namespace fragbok
