#pragma once
// Join and rename lines carried out in the player table: a join sets the
// player's team and bot mark, a rename gives the player's slot its new name.

#include <string_view>

#include "base/record_sink.h"
#include "logs/identity.h"
#include "stats/player_table.h"

namespace fragbok {

/// Carries out what `facts` found in the join line `line`, or records it as corrupted.
void ApplyJoin(std::string_view line, const JoinFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records);

/// Carries out what `facts` found in the rename line `line`, or records it as corrupted.
void ApplyRename(std::string_view line, const RenameFacts& facts, std::string_view log_name,
                 PlayerTable& players, RecordSink& records);

}  // namespace fragbok
