/*
 * Works out the dates and file names of the logs and writes their text. LogWriter gathers lines in
 * memory and passes them to the file in large blocks, from End once enough has piled up and from
 * Close for the rest. A file is opened and the date set before the first line; each line is then
 * Begin, some Puts and End.
 */
#include "log_files.h"

#include <charconv>

namespace sample_logs {
namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 20;

char Digit(int d) { return static_cast<char>('0' + d); }

// One day back; before the 1st comes the last day of the month before.
void StepBack(Date& date) {
  // From March 1 this gives February 28, and from January 1 it gives December 31 of the year
  // before.
  if (--date.day >= 1) return;
  if (--date.month < 1) {
    date.month = 12;
    --date.year;
  }
  date.day = DaysInMonth(date.month);
}

}  // namespace

int DaysInMonth(int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1];
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Filled from the back, so the oldest day lands in slot 0.
std::vector<Date> DaysEndingAt(Date today, int count) {
  std::vector<Date> days(static_cast<std::size_t>(count));
  Date date = today;
  for (int i = count - 1; i >= 0; --i) {
    days[static_cast<std::size_t>(i)] = date;
    StepBack(date);
  }
  return days;
}

std::string LogFileName(const Date& date, int number) {
  char file_name[16];
  std::snprintf(file_name, sizeof file_name, "l%02d%02d%03d.log", date.month, date.day, number);
  return file_name;
}

std::string LaterLogFileName(const ServerAddress& server, const Date& date, int minute_of_day,
                             int number) {
  char file_name[64];
  std::snprintf(file_name, sizeof file_name,
                "L%03d_%03d_%03d_%03d_%d_%04d%02d%02d%02d%02d_%03d.log", server.octets[0],
                server.octets[1], server.octets[2], server.octets[3], server.port, date.year,
                date.month, date.day, minute_of_day / 60, minute_of_day % 60, number);
  return file_name;
}

// The size is checked only after a whole line, so the spare 4096 bytes let the last line run over
// without a reallocation.
LogWriter::LogWriter() { buffer_.reserve(kFlushSize + 4096); }

bool LogWriter::Open(const std::filesystem::path& path) {
  file_ = std::fopen(path.string().c_str(), "wb");
  return file_ != nullptr;
}

bool LogWriter::Close() {
  // Lets the destructor run after an explicit Close.
  if (file_ == nullptr) return true;
  bool ok = Flush();
  // fclose stands first so that the file is closed even if the flush failed.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok && !failed_;
}

void LogWriter::SetDate(const Date& date) {
  std::snprintf(date_, sizeof date_, "L %02d/%02d/%04d - ", date.month, date.day, date.year);
}

void LogWriter::Begin(int second_of_day) {
  int h = second_of_day / 3600;
  int m = second_of_day / 60 % 60;
  int s = second_of_day % 60;
  char stamp[10] = {Digit(h / 10), Digit(h % 10), ':',           Digit(m / 10), Digit(m % 10),
                    ':',           Digit(s / 10), Digit(s % 10), ':',           ' '};
  // SetDate's text is exactly 15 characters; with the 10 of the stamp that makes 25.
  buffer_.append(date_, 15);
  buffer_.append(stamp, sizeof stamp);
}

void LogWriter::PutNumber(long long number) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  buffer_.append(digits, result.ptr);
}

void LogWriter::End() {
  buffer_.append("\r\n");
  ++lines_;
  if (buffer_.size() >= kFlushSize) Flush();
}

// The buffer is emptied even when the write fails; `failed_` keeps the failure for Close to
// report.
bool LogWriter::Flush() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    failed_ = true;
  }
  buffer_.clear();
  return !failed_;
}

}  // namespace sample_logs
