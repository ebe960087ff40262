#pragma once
// Which server logs are read, and in which order: every file number 0 to 300
// of every day from DaysToLog - 1 days ago up to today. Names carry no year.

#include <string>
#include <string_view>

namespace fragbok {

/// Days of each month, February always 28 (index 1..12).
int DaysInMonth(int month);
/// "January" .. "December" for 1..12.
std::string_view MonthName(int month);
/// "00" .. "31".
std::string_view TwoDigit(int number);

class LogCalendar {
 public:
  /// Sets the start of the walk from today's date and DaysToLog (1..28).
  void Start(int today_month, int today_day, float days_to_log);

  /// The 12-character name for the walk position, e.g. l0523007.log.
  const std::string& FileName() const { return file_name_; }
  /// False once today's file number 300 has been tried.
  bool Advance();

  int month() const { return month_; }
  int day() const { return day_; }
  int file_number() const { return file_number_; }
  int today_month() const { return today_month_; }
  int today_day() const { return today_day_; }

 private:
  void BuildName();

  int today_month_ = 1;
  int today_day_ = 1;
  int month_ = 1;
  int day_ = 1;
  int file_number_ = 0;
  std::string file_name_;
};

}  // namespace fragbok
