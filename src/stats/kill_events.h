#pragma once
// Kill lines counted: a kill or a team kill for the killer, by the table's
// teams, and a death for the victim.

#include <string_view>

#include "base/record_sink.h"
#include "logs/kill_facts.h"
#include "stats/player_table.h"

namespace fragbok {

/// Counts the kill that `facts` found in `line`, or records it as corrupted.
void ApplyKill(std::string_view line, const KillFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records);

}  // namespace fragbok
