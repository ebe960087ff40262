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

/// The team code of the team name that `text` starts with, as a join reads
/// it: 1 for "CT", 2 for "TERRORIST", 5 for "SPECTATOR"; 0 for any other.
int32_t TeamNamed(std::string_view text);

// The facts of join and rename lines share their place in a line's facts
// (logs/classifier.h), so they are plain data: made as `{}`, all zero.

/// `"name<..><..><>" joined team "CT"`.
struct JoinFacts {
  bool usable;  // false when no name stands before "joined"
  bool bot;
  int32_t team;      // the team's code; 0 when the line names none of the teams
  size_t name_size;  // the name starts at the identity's start
  uint64_t name_hash;
};

/// Writes what the join line `line` says into `facts`, which must be made as
/// `{}`, given the position of "joined".
void ReadJoin(std::string_view line, size_t joined_at, JoinFacts& facts);

/// `"old<..><..><..>" changed name to "new"`.
struct RenameFacts {
  bool usable;  // false when no old name stands before "changed name to" or no new one after
  bool bot;
  size_t name_size;  // the old name starts at the identity's start
  uint64_t name_hash;
  size_t new_name_size;  // the new name ends before the line's last character
};

/// The new name that `facts` found in the rename line `line`, when usable.
inline std::string_view NewName(std::string_view line, const RenameFacts& facts) {
  return line.substr(line.size() - 1 - facts.new_name_size, facts.new_name_size);
}

/// Writes what the rename line `line` says into `facts`, which must be made
/// as `{}`, given the position of "changed name to".
void ReadRename(std::string_view line, size_t changed_at, RenameFacts& facts);

}  // namespace fragbok
