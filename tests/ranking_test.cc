// Ranking: the Skill pass and the places, rows and ranked count it leads to.

#include "report/ranking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/config.h"
#include "platform/workers.h"
#include "report/page_writer.h"
#include "stats/player_table.h"

namespace fragbok {
namespace {

using Row = std::pair<int32_t, int32_t>;  // (slot, place) of a row of the page

// Weights under which a player's Skill is exactly its kill count, so that a
// test can give every slot the Skill it needs.
Settings SkillIsKills(float bot_block, float display_top) {
  Settings settings;
  SetDefaults(settings);
  ApplyLimits(settings);
  settings.StartSkill = 0;
  settings.SAkill = 1;
  settings.SAdeath = settings.SAtk = settings.SAsuicide = 0;
  settings.SAbomb = settings.SAdefuse = settings.SAhost = 0;
  settings.BotBlock = bot_block;
  settings.DisplayTop = display_top;
  return settings;
}

// A table with one player per entry of `skills` (slot 1 first); the slots in
// `bots` carry the bot flag, as a join line with a bot identity leaves it.
PlayerTable TableOf(const std::vector<int32_t>& skills, const std::vector<int32_t>& bots) {
  PlayerTable players(10000);
  for (size_t i = 0; i < skills.size(); ++i) {
    int32_t slot = players.FindOrAddPlayer("player" + std::to_string(i + 1));
    players.Kills[static_cast<size_t>(slot)] = skills[i];
  }
  for (int32_t bot : bots) players.BotFlag[static_cast<size_t>(bot)] = 1;
  return players;
}

// The rows of the page with the places they show, and RankedCount.
std::pair<std::vector<Row>, int32_t> RowsOf(PlayerTable& players, float display_top) {
  RankedRows ranked = RankPlayers(players, display_top);
  std::vector<Row> rows;
  for (size_t i = 0; i < ranked.slots.size(); ++i) {
    rows.push_back({ranked.slots[i], static_cast<int32_t>(i + 1)});
  }
  return {rows, ranked.ranked_count};
}

std::vector<int32_t> Ascending(int32_t count, int32_t step) {
  std::vector<int32_t> values;
  for (int32_t i = 1; i <= count; ++i) values.push_back(i * step);
  return values;
}

struct RankCase {
  const char* what;
  std::vector<int32_t> skills;  // slot 1 first
  std::vector<int32_t> bots;    // slots flagged as bots
  float bot_block;
  float display_top;
  std::vector<int32_t> places;  // RankPlace of slot 1, 2, ...
  std::vector<Row> rows;
  int32_t ranked_count;
};

// Slot i has Skill 10 * i: slot 25 is first, slot 1 last.
const std::vector<int32_t> kTwentyFive = Ascending(25, 10);
const std::vector<int32_t> kTwentyFivePlaces = {25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                                12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
const std::vector<Row> kTopTenOfTwentyFive = {{25, 1}, {24, 2}, {23, 3}, {22, 4}, {21, 5},
                                              {20, 6}, {19, 7}, {18, 8}, {17, 9}, {16, 10}};

const RankCase kRankCases[] = {
    {"equal skills keep slot order, gaps between skills leave no gaps between places",
     {100, 110, 120, 50, 120, 110, 20, -3, 130},
     {},
     0,
     1000,
     {6, 4, 2, 7, 3, 5, 8, 9, 1},
     {{9, 1}, {3, 2}, {5, 3}, {2, 4}, {6, 5}, {1, 6}, {4, 7}, {7, 8}, {8, 9}},
     9},
    {"a bot with the top skill is left out when bots are blocked",
     {100, 200, 150},
     {2},
     1,
     1000,
     {2, 0, 1},
     {{3, 1}, {1, 2}},
     2},
    {"the same bot is ranked first when bots are not blocked",
     {100, 200, 150},
     {2},
     0,
     1000,
     {3, 1, 2},
     {{2, 1}, {3, 2}, {1, 3}},
     3},
    {"DisplayTop 10 of 25: ten rows, every player placed",
     kTwentyFive,
     {},
     0,
     10,
     kTwentyFivePlaces,
     kTopTenOfTwentyFive,
     25},
    {"DisplayTop 10.5 shows places 1 to 10",
     kTwentyFive,
     {},
     0,
     10.5f,
     kTwentyFivePlaces,
     kTopTenOfTwentyFive,
     25},
    {"DisplayTop 24.99 of 25 still leaves out place 25",
     kTwentyFive,
     {},
     0,
     24.99f,
     kTwentyFivePlaces,
     {{25, 1}, {24, 2},  {23, 3},  {22, 4},  {21, 5},  {20, 6},  {19, 7},  {18, 8},
      {17, 9}, {16, 10}, {15, 11}, {14, 12}, {13, 13}, {12, 14}, {11, 15}, {10, 16},
      {9, 17}, {8, 18},  {7, 19},  {6, 20},  {5, 21},  {4, 22},  {3, 23},  {2, 24}},
     25},
    {"DisplayTop 2 of 3: two rows", {5, 7, 6}, {}, 0, 2, {3, 1, 2}, {{2, 1}, {3, 2}}, 3},
    {"DisplayTop above RankedCount: a row for every ranked player",
     {5, 7, 6},
     {1},
     1,
     5,
     {0, 1, 2},
     {{2, 1}, {3, 2}},
     2},
    {"Skill 0 is placed before Skill -7", {-7, 0}, {}, 0, 1000, {2, 1}, {{2, 1}, {1, 2}}, 2},
    {"a single player", {98}, {}, 0, 1000, {1}, {{1, 1}}, 1},
    {"every player a bot and bots blocked: no rows, nobody ranked",
     {120, 140, 100},
     {1, 2, 3},
     1,
     1000,
     {0, 0, 0},
     {},
     0},
    {"bots between the players, blocked: places close up around them",
     {90, 95, 80, 95, 85},
     {2, 5},
     1,
     1000,
     {2, 0, 3, 1, 0},
     {{4, 1}, {1, 2}, {3, 3}},
     3},
    {"all skills below -999999 are ranked all the same",
     {-2000000, -1000000},
     {},
     0,
     1000,
     {2, 1},
     {{2, 1}, {1, 2}},
     2},
    {"the widest spread of skills the 32-bit column holds",
     {INT32_MIN, 0, INT32_MAX, INT32_MIN},
     {},
     0,
     1000,
     {3, 2, 1, 4},
     {{3, 1}, {2, 2}, {1, 3}, {4, 4}},
     4},
};

TEST(Ranking, PlacesRowsAndRankedCount) {
  for (const RankCase& c : kRankCases) {
    SCOPED_TRACE(c.what);
    Settings settings = SkillIsKills(c.bot_block, c.display_top);
    PlayerTable players = TableOf(c.skills, c.bots);

    ComputeSkills(players, settings);
    std::vector<int32_t> skills(
        players.Skill.begin() + 1,
        players.Skill.begin() + 1 + static_cast<ptrdiff_t>(c.skills.size()));
    EXPECT_EQ(skills, c.skills);
    auto [rows, ranked] = RowsOf(players, settings.DisplayTop);

    EXPECT_EQ(ranked, c.ranked_count);
    EXPECT_EQ(rows, c.rows);
    std::vector<int32_t> places;
    for (size_t i = 1; i <= c.skills.size(); ++i) places.push_back(players.RankPlace[i]);
    EXPECT_EQ(places, c.places);
  }
}

TEST(Ranking, SkillPassClearsBotFlagsOnlyWhenBotsAreNotBlocked) {
  for (float bot_block : {0.0f, 1.0f}) {
    SCOPED_TRACE(bot_block);
    Settings settings = SkillIsKills(bot_block, 1000);
    PlayerTable players = TableOf({10, 20, 30}, {1, 3});
    ComputeSkills(players, settings);
    std::vector<int16_t> flags(players.BotFlag.begin() + 1, players.BotFlag.end());
    std::vector<int16_t> expected =
        bot_block == 1 ? std::vector<int16_t>{1, 0, 1} : std::vector<int16_t>{0, 0, 0};
    EXPECT_EQ(flags, expected);
  }
}

TEST(Ranking, SkillPassRatesEverySlotBotsIncluded) {
  // Default weights: a bot's counters weigh exactly like a human's.
  Settings settings;
  SetDefaults(settings);
  ApplyLimits(settings);
  settings.BotBlock = 1;
  PlayerTable players(1000);
  players.FindOrAddPlayer("Human");
  players.FindOrAddPlayer("Bot Zed");
  players.BotFlag[2] = 1;
  players.Kills[1] = 3;   // 106
  players.Deaths[2] = 4;  // 92
  players.HostageRescues[2] = 1;

  ComputeSkills(players, settings);
  EXPECT_EQ(players.Skill[1], 106);
  EXPECT_EQ(players.Skill[2], 93);
  EXPECT_EQ(players.RankPlace[2], 0);  // only the ranking scan gives places
}

TEST(Ranking, LargeGroupsOfEqualSkillsKeepSlotOrder) {
  // Five skill values over 60 slots: each value's slots must come in slot
  // order, the highest value first, however many share it.
  Settings settings = SkillIsKills(0, 1000);
  std::vector<int32_t> skills;
  for (int32_t slot = 1; slot <= 60; ++slot) skills.push_back((slot * 7) % 5 * 10);
  PlayerTable players = TableOf(skills, {});
  ComputeSkills(players, settings);
  std::vector<Row> rows = RowsOf(players, settings.DisplayTop).first;

  std::vector<Row> expected;
  for (int32_t skill = 40; skill >= 0; skill -= 10) {
    for (int32_t slot = 1; slot <= 60; ++slot) {
      if (skills[static_cast<size_t>(slot - 1)] == skill) {
        expected.push_back({slot, static_cast<int32_t>(expected.size()) + 1});
      }
    }
  }
  EXPECT_EQ(rows, expected);
  for (const Row& row : expected)
    EXPECT_EQ(players.RankPlace[static_cast<size_t>(row.first)], row.second);
}

TEST(Ranking, WideSpreadOfManyPlayersStaysFast) {
  // A count-down over every skill value between the extremes would never end
  // in a test's lifetime; the ranking must not depend on the spread.
  Settings settings = SkillIsKills(0, 1000);
  std::vector<int32_t> skills;
  for (int32_t i = 0; i < 5000; ++i) {
    skills.push_back(i % 2 == 0 ? INT32_MAX - i : INT32_MIN + i);
  }
  PlayerTable players = TableOf(skills, {});
  ComputeSkills(players, settings);
  RankedRows ranked = RankPlayers(players, settings.DisplayTop);
  EXPECT_EQ(ranked.ranked_count, 5000);
  ASSERT_EQ(ranked.slots.size(), 1000u);
  // The rows are the first thousand places, in place order.
  for (size_t i = 0; i < ranked.slots.size(); ++i) {
    EXPECT_EQ(players.RankPlace[static_cast<size_t>(ranked.slots[i])], static_cast<int32_t>(i + 1));
  }
  // Slot 1 holds the highest skill, slot 2 the lowest.
  EXPECT_EQ(players.RankPlace[1], 1);
  EXPECT_EQ(players.RankPlace[2], 5000);
  EXPECT_EQ(players.RankPlace[3], 2);
  EXPECT_EQ(players.RankPlace[4], 4999);
}

// A big server's table shared out among workers comes out as on one thread:
// every Skill, every bot flag, and every name.
TEST(SkillPass, SharedAmongWorkersGivesWhatOneThreadGives) {
  std::mt19937 random(23);
  auto table = [&random] {
    PlayerTable players(100000);
    for (int i = 1; i <= 70000; ++i) {
      std::string name = "P" + std::to_string(i);
      if (i % 3 == 0) name = "<" + name + ">";
      auto slot = static_cast<size_t>(players.FindOrAddPlayer(name));
      for (auto* column : {&players.Kills, &players.Deaths, &players.TeamKills, &players.Suicides,
                           &players.BombPlants, &players.BombDefusals, &players.HostageRescues}) {
        (*column)[slot] = static_cast<int32_t>(random() % 5000);
      }
      players.BotFlag[slot] = static_cast<int16_t>(i % 11 == 0);
    }
    return players;
  };
  for (float bot_block : {0.0f, 1.0f}) {
    SCOPED_TRACE(bot_block);
    Settings settings{};
    SetDefaults(settings);
    settings.BotBlock = bot_block;
    settings.SAkill = 2.5f;
    random.seed(23);
    PlayerTable alone = table();
    random.seed(23);
    PlayerTable shared = table();
    WorkerPool workers(3);
    ComputeSkills(alone, settings);
    ComputeSkills(shared, settings, &workers);
    EscapePlayerNames(alone);
    EscapePlayerNames(shared, &workers);
    EXPECT_TRUE(shared.Skill == alone.Skill);
    EXPECT_TRUE(shared.BotFlag == alone.BotFlag);
    EXPECT_TRUE(shared.PlayerName == alone.PlayerName);
    EXPECT_EQ(alone.PlayerName[3], "{P3}");
  }
}

}  // namespace
}  // namespace fragbok
