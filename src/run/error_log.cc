#include "run/error_log.h"

#include <algorithm>
#include <cstring>

#include "base/number_text.h"

namespace fragbok {
void ErrorLog::End() {
  record_ += "\r\n";
  file_.Write(record_);
}

void ErrorLog::Line(std::string_view text) {
  record_.assign(text);
  End();
}

void ErrorLog::StartRecord() { Line("Output Log Started!"); }

void ErrorLog::PartialLogRecord(std::string_view log_name) {
  record_.assign(log_name);
  record_ += " was only a partial log";
  End();
}

void ErrorLog::CapacityRecord() { Line("Players exceeded MaxPlayers - Please set higher"); }

void ErrorLog::CrashRecord(std::string_view log_line, int code) {
  record_.assign("PROGRAM CRASH :");
  AppendQuotedLine(record_, log_line);
  record_ += "   ERR CODE";
  record_ += NumberText(int64_t{code});
  End();
}

void ErrorLog::NoStatsRecord() {
  record_.clear();
  AppendNoStatsRecord(record_);
  file_.Write(record_);
}

// A later server's log can be mostly lines the run does not know: their
// records are made in the file's buffer itself.
void ErrorLog::CorruptedEntryRecord(std::string_view log_name, std::string_view log_line) {
  file_.WriteAppended(
      [&](std::string& out) { AppendCorruptedEntryRecord(out, log_name, log_line); });
}

void ErrorLog::UnknownEntryRecord(std::string_view log_name, int64_t line_number,
                                  std::string_view log_line) {
  file_.WriteAppended(
      [&](std::string& out) { AppendUnknownEntryRecord(out, log_name, line_number, log_line); });
}

void AppendNoStatsRecord(std::string& out) { out += "Fragbok found no stats to process\r\n"; }

void AppendCorruptedEntryRecord(std::string& out, std::string_view log_name,
                                std::string_view log_line) {
  // A classic file name fills the first 14 columns, so the text starts at
  // column 15; a later server's longer name is followed by the same blanks.
  size_t start = out.size();
  out += log_name;
  out.resize(std::max(start + 14, out.size() + 2), ' ');
  out += " corrupted log entry (";
  AppendQuotedLine(out, log_line);
  out += ") ignored\r\n";
}

void AppendUnknownEntryRecord(std::string& out, std::string_view log_name, int64_t line_number,
                              std::string_view log_line) {
  // The text around the line number in one piece; the number's sign is a
  // blank or "-", as the number text writes it.
  constexpr std::string_view kAt = " - Unknown Entry At Line ";
  constexpr std::string_view kOpen = "\r\n***";
  constexpr std::string_view kClose = "***\r\n";
  char text[kAt.size() + 1 + 20 + kOpen.size()];
  char* end = text + sizeof text;
  char* at = end - kOpen.size();
  std::memcpy(at, kOpen.data(), kOpen.size());
  uint64_t magnitude =
      line_number < 0 ? 0 - static_cast<uint64_t>(line_number) : static_cast<uint64_t>(line_number);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--at = line_number < 0 ? '-' : ' ';
  at -= kAt.size();
  std::memcpy(at, kAt.data(), kAt.size());
  out.reserve(out.size() + log_name.size() + static_cast<size_t>(end - at) + log_line.size() +
              kClose.size());
  out += log_name;
  out.append(at, static_cast<size_t>(end - at));
  AppendQuotedLine(out, log_line);
  out.append(kClose);
}

}  // namespace fragbok
