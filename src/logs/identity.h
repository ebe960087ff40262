#pragma once
// Join and rename lines: they name a player and set its team, bot mark or
// name, without being a game event. What they say is found from the line
// alone.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/name_span.h"

namespace fragbok {

/// True when `marker` stands in the identity's first two fields, scanning from
/// the mark that opens the first field.
bool BotTest(std::string_view line, size_t mark, std::string_view marker);

/// The team code of the team name that `text` starts with, as a join reads
/// it: 1 for "CT", 2 for "TERRORIST", 5 for "SPECTATOR"; 0 for any other.
int32_t TeamNamed(std::string_view text);

/// `"name<..><..><>" joined team "CT"`.
struct JoinFacts {
  NameSpan name;     // unusable when no name stands before "joined"
  int32_t team = 0;  // the team's code; 0 when the line names none of the teams
  bool bot = false;
};

/// Writes what the join line `line` says into `facts`, given the position
/// of "joined".
void ReadJoin(std::string_view line, size_t joined_at, JoinFacts& facts);

/// `"old<..><..><..>" changed name to "new"`.
struct RenameFacts {
  // Both usable, or neither: no old name before "changed name to" or no
  // new one after. The new name ends before the line's last character.
  NameSpan name;
  NameSpan new_name;
  bool bot = false;
  bool usable() const { return name.usable(); }
};

/// Writes what the rename line `line` says into `facts`, given the position
/// of "changed name to".
void ReadRename(std::string_view line, size_t changed_at, RenameFacts& facts);

}  // namespace fragbok
