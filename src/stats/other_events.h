#pragma once
// Everything that is no kill: bomb plants, bombings, defusals, hostage
// rescues and suicides are counted; lines without statistics are dropped; the
// rest is recorded in the error log as unknown entries.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/record_sink.h"
#include "stats/player_table.h"

namespace fragbok {

struct ObjectiveState {
  /// The player who planted the bomb most recently in the whole run; 0 for none.
  int32_t LastPlanter = 0;
};

/// What an event line that holds no kill comes to, found from the line alone.
enum class OtherOutcome : uint8_t {
  kUnknown,
  kDrop,
  kPlant,
  kBombing,
  kDefusal,
  kRescue,
  kSuicide
};
struct OtherFacts {
  OtherOutcome outcome = OtherOutcome::kUnknown;
  size_t name_size = 0;  // the player's name, which starts at the identity's start
  uint64_t name_hash = 0;
};

OtherFacts ReadOtherEvent(std::string_view line);
/// The same, written into `facts`; `readable_after` bytes after the line's
/// end may be read and never count.
void ReadOtherEvent(std::string_view line, OtherFacts& facts, size_t readable_after = 0);

/// Counts what `facts` found in `line`, or records the line as an unknown entry.
void ApplyOtherEvent(std::string_view line, const OtherFacts& facts, std::string_view log_name,
                     int64_t line_number, PlayerTable& players, RecordSink& records,
                     ObjectiveState& objectives);

/// ReadOtherEvent and ApplyOtherEvent together.
void HandleOtherEvent(std::string_view line, std::string_view log_name, int64_t line_number,
                      PlayerTable& players, RecordSink& records, ObjectiveState& objectives);

}  // namespace fragbok
