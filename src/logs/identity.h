#pragma once
// Join and rename lines: they name a player and set its team, bot mark or
// name, without being a game event. What they say is found from the line
// alone.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fragbok {

/// True when `marker` stands in the identity's first two fields, scanning from
/// the mark that opens the first field.
bool BotTest(std::string_view line, size_t mark, std::string_view marker);

/// `"name<..><..><>" joined team "CT"`.
struct JoinFacts {
  bool usable = false;  // false when no name stands before "joined"
  bool bot = false;
  int32_t team = 0;      // the team's code; 0 when the line names none of the teams
  size_t name_size = 0;  // the name starts at the identity's start
  uint64_t name_hash = 0;
};

/// Writes what the join line `line` says into `facts`, which must be as newly
/// made, given the position of "joined".
void ReadJoin(std::string_view line, size_t joined_at, JoinFacts& facts);

/// `"old<..><..><..>" changed name to "new"`.
struct RenameFacts {
  bool usable = false;  // false when no old name stands before "changed name to" or no new one after
  bool bot = false;
  size_t name_size = 0;  // the old name starts at the identity's start
  uint64_t name_hash = 0;
  size_t new_name_at = 0;  // 0-based
  size_t new_name_size = 0;
};

/// Writes what the rename line `line` says into `facts`, which must be as
/// newly made, given the position of "changed name to".
void ReadRename(std::string_view line, size_t changed_at, RenameFacts& facts);

}  // namespace fragbok
