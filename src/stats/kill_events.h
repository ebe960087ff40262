#pragma once
// Kill lines: "killer<..><..><..>" killed "victim<..><..><..>" with "weapon".
// Also the skill rule by which counters become a rating.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/config.h"
#include "base/record_sink.h"
#include "stats/player_table.h"

namespace fragbok {

/// Where a kill line's parts stand, found from the line alone, so that it can
/// be worked out ahead of the table. Positions count from 1; 0 is none.
struct KillFacts {
  size_t killed = 0;         // "killed": 0 when the line holds no kill
  size_t killer_end = 0;     // the third "<" back from before "killed"
  size_t victim_end = 0;     // the third "<" back from the line's end
  uint64_t killer_hash = 0;  // of the names, when they are usable
  uint64_t victim_hash = 0;
};

KillFacts ReadKill(std::string_view line);
/// The same, written into `facts`, which must be as newly made;
/// `readable_after` bytes after the line's end may be read and never count.
void ReadKill(std::string_view line, KillFacts& facts, size_t readable_after = 0);

/// Counts the kill that `facts` found in `line`, or records it as corrupted;
/// false when the line holds no kill and must go on to the other events.
bool ApplyKill(std::string_view line, const KillFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records);

/// ReadKill and ApplyKill together.
bool HandleKill(std::string_view line, std::string_view log_name, PlayerTable& players,
                RecordSink& records);

/// StartSkill plus each counter times its weight, in extended precision,
/// rounded once to the nearest integer (ties to even), kept in 32 bits.
int32_t SkillValue(const PlayerTable& players, int32_t slot, const Settings& settings);

}  // namespace fragbok
