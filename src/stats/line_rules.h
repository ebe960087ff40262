#pragma once
// A log line's facts carried out: the rule of its kind changes the player
// table or leaves a record.

#include <cstdint>
#include <string_view>

#include "base/record_sink.h"
#include "logs/classifier.h"
#include "stats/other_events.h"
#include "stats/player_table.h"

namespace fragbok {

/// What the rules of one log file share.
struct LineContext {
  PlayerTable& players;
  RecordSink& records;
  ObjectiveState& objectives;
  std::string_view log_name;
  int64_t line_number;
};

/// Carries out the outcome that `facts` found for `line`, in the table and the
/// record sink; false when the file ends here.
bool ProcessLine(std::string_view line, const LineFacts& facts, LineContext& context);

}  // namespace fragbok
