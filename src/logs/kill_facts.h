#pragma once
// Kill lines: "killer<..><..><..>" killed "victim<..><..><..>" with "weapon".
// Where their parts stand, found from the line alone, so that it can be
// worked out ahead of the player table.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logs/identity_scan.h"

namespace fragbok {

/// Positions count from 1; 0 is none.
struct KillFacts {
  size_t killed_at = 0;      // where "killed" starts: 0 when the line holds no kill
  size_t killer_end = 0;     // the third "<" back from before "killed"
  size_t victim_end = 0;     // the third "<" back from the line's end
  uint64_t killer_hash = 0;  // of the names, when they are usable
  uint64_t victim_hash = 0;
  // The teams that the line's own identities name, for players whose join
  // the run has not read: a window of logs starts in the middle of a map.
  int32_t killer_team = 0;
  int32_t victim_team = 0;
};

/// Writes what `line` says into `facts`, which must be as newly made;
/// `readable_after` bytes after the line's end may be read and never count.
void ReadKill(std::string_view line, KillFacts& facts, size_t readable_after = 0);

// The killer's name runs from kNameStart to before its mark; the victim's
// from the victim's opening quote's next position, 8 after "killed".
inline bool KillerNameUsable(const KillFacts& facts) { return facts.killer_end >= kNameStart + 1; }
inline bool VictimNameUsable(const KillFacts& facts) {
  return facts.victim_end >= facts.killed_at + 9;
}
/// The names, where the facts say they are usable.
inline std::string_view KillerName(std::string_view line, const KillFacts& facts) {
  return OpeningName(line, facts.killer_end - kNameStart);
}
inline std::string_view VictimName(std::string_view line, const KillFacts& facts) {
  return PartOf(line, facts.killed_at + 7, facts.victim_end - facts.killed_at - 8);
}

}  // namespace fragbok
