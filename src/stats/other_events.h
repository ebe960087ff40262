#pragma once
// Event lines that hold no kill, counted: bombings for the last planter,
// defusals, hostage rescues and suicides; the lines that no test takes are
// recorded in the error log as unknown entries.

#include <cstdint>
#include <string_view>

#include "base/record_sink.h"
#include "logs/other_facts.h"
#include "stats/player_table.h"

namespace fragbok {

struct ObjectiveState {
  /// The player who planted the bomb most recently in the whole run; 0 for none.
  int32_t LastPlanter = 0;
};

/// Counts what `facts` found in `line`, or records the line as an unknown entry.
void ApplyOtherEvent(std::string_view line, const OtherFacts& facts, std::string_view log_name,
                     int64_t line_number, PlayerTable& players, RecordSink& records,
                     ObjectiveState& objectives);

}  // namespace fragbok
