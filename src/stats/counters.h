#pragma once
// The player counters, one row each: the table's column, the setting that
// weighs it in the skill rule, its column on the page and its award. The
// table's columns, the skill rule, the page's rows and the awards all follow
// this table in its order.

#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "stats/player_table.h"

namespace fragbok {

/// The award line of the player with the most of a counter:
/// title, name, opening, place, separator, ranked count, closing, counter, end.
struct CounterAward {
  std::string_view title;
  float Settings::*minimum;  // the setting a holder must reach
  std::string_view opening, separator, closing, end;
};

struct Counter {
  std::vector<int32_t> PlayerTable::*column;
  float Settings::*weight;  // what one of it adds to the skill
  std::string_view page_label;
  std::string_view page_width;
  std::string_view json_name;  // its field in stats.json's players and awards
  CounterAward award;
};

// The awards' pieces, blanks and spelling as the page has always shown them.
// clang-format off
inline constexpr Counter kCounters[] = {
    {&PlayerTable::Kills, &Settings::SAkill, "Kills", "7%", "kills",
     {"Grim Reaper : ", &Settings::MinAKill, " (", "/", ") with", "kills!<br>"}},
    {&PlayerTable::Deaths, &Settings::SAdeath, "Deaths", "7%", "deaths",
     {"Dead Man Walking : ", &Settings::MinADeath, " (", " /", ") with", " deaths!<br>"}},
    {&PlayerTable::TeamKills, &Settings::SAtk, "TKs", "7%", "team_kills",
     {"Judas : ", &Settings::MinATK, " (", " /", ") with", " team kills!<br>"}},
    {&PlayerTable::Suicides, &Settings::SAsuicide, "Suicides", "8%", "suicides",
     {"Most Suicidal : ", &Settings::MinASuicide, " (", " /", ") with  ", " Self-kills!<br>"}},
    {&PlayerTable::BombPlants, &Settings::SAbomb, "Bomb Plants", "8%", "bomb_plants",
     {"Mad Bomber : ", &Settings::MinABomb, " (", "/", ") with", " succesful bombings!<br>"}},
    {&PlayerTable::BombDefusals, &Settings::SAdefuse, "Bomb Defusals", "8%", "bomb_defusals",
     {"Bomb Defusal Expert : ", &Settings::MinADefuse, "(", "/", ") with", " defusals!<br>"}},
    {&PlayerTable::HostageRescues, &Settings::SAhost, "Hostage Rescues", "8%", "hostage_rescues",
     {"Saviour : ", &Settings::MinAHost, "(", "/", ") with", " hostage rescues!<br>"}},
};
// clang-format on
inline constexpr size_t kCounterCount = std::size(kCounters);

}  // namespace fragbok
