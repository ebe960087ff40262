#include "run/error_log.h"

#include <algorithm>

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

void ErrorLog::CorruptedEntryRecord(std::string_view log_name, std::string_view log_line) {
  record_.clear();
  AppendCorruptedEntryRecord(record_, log_name, log_line);
  file_.Write(record_);
}

void ErrorLog::UnknownEntryRecord(std::string_view log_name, int64_t line_number,
                                  std::string_view log_line) {
  record_.clear();
  AppendUnknownEntryRecord(record_, log_name, line_number, log_line);
  file_.Write(record_);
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
  out += log_name;
  out += " - Unknown Entry At Line ";
  out += NumberString(line_number);
  out += "\r\n***";
  AppendQuotedLine(out, log_line);
  out += "***\r\n";
}

}  // namespace fragbok
