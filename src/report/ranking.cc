#include "report/ranking.h"

#include <algorithm>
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
  // A stable sort gives the places of a count-down over skill values, without
  // its cost growing with the spread of the skills.
  std::vector<int32_t> ranked;
  ranked.reserve(static_cast<size_t>(players.PlayerCount()));
  for (int32_t i = 1; i <= players.PlayerCount(); ++i) {
    if (players.BotFlag[static_cast<size_t>(i)] == 0) ranked.push_back(i);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [&](int32_t a, int32_t b) {
    return players.Skill[static_cast<size_t>(a)] > players.Skill[static_cast<size_t>(b)];
  });
  int32_t place = 0;
  for (int32_t slot : ranked) {
    ++place;
    players.RankPlace[static_cast<size_t>(slot)] = place;
    if (static_cast<double>(place) <= static_cast<double>(display_top)) row_writer(slot, place);
  }
  return place;
}

}  // namespace fragbok
