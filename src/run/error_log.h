#pragma once
// fbkerr.log: the log lines the run could not use and the problems it met.
// Every record is handed to the system as soon as it is written, so a full
// disk is met at the record that failed and nothing written before is lost.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace fragbok {

class ErrorLog {
 public:
  void Open(const std::filesystem::path& path) { file_.Create(path, kSite); }
  void Close() { file_.Close(); }
  bool is_open() const { return file_.is_open(); }
  FileIdentity identity() const { return file_.identity(); }

  void StartRecord();
  void PartialLogRecord(std::string_view log_name);
  void CapacityRecord();
  void CrashRecord(std::string_view log_line, int code);
  void NoStatsRecord();
  void CorruptedEntryRecord(std::string_view log_name, std::string_view log_line);
  void UnknownEntryRecord(std::string_view log_name, int64_t line_number,
                          std::string_view log_line);

 private:
  static constexpr int kSite = 6;
  void Line(std::string_view text);

  OutputFile file_;
  std::string record_;
};

}  // namespace fragbok
