#pragma once
// Sorting a log line: skip it, hand it to a join or rename handler, or to the
// event rules. The first test of the ordered table that applies decides.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logs/identity.h"
#include "base/record_sink.h"
#include "stats/kill_events.h"
#include "stats/other_events.h"
#include "stats/player_table.h"

namespace fragbok {

enum class LineKind {
  kLogClosed,  // "Log file closed": the file ends here
  kSkip,       // a line that carries no statistics
  kJoin,       // a team join, handed the position of "joined"
  kRename,     // a name change, handed the position of "changed name to"
  kEvent,      // a kill or another event
};

struct Classification {
  LineKind kind;
  int step;         // the test of the table that decided, 1..19
  size_t position;  // where the join or rename keyword starts (1-based)
};

/// `readable_after`: how many bytes after the line's end may be read; they
/// never count.
Classification ClassifyLine(std::string_view line, size_t readable_after = 0);

/// All that a line says before the player table is consulted: the table's
/// outcome, and for an event line where its kill stands. Found from the line
/// alone, so many lines can be looked at on other cores ahead of the run.
struct LineFacts {
  Classification sorted{LineKind::kSkip, 0, 0};
  KillFacts kill;
  OtherFacts other;  // for an event line that holds no kill
  JoinFacts join;
};

LineFacts ReadLineFacts(std::string_view line);
/// The same, written into `facts`, which must be as newly made: a record
/// per line is filled where it is kept, not made aside and copied there.
void ReadLineFacts(std::string_view line, LineFacts& facts, size_t readable_after = 0);

/// What the handlers of one log file share.
struct LineContext {
  PlayerTable& players;
  RecordSink& records;
  ObjectiveState& objectives;
  std::string_view log_name;
  int64_t line_number;
};

/// Carries out the outcome that `facts` found for `line`, in the table and the
/// error log; false when the file ends here.
bool ProcessLine(std::string_view line, const LineFacts& facts, LineContext& context);

/// ReadLineFacts and ProcessLine together.
bool ProcessLine(std::string_view line, LineContext& context);

}  // namespace fragbok
