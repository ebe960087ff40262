#pragma once
// Where the rules and the report stage leave their records: fbkerr.log in a
// run, a string in the rules' tests.

#include <cstdint>
#include <string_view>

namespace fragbok {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  /// A line whose names cannot be taken; the line is ignored.
  virtual void CorruptedEntryRecord(std::string_view log_name, std::string_view log_line) = 0;
  /// A line that no event test takes.
  virtual void UnknownEntryRecord(std::string_view log_name, int64_t line_number,
                                  std::string_view log_line) = 0;
  /// The report stage found no player.
  virtual void NoStatsRecord() = 0;
  /// The last record is written: everything reaches the file, which is closed.
  virtual void Close() = 0;
};

}  // namespace fragbok
