#pragma once
// Kill lines: "killer<..><..><..>" killed "victim<..><..><..>" with "weapon".
// Also the skill rule by which counters become a rating.

#include <cstdint>
#include <string_view>

#include "run/config.h"
#include "run/error_log.h"
#include "stats/player_table.h"

namespace fragbok {

/// Counts the kill in `line`, or records it as corrupted; false when the line
/// holds no kill and must go on to the other events.
bool HandleKill(std::string_view line, std::string_view log_name, PlayerTable& players,
                ErrorLog& errors);

/// StartSkill plus each counter times its weight, in extended precision,
/// rounded once to the nearest integer (ties to even), kept in 32 bits.
int32_t SkillValue(const PlayerTable& players, int32_t slot, const Settings& settings);

}  // namespace fragbok
