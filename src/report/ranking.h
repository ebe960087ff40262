#pragma once
// Ranking: every player's Skill, then places by decreasing Skill, equal
// skills in slot order, bots left out when BotBlock is 1.

#include <cstdint>
#include <functional>

#include "base/config.h"
#include "platform/workers.h"
#include "stats/player_table.h"

namespace fragbok {

/// The Skill pass: clears the bot flags when BotBlock is 0, computes Skill for
/// every slot and returns the highest (TopSkill). A big table's slots are
/// shared out among the workers, if any.
int32_t ComputeSkills(PlayerTable& players, const Settings& settings,
                      WorkerPool* workers = nullptr);

/// Gives every ranked player its RankPlace and calls `row_writer(slot, place)`
/// for the places up to DisplayTop, in place order. Returns RankedCount.
int32_t RankPlayers(PlayerTable& players, float display_top,
                    const std::function<void(int32_t slot, int32_t place)>& row_writer);

}  // namespace fragbok
