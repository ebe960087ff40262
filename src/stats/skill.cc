/*
 * Rates one slot: from StartSkill 1000, three kills at weight 0.5 and no other counts total
 * 1001.5, rounded only then, to 1002.
 */
#include "stats/skill.h"

#include "base/number_text.h"
#include "stats/counters.h"

namespace fragbok {

int32_t SkillValue(const PlayerTable& players, int32_t slot, const Settings& settings) {
  auto at = static_cast<size_t>(slot);
  long double total = settings.StartSkill;
  for (const Counter& counter : kCounters) {
    total += static_cast<long double>((players.*counter.column)[at]) * (settings.*counter.weight);
  }
  return RoundToInt32(total);
}

}  // namespace fragbok
