#include "run/error_log.h"

#include "run/number_text.h"

namespace fragbok {

void ErrorLog::Line(std::string_view text) {
  record_.assign(text);
  record_ += "\r\n";
  file_.Write(record_);
  file_.Flush();
}

void ErrorLog::StartRecord() { Line("Output Log Started!"); }

void ErrorLog::PartialLogRecord(std::string_view log_name) {
  std::string text(log_name);
  text += " was only a partial log";
  Line(text);
}

void ErrorLog::CapacityRecord() { Line("Players exceeded MaxPlayers - Please set higher"); }

void ErrorLog::CrashRecord(std::string_view log_line, int code) {
  std::string text = "PROGRAM CRASH :";
  text += log_line;
  text += "   ERR CODE";
  text += NumberText(int64_t{code});
  Line(text);
}

void ErrorLog::NoStatsRecord() { Line("Fragbok found no stats to process"); }

void ErrorLog::CorruptedEntryRecord(std::string_view log_name, std::string_view log_line) {
  // The file name fills the first print zone; the text starts at column 15.
  std::string text(log_name);
  if (text.size() < 14) text.resize(14, ' ');
  text += " corrupted log entry (";
  text += log_line;
  text += ") ignored";
  Line(text);
}

void ErrorLog::UnknownEntryRecord(std::string_view log_name, int64_t line_number,
                                  std::string_view log_line) {
  std::string text(log_name);
  text += " - Unknown Entry At Line ";
  text += NumberString(line_number);
  text += "\r\n***";
  text += log_line;
  text += "***";
  Line(text);
}

}  // namespace fragbok
