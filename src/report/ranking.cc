#include "report/ranking.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "stats/kill_events.h"

namespace fragbok {

int32_t ComputeSkills(PlayerTable& players, const Settings& settings) {
  int32_t top_skill = -999999;
  for (int32_t i = 1; i <= players.PlayerCount(); ++i) {
    auto slot = static_cast<size_t>(i);
    if (settings.BotBlock == 0) players.BotFlag[slot] = 0;
    players.Skill[slot] = SkillValue(players, i, settings);
    if (players.Skill[slot] > top_skill) top_skill = players.Skill[slot];
  }
  return top_skill;
}

int32_t RankPlayers(PlayerTable& players, float display_top,
                    const std::function<void(int32_t slot, int32_t place)>& row_writer) {
  // Sorting gives the places of a count-down over skill values, without its
  // cost growing with the spread of the skills. Each player's key puts a
  // higher skill first and, between equal skills, the lower slot first; the
  // keys all differ, so their order is the one order there is.
  std::vector<uint64_t> keys;
  keys.reserve(static_cast<size_t>(players.PlayerCount()));
  for (int32_t i = 1; i <= players.PlayerCount(); ++i) {
    auto slot = static_cast<size_t>(i);
    if (players.BotFlag[slot] != 0) continue;
    auto below_top = static_cast<uint64_t>(int64_t{INT32_MAX} - players.Skill[slot]);
    keys.push_back(below_top << 32 | static_cast<uint64_t>(i));
  }
  std::sort(keys.begin(), keys.end());
  std::vector<int32_t> ranked;
  ranked.reserve(keys.size());
  for (uint64_t key : keys) ranked.push_back(static_cast<int32_t>(key & 0xFFFFFFFFu));
  int32_t place = 0;
  for (int32_t slot : ranked) {
    ++place;
    players.RankPlace[static_cast<size_t>(slot)] = place;
    if (static_cast<double>(place) <= static_cast<double>(display_top)) row_writer(slot, place);
  }
  return place;
}

}  // namespace fragbok
