#pragma once
// Join and rename lines: they name a player and set its team, bot mark or
// name, without being a game event.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/record_sink.h"
#include "stats/player_table.h"

namespace fragbok {

/// True when `marker` stands in the identity's first two fields, scanning from
/// the mark E that opens the first field.
bool BotTest(std::string_view line, size_t mark, std::string_view marker);

/// What a join line says, found from the line alone.
struct JoinFacts {
  bool usable = false;  // false when no name stands before "joined"
  bool bot = false;
  int32_t team = 0;      // the team's code; 0 when the line names none of the teams
  size_t name_size = 0;  // the name starts at the identity's start
  uint64_t name_hash = 0;
};

JoinFacts ReadJoin(std::string_view line, size_t joined_at);
/// The same, written into `facts`, which must be as newly made.
void ReadJoin(std::string_view line, size_t joined_at, JoinFacts& facts);

/// Carries out what `facts` found in the join line `line`.
void ApplyJoin(std::string_view line, const JoinFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records);

/// `"name<..><..><>" joined team "CT"`, given the position of "joined".
void HandleJoin(std::string_view line, size_t joined_at, std::string_view log_name,
                PlayerTable& players, RecordSink& records);

/// `"old<..><..><..>" changed name to "new"`, given the position of "changed name to".
void HandleRename(std::string_view line, size_t changed_at, std::string_view log_name,
                  PlayerTable& players, RecordSink& records);

}  // namespace fragbok
