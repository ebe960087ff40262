#pragma once
// The skill rule, by which the counters become a rating once every log has
// been read.

#include <cstdint>

#include "base/config.h"
#include "stats/player_table.h"

namespace fragbok {

/// StartSkill plus each counter times its weight, in the counters' order, in
/// extended precision, rounded once to the nearest integer (ties to even),
/// kept in 32 bits.
int32_t SkillValue(const PlayerTable& players, int32_t slot, const Settings& settings);

}  // namespace fragbok
