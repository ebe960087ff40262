#pragma once
// fbkerr.log: the log lines the run could not use and the problems it met.
// Records go through a buffer and reach the file in large writes: a log full
// of lines the run does not know costs little more than one without them.
// The run flushes at the end of every log and before every stop it decides,
// so a full disk is met there, and a stop leaves every record in the file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/quoted_text.h"
#include "base/record_sink.h"
#include "platform/files.h"

namespace fragbok {

class ErrorLog final : public RecordSink {
 public:
  void Open(const std::filesystem::path& path) { file_.Create(path, kAtErrorLog); }
  /// Opens the file, made when missing, without cutting it yet: a run holds
  /// the folder by its lock before it cuts the last run's records.
  void OpenUncut(const std::filesystem::path& path) { file_.Open(path, kAtErrorLog); }
  void Cut() { file_.Truncate(); }
  LockResult TryLock() { return file_.TryLock(); }
  /// A device or a stream, never cut: its lock would be every folder's.
  bool in_place() const { return file_.in_place(); }
  /// Hands every record written so far to the system; a failed write throws
  /// Failure (61 on a full disk).
  void Flush() { file_.Flush(); }
  void Close() override { file_.Close(); }
  bool is_open() const { return file_.is_open(); }
  FileIdentity identity() const { return file_.identity(); }

  void StartRecord();
  void PartialLogRecord(std::string_view log_name);
  void CapacityRecord();
  void CrashRecord(std::string_view log_line, int code);
  void NoStatsRecord() override;
  void CorruptedEntryRecord(std::string_view log_name, std::string_view log_line) override;
  void UnknownEntryRecord(std::string_view log_name, int64_t line_number,
                          std::string_view log_line) override;

 private:
  void Line(std::string_view text);
  void End();

  OutputFile file_;
  std::string record_;
};

/// The records that the rules and the report stage leave, appended to `out`
/// in the error log's layout, each line ended by CR LF.
void AppendNoStatsRecord(std::string& out);
void AppendCorruptedEntryRecord(std::string& out, std::string_view log_name,
                                std::string_view log_line);
void AppendUnknownEntryRecord(std::string& out, std::string_view log_name, int64_t line_number,
                              std::string_view log_line);

}  // namespace fragbok
