#pragma once
// Which server logs are read, and in which order: every file number 0 to 300
// of every day from DaysToLog - 1 days ago up to today, then that day's logs
// of the later servers. Classic names carry no year; the walk's days do.

#include <string>

#include "base/date.h"
#include "logs/later_logs.h"

namespace fragbok {

class LogCalendar {
 public:
  /// Sets the start of the walk from today's date and DaysToLog (1..28).
  void Start(const Date& today, float days_to_log);
  /// The later servers' logs that the walk reads after each day's file 300;
  /// they must outlive the calendar and its copies.
  void Include(const LaterLogs& later) { later_ = &later; }

  /// The name for the walk position: e.g. l0523007.log, or a later
  /// server's name as it stands in the folder.
  const std::string& FileName() const { return file_name_; }
  /// False once today's file number 300 and today's later logs have been tried.
  bool Advance();

  /// The day of the walk position, with its year.
  const Date& date() const { return date_; }
  const Date& today() const { return today_; }
  int file_number() const { return file_number_; }
  /// The position is one of the later servers' logs, opened by its exact name.
  bool later() const { return later_taken_ > 0; }
  /// The position is the first of its day.
  bool new_day() const { return file_number_ == 0 && !later(); }

 private:
  void BuildName();

  Date today_;
  Date date_;
  int file_number_ = 0;
  size_t later_taken_ = 0;  // of the day's later logs, those walked so far
  const LaterLogs* later_ = nullptr;
  std::string file_name_;
};

}  // namespace fragbok
