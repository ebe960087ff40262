// Arbitrary bytes as the lines of one server log, fed straight through the
// line facts and the rules into a small player table and a record sink in
// memory: no files, no threads, no report, so that many more inputs a second
// reach the rules than a whole run allows. Besides "no crash" it checks the
// table after every line as the log-lines target does, that every name the
// facts hold lies inside its line with its hash, and that a line leaves at
// most one record, which names its log, its number and its bytes.
//
// The first byte chooses the capacity (1..16); the rest is the log.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/line_ends.h"
#include "base/name_hash.h"
#include "base/name_span.h"
#include "base/record_sink.h"
#include "logs/classifier.h"
#include "stats/line_rules.h"
#include "stats/player_table.h"
#include "table_checks.h"

namespace fragbok {
namespace {

// The records of the lines, kept as the rules hand them over.
class MemoryRecords : public RecordSink {
 public:
  struct Record {
    bool unknown;
    std::string_view log_name;
    int64_t line_number;
    std::string_view line;
  };
  void CorruptedEntryRecord(std::string_view log_name, std::string_view log_line) override {
    records_.push_back({false, log_name, 0, log_line});
  }
  void UnknownEntryRecord(std::string_view log_name, int64_t line_number,
                          std::string_view log_line) override {
    records_.push_back({true, log_name, line_number, log_line});
  }
  void NoStatsRecord() override { Broken("the rules never write the report's record"); }
  void Close() override { Broken("the rules never close the records"); }
  std::vector<Record>& records() { return records_; }

 private:
  std::vector<Record> records_;
};

// An exactly sized copy of `line`, so that a read past either end is a heap
// overflow. Copies up to a few kilobytes are kept, one for each length, from
// one input to the next: a fresh allocation for every line would cost more
// than the rules.
class ExactCopies {
 public:
  std::string_view Of(std::string_view line) {
    std::unique_ptr<char[]>* room = &long_line_;
    if (line.size() < kKept) {
      room = &kept_[line.size()];
      if (*room == nullptr) *room = std::make_unique<char[]>(line.size() ? line.size() : 1);
    } else {
      *room = std::make_unique<char[]>(line.size());
    }
    std::memcpy(room->get(), line.data(), line.size());
    return std::string_view(room->get(), line.size());
  }

 private:
  static constexpr size_t kKept = 4096;
  std::vector<std::unique_ptr<char[]>> kept_ = std::vector<std::unique_ptr<char[]>>(kKept);
  std::unique_ptr<char[]> long_line_;
};

// A name the facts hold: inside the line, and hashed as the table would.
FUZZ_CHECK void CheckName(std::string_view line, const NameSpan& name) {
  if (!name.usable()) return;
  PROMISE(name.start <= line.size() && line.size() - name.start >= name.size, line);
  PROMISE(name.hash == HashName(name.In(line)), line);
}

FUZZ_CHECK void CheckFacts(std::string_view line, const LineFacts& facts) {
  switch (facts.classified.kind()) {
    case LineKind::kEvent:
      if (facts.holds_kill) {
        CheckName(line, facts.kill.killer);
        CheckName(line, facts.kill.victim);
        PROMISE(facts.kill.killer.usable() || !facts.kill.victim.usable(), line);
      } else {
        CheckName(line, facts.other.name);
      }
      break;
    case LineKind::kJoin:
      CheckName(line, facts.join.name);
      break;
    case LineKind::kRename:
      CheckName(line, facts.rename.name);
      CheckName(line, facts.rename.new_name);
      PROMISE(facts.rename.name.usable() == facts.rename.new_name.usable(), line);
      break;
    case LineKind::kLogClosed:
    case LineKind::kSkip:
    case LineKind::kTooLong:
      break;
  }
}

// Nothing, or one record of this very line.
FUZZ_CHECK void CheckRecords(MemoryRecords& sink, std::string_view line, std::string_view log_name,
                             int64_t line_number) {
  std::vector<MemoryRecords::Record>& records = sink.records();
  PROMISE(records.size() <= 1, line);
  if (records.empty()) return;
  const MemoryRecords::Record& record = records.front();
  PROMISE(record.log_name == log_name, line);
  PROMISE(record.line.data() == line.data() && record.line.size() == line.size(), line);
  PROMISE(!record.unknown || record.line_number == line_number, line);
  records.clear();
}

}  // namespace
}  // namespace fragbok

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fragbok;
  if (size == 0) return 0;
  const int64_t capacity = (data[0] >> 4) + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view log_name = "l0523000.log";

  PlayerTable players(capacity);
  MemoryRecords records;
  ObjectiveState objectives;
  LineContext context{players, records, objectives, log_name, 0};
  LineSplitter lines(bytes);
  std::vector<SlotState> before;  // the table before each line
  static ExactCopies copies;
  for (std::string_view line; lines.Next(line);) {
    std::string_view owned = copies.Of(line);
    ++context.line_number;

    LineFacts facts;
    ReadLineFacts(owned, facts);
    CheckFacts(owned, facts);
    bool table_full = false;
    bool go_on = CarryOutChecked(owned, facts, context, capacity, before, table_full);
    if (table_full) break;
    CheckRecords(records, owned, log_name, context.line_number);
    if (!go_on) {
      PROMISE(owned.size() >= 40 && owned.substr(25, 15) == "Log file closed", owned);
      break;
    }
  }
  return 0;
}
