// The skill rule: StartSkill plus each counter times its weight, summed in
// extended precision and rounded once, ties to even, kept in 32 bits.

#include "stats/skill.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/config.h"
#include "stats/player_table.h"

namespace fragbok {
namespace {

struct Counters {
  int32_t kills = 0, deaths = 0, team_kills = 0, suicides = 0;
  int32_t bomb_plants = 0, bomb_defusals = 0, hostage_rescues = 0;
};

struct Weights {
  float start, kill, death, team_kill, suicide, bomb, defuse, host;
};

// The weights fragbok.cfg starts from.
constexpr Weights kDefaults = {100, 2, -2, -3, -3, 3, 3, 1};

int32_t SkillOf(const Counters& c, const Weights& w) {
  Settings settings;
  SetDefaults(settings);
  settings.StartSkill = w.start;
  settings.SAkill = w.kill;
  settings.SAdeath = w.death;
  settings.SAtk = w.team_kill;
  settings.SAsuicide = w.suicide;
  settings.SAbomb = w.bomb;
  settings.SAdefuse = w.defuse;
  settings.SAhost = w.host;
  PlayerTable players(1000);
  players.FindOrAddPlayer("Someone");  // slot 1 is the rated player
  players.FindOrAddPlayer("Other");    // slot 2 holds counts that must not leak in
  players.Kills = {0, c.kills, 1000};
  players.Deaths = {0, c.deaths, 1000};
  players.TeamKills = {0, c.team_kills, 1000};
  players.Suicides = {0, c.suicides, 1000};
  players.BombPlants = {0, c.bomb_plants, 1000};
  players.BombDefusals = {0, c.bomb_defusals, 1000};
  players.HostageRescues = {0, c.hostage_rescues, 1000};
  return SkillValue(players, 1, settings);
}

struct SkillCase {
  const char* what;
  Counters counters;
  Weights weights;
  int32_t skill;
};

// Weight set with a single weight `w` on the kill column and a start value.
constexpr Weights KillWeight(float start, float w) { return {start, w, 0, 0, 0, 0, 0, 0}; }

const SkillCase kSkillCases[] = {
    {"10 kills, 4 deaths with one suicide, 1 team kill, 1 bombing",
     {10, 4, 1, 1, 1, 0, 0},
     kDefaults,
     109},
    {"killed once and nothing else", {0, 1, 0, 0, 0, 0, 0}, kDefaults, 98},
    {"no events at all", {}, kDefaults, 100},
    {"every counter weighs with its own weight",
     {1, 1, 1, 1, 1, 1, 1},
     {0, 1, 10, 100, 1000, 10000, 100000, 1000000},
     1111111},
    {"a defusal and a rescue", {0, 0, 0, 0, 0, 1, 1}, kDefaults, 104},
    {"a low player goes below zero", {0, 60, 0, 0, 0, 0, 0}, kDefaults, -20},
    // Ties at a half go to the even neighbour.
    {"StartSkill 100.5 alone", {}, KillWeight(100.5f, 0), 100},
    {"StartSkill 101.5 alone", {}, KillWeight(101.5f, 0), 102},
    {"2.5 from five kills at 0.5", {5}, KillWeight(0, 0.5f), 2},
    {"3.5 from seven kills at 0.5", {7}, KillWeight(0, 0.5f), 4},
    {"-2.5 from five deaths at -0.5", {0, 5}, {0, 0, -0.5f, 0, 0, 0, 0, 0}, -2},
    {"-3.5 from seven deaths at -0.5", {0, 7}, {0, 0, -0.5f, 0, 0, 0, 0, 0}, -4},
    {"2.4999 rounds down", {}, KillWeight(2.4999f, 0), 2},
    // Fractional weights count with their single-precision value: 0.1 is held
    // a little above one tenth, so five kills weigh a little above a half.
    {"five kills at 0.1", {5}, KillWeight(0, 0.1f), 1},
    {"ten kills at 0.1", {10}, KillWeight(0, 0.1f), 1},
    {"thirty kills at 0.75 and a start of 0.25", {30}, KillWeight(0.25f, 0.75f), 23},
    // One rounding of the total, not one per term: 1.5 + 1.5 is 3, where two
    // rounded terms would give 2 + 2.
    {"terms rounded only in the total", {3, 3}, {0, 0.5f, 0.5f, 0, 0, 0, 0, 0}, 3},
    // A sum kept in single precision would lose the kill: 2^24 + 1.
    {"a start of 2^24 plus one kill", {1}, KillWeight(16777216.0f, 1), 16777217},
    // Two huge terms that cancel leave the start's half intact only with a
    // 64-bit significand; a double would drop it.
    {"huge cancelling terms keep the start's fraction",
     {INT32_MAX, INT32_MAX},
     {1.5f, 1073741824.0f, -1073741824.0f, 0, 0, 0, 0, 0},
     2},
    // Totals beyond the 32-bit range stay at its bounds.
    {"kills weigh past the upper bound", {INT32_MAX}, KillWeight(100, 2), INT32_MAX},
    {"deaths weigh past the lower bound", {0, INT32_MAX}, kDefaults, INT32_MIN},
    {"a start far past the range", {}, KillWeight(3e38f, 0), INT32_MAX},
    {"a start far below the range", {}, KillWeight(-3e38f, 0), INT32_MIN},
    {"a total of 2147483647 exactly", {INT32_MAX}, KillWeight(0, 1), INT32_MAX},
    {"a total of -2147483648 exactly", {INT32_MIN}, KillWeight(0, 1), INT32_MIN},
    {"2147483646.5 ties to the even 2147483646",
     {INT32_MAX - 1},
     KillWeight(0.5f, 1),
     INT32_MAX - 1},
    {"-2147483647.5 ties to the even -2147483648",
     {INT32_MIN + 1},
     KillWeight(-0.5f, 1),
     INT32_MIN},
};

TEST(SkillRule, WeighsCountersAndRoundsTheTotalOnce) {
  for (const SkillCase& c : kSkillCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SkillOf(c.counters, c.weights), c.skill);
  }
}

}  // namespace
}  // namespace fragbok
