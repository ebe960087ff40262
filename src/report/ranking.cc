#include "report/ranking.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "stats/skill.h"

namespace fragbok {
namespace {

// Players whose skills one worker computes at a time.
constexpr size_t kSlotsPerStretch = 16384;

// Below this many players a comparison sort is as quick as the digit passes.
constexpr size_t kDigitSortFrom = 1 << 14;

// Digits small enough that their counts stay in the fastest cache.
constexpr int kDigitBits = 11;

// Sorts the keys in increasing order, an 11-bit digit at a time from the
// lowest, each pass keeping the order of the one before; digits that are the
// same in every key are skipped. A big server's table is sorted in a few
// passes over its players.
void SortKeys(std::vector<uint64_t>& keys) {
  if (keys.size() < kDigitSortFrom) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  uint64_t every = ~uint64_t{0};
  uint64_t some = 0;
  for (uint64_t key : keys) {
    every &= key;
    some |= key;
  }
  uint64_t varying = every ^ some;
  std::vector<uint64_t> sorted(keys.size());
  std::vector<size_t> first(size_t{1} << kDigitBits);
  constexpr uint64_t kDigit = (uint64_t{1} << kDigitBits) - 1;
  for (int shift = 0; shift < 64; shift += kDigitBits) {
    if ((varying >> shift & kDigit) == 0) continue;
    std::fill(first.begin(), first.end(), 0);
    for (uint64_t key : keys) ++first[key >> shift & kDigit];
    size_t at = 0;
    for (size_t& place : first) {
      size_t count = place;
      place = at;
      at += count;
    }
    for (uint64_t key : keys) sorted[first[key >> shift & kDigit]++] = key;
    keys.swap(sorted);
  }
}

}  // namespace

void ComputeSkills(PlayerTable& players, const Settings& settings, WorkerPool* workers) {
  auto skills = [&](size_t begin, size_t end) {
    for (size_t slot = begin; slot < end; ++slot) {
      if (settings.BotBlock == 0) players.BotFlag[slot] = 0;
      players.Skill[slot] = SkillValue(players, static_cast<int32_t>(slot), settings);
    }
  };
  auto count = static_cast<size_t>(players.PlayerCount());
  ShareOut(workers, count, kSlotsPerStretch,
           [&](size_t begin, size_t end) { skills(begin + 1, end + 1); });
}

RankedRows RankPlayers(PlayerTable& players, float display_top) {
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
  SortKeys(keys);
  RankedRows rows;
  for (uint64_t key : keys) {
    auto slot = static_cast<int32_t>(key & 0xFFFFFFFFu);
    int32_t place = ++rows.ranked_count;
    players.RankPlace[static_cast<size_t>(slot)] = place;
    if (static_cast<double>(place) <= static_cast<double>(display_top)) rows.slots.push_back(slot);
  }
  return rows;
}

}  // namespace fragbok
