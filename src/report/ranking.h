#pragma once
// Ranking: every player's Skill, then places by decreasing Skill, equal
// skills in slot order, bots left out when BotBlock is 1.

#include <cstdint>
#include <vector>

#include "base/config.h"
#include "platform/workers.h"
#include "stats/player_table.h"

namespace fragbok {

/// The Skill pass: clears the bot flags when BotBlock is 0 and computes Skill
/// for every slot. A big table's slots are shared out among the workers, if
/// any.
void ComputeSkills(PlayerTable& players, const Settings& settings, WorkerPool* workers = nullptr);

/// What the ranking gives the page.
struct RankedRows {
  std::vector<int32_t> slots;  // the slots of places 1, 2, ... up to DisplayTop
  int32_t ranked_count = 0;    // RankedCount: every player placed, shown or not
};

/// Gives every ranked player its RankPlace; the rows are the places up to
/// DisplayTop, in place order.
RankedRows RankPlayers(PlayerTable& players, float display_top);

}  // namespace fragbok
