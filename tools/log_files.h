#pragma once
// The server's log files: the calendar of the days written, their file
// names, and one log file written at a time through a large buffer.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sample_logs {

struct Date {
  int month;
  int day;
  int year;
};

/// Days of `month` (1..12), February always at 28.
int DaysInMonth(int month);
bool IsLeapYear(int year);

/// The `count` days ending at `today`, oldest first, stepping back with
/// February at 28 days as the log reader's own calendar does.
std::vector<Date> DaysEndingAt(Date today, int count);

/// "lMMDDNNN.log": the server's name for log `number` (0..300) of `date`.
std::string LogFileName(const Date& date, int number);

/// The address and port a later server names its logs by.
struct ServerAddress {
  int octets[4];
  int port;  // 1..65535
};

/// A later server's name for the log it started at `minute_of_day` of
/// `date`, `number` (0..999) telling apart logs started in the same minute:
/// "L192_168_001_010_27015_202612241730_000.log".
std::string LaterLogFileName(const ServerAddress& server, const Date& date, int minute_of_day,
                             int number);

class LogWriter {
 public:
  LogWriter();
  ~LogWriter() { Close(); }
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  bool Open(const std::filesystem::path& path);
  /// Flushes and closes the file; false if any of it could not be written.
  bool Close();

  /// "L MM/DD/YYYY - " for the day being written.
  void SetDate(const Date& date);

  /// Starts a line: the 25-character time stamp.
  void Begin(int second_of_day);

  void Put(std::string_view text) { buffer_.append(text); }
  void Put(char c) { buffer_.push_back(c); }
  void PutNumber(long long number);

  /// Ends the line with CR LF.
  void End();

  /// Lines ended, over every file this writer has written.
  long long lines() const { return lines_; }

 private:
  bool Flush();

  std::FILE* file_ = nullptr;
  std::string buffer_;
  char date_[32] = {};
  long long lines_ = 0;
  bool failed_ = false;
};

}  // namespace sample_logs
