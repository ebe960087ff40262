// The ranking's sort against the count-down scan it stands in for: count a
// value down from the highest Skill, walk the slots in order for every value,
// give each non-bot met the next place, write a row while the place is within
// DisplayTop, and stop once the place passes the number of ranked players.
// Random tables full of equal skills and bots must get the same places, the
// same rows in the same order and the same ranked count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "report/ranking.h"
#include "stats/player_table.h"

namespace fragbok {
namespace {

struct Ranking {
  std::vector<int32_t> places;                    // RankPlace of slots 0..PlayerCount
  std::vector<std::pair<int32_t, int32_t>> rows;  // (slot, place) in the order written
  int32_t ranked_count = 0;
};

// What RankPlayers gives and leaves in the table, in the scan's terms: the
// rows with their places, as the page numbers them.
Ranking RankingOf(PlayerTable& table, float display_top) {
  RankedRows ranked = RankPlayers(table, display_top);
  Ranking got;
  for (size_t i = 0; i < ranked.slots.size(); ++i) {
    got.rows.emplace_back(ranked.slots[i], static_cast<int32_t>(i + 1));
  }
  got.ranked_count = ranked.ranked_count;
  got.places = table.RankPlace;
  return got;
}

// The scan step by step; TopSkill as the skill pass leaves it (from -999999 up).
Ranking CountDownScan(const std::vector<int32_t>& skill, const std::vector<int16_t>& bot,
                      float display_top) {
  const auto count = static_cast<int32_t>(skill.size()) - 1;
  Ranking out;
  out.places.assign(skill.size(), 0);
  int64_t value = -999999;
  for (int32_t j = 1; j <= count; ++j)
    value = std::max<int64_t>(value, skill[static_cast<size_t>(j)]);
  int32_t place = 1;
  int32_t ranked = count;
  int32_t j = 1;
  for (;;) {
    auto s = static_cast<size_t>(j);
    bool met = skill[s] == value;
    if (met && bot[s] == 0) {
      out.places[s] = place;
      if (static_cast<double>(place) <= static_cast<double>(display_top))
        out.rows.emplace_back(j, place);
      ++place;
    }
    if (met && bot[s] == 1) --ranked;
    if (place > ranked) break;
    if (++j > count) {
      j = 1;
      --value;
    }
  }
  out.ranked_count = ranked;
  return out;
}

TEST(RankingSort, GivesThePlacesOfTheCountDownScan) {
  struct Case {
    const char* what;
    uint32_t seed;
    int tables;
    int max_players;
    int32_t low, high;  // skills drawn from low..high
    int bot_percent;
    float display_top;
  };
  const Case cases[] = {
      {"many ties", 1, 300, 40, 95, 105, 20, 10.0f},
      {"ties and bots, all shown", 2, 300, 60, -20, 20, 35, 1e9f},
      {"half places shown", 3, 200, 30, 0, 50, 10, 10.5f},
      {"one row only", 4, 200, 25, -5, 5, 30, 1.0f},
      {"mostly bots", 5, 200, 20, 90, 110, 90, 5.0f},
      {"every player a bot", 6, 50, 15, 0, 10, 100, 10.0f},
      {"wide gaps, few ties", 7, 40, 50, -20000, 20000, 15, 30.0f},
      {"all below the scan's starting value", 8, 40, 20, -1000040, -1000000, 20, 8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<int32_t> skill_of(c.low, c.high);
    for (int t = 0; t < c.tables && !::testing::Test::HasFailure(); ++t) {
      SCOPED_TRACE("table " + std::to_string(t));
      const int players = 1 + static_cast<int>(random() % static_cast<uint32_t>(c.max_players));
      PlayerTable table(1000);
      for (int i = 1; i <= players; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%d", i);
        int32_t slot = table.FindOrAddPlayer(name);
        table.Skill[static_cast<size_t>(slot)] = skill_of(random);
        table.BotFlag[static_cast<size_t>(slot)] =
            static_cast<int>(random() % 100) < c.bot_percent ? 1 : 0;
      }
      Ranking expected = CountDownScan(table.Skill, table.BotFlag, c.display_top);

      Ranking got = RankingOf(table, c.display_top);
      EXPECT_EQ(got.ranked_count, expected.ranked_count);
      EXPECT_EQ(got.rows, expected.rows);
      EXPECT_EQ(got.places, expected.places);
    }
  }
}

// A big server's table, large enough for the sort by digits: the places of
// the count-down scan with many ties, and, where skills use all 32 bits, the
// order of decreasing skill with ties in slot order.
TEST(RankingSort, BigTablesGiveTheSamePlaces) {
  struct Case {
    int players;
    int32_t low, high;
    float display_top;
  };
  const Case cases[] = {
      {16383, -50, 50, 1e9f},
      {16384, -50, 50, 1e9f},
      {60000, 0, 300, 100.0f},
      {40000, INT32_MIN, INT32_MAX, 1e9f},
  };
  std::mt19937 random(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + " players, skills " + std::to_string(c.low) + " to " +
                 std::to_string(c.high));
    std::uniform_int_distribution<int32_t> skill_of(c.low, c.high);
    PlayerTable table(100000);
    for (int i = 1; i <= c.players; ++i) {
      auto slot = static_cast<size_t>(table.FindOrAddPlayer("P" + std::to_string(i)));
      // Every tenth player copies an earlier one's skill: ties in any spread.
      table.Skill[slot] = i % 10 == 0 ? table.Skill[slot - 5] : skill_of(random);
      if (i % 977 == 0) table.Skill[slot] = random() % 2 == 0 ? c.low : c.high;
      table.BotFlag[slot] = random() % 100 < 10 ? 1 : 0;
    }
    Ranking expected;
    if (static_cast<int64_t>(c.high) - c.low < 1000) {
      expected = CountDownScan(table.Skill, table.BotFlag, c.display_top);
    } else {
      std::vector<int32_t> order;
      for (int32_t i = 1; i <= table.PlayerCount(); ++i) {
        if (table.BotFlag[static_cast<size_t>(i)] == 0) order.push_back(i);
      }
      std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return table.Skill[static_cast<size_t>(a)] > table.Skill[static_cast<size_t>(b)];
      });
      expected.places.assign(table.Skill.size(), 0);
      for (size_t k = 0; k < order.size(); ++k) {
        auto place = static_cast<int32_t>(k + 1);
        expected.places[static_cast<size_t>(order[k])] = place;
        if (static_cast<double>(place) <= static_cast<double>(c.display_top)) {
          expected.rows.emplace_back(order[k], place);
        }
      }
      expected.ranked_count = static_cast<int32_t>(order.size());
    }
    Ranking got = RankingOf(table, c.display_top);
    EXPECT_EQ(got.ranked_count, expected.ranked_count);
    EXPECT_TRUE(got.rows == expected.rows);
    EXPECT_TRUE(got.places == expected.places);
  }
}

}  // namespace
}  // namespace fragbok
