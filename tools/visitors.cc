/*
 * Moves players on and off the server and writes the log lines that go with it. NewDay() has to
 * come first, since it draws the day's rename points; EnterMap() then refills each map, and
 * BetweenRounds() handles renames, arrivals, departures and team switches. Player state lives in
 * the shared roster, and the order of random draws decides the resulting log.
 */
#include "visitors.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace sample_logs {

Visitors::Visitors(const Options& options, Rng& rng, NameMaker& names, Roster& roster,
                   ServerLines& lines)
    : options_(options), rng_(rng), names_(names), roster_(roster), lines_(lines) {}

// Each rename point is a count of known lines from 0 to day_target - 1, so day_target must be
// above zero. Sorting lets RenamesDue() walk the points with one index.
void Visitors::NewDay(int day_index, long long day_target) {
  day_index_ = day_index;
  rename_at_.clear();
  for (int i = 0; i < options_.renames_per_day; ++i) {
    rename_at_.push_back(
        static_cast<long long>(rng_.Next() % static_cast<std::uint64_t>(day_target)));
  }
  std::sort(rename_at_.begin(), rename_at_.end());
  next_rename_ = 0;
}

void Visitors::EnterMap() {
  ReturnHumans();
  AddBots();
  if (roster_.online().size() < 2) ConnectHuman();
}

// Humans stay connected through a map change and come back into the game.
void Visitors::ReturnHumans() {
  for (int index : roster_.online()) {
    Player& p = roster_.At(index);
    Entered(p);
    if (p.team != Team::kNone) JoinTeam(p, p.team, "");
  }
}

// Bots are added afresh on every map.
void Visitors::AddBots() {
  for (int index : roster_.bots()) {
    if (rng_.PerMille(30)) continue;  // now and then a bot slot stays empty
    Player& p = roster_.At(index);
    // A bot gets a new uid on every map, while returning humans keep theirs.
    p.uid = roster_.TakeUid();
    p.online = true;
    lines_.Begin();
    lines_.Identity(p, "");
    lines_.Put(" connected, address \"none\"");
    lines_.End();
    Entered(p);
    JoinTeam(p, roster_.SmallerTeam(), "");
  }
}

void Visitors::BetweenRounds(bool end_of_day) {
  RenamesDue(end_of_day);
  ComeAndGo();
  SwitchTeams();
}

void Visitors::RenamesDue(bool end_of_day) {
  // At the end of the day the line count no longer matters, so renames whose point was not reached
  // still happen.
  while (next_rename_ < rename_at_.size() &&
         (end_of_day || rename_at_[next_rename_] <= lines_.day_lines())) {
    RenameSomeone();
    ++next_rename_;
  }
}

void Visitors::RenameSomeone() {
  const std::vector<int>& online = roster_.online();
  if (online.empty()) return;
  Player& p = roster_.At(online[rng_.Index(online.size())]);
  std::string new_name = names_.Human();
  lines_.Begin();
  lines_.Identity(p);
  lines_.Put(" changed name to ");
  lines_.Quoted(new_name);
  lines_.End();
  // Changed only now, because the line above must show the old name.
  p.name = std::move(new_name);
}

// Arrivals grow likelier as the server empties and departures as it fills, which pulls the count
// towards half the capacity. With turnover 1, capacity 16 and 12 online, the chances per roll are
// 75 and 225 in 1000. Both use the count taken before the arrival.
void Visitors::ComeAndGo() {
  const int capacity = HumanCapacity();
  for (int roll = 0; roll < 2; ++roll) {
    const int online = static_cast<int>(roster_.online().size());
    const int rate = 300 * options_.turnover;
    if (online < 2 || rng_.PerMille(rate * (capacity - online) / capacity)) ConnectHuman();
    if (!roster_.online().empty() && rng_.PerMille(rate * online / capacity)) {
      // Two draws in one call would run in a compiler-chosen order.
      const std::size_t slot = rng_.Index(roster_.online().size());
      DisconnectHuman(slot, rng_.PerMille(25));
    }
  }
}

// Spectators soon pick a side; now and then a player goes over to the other.
void Visitors::SwitchTeams() {
  for (int index : roster_.online()) {
    Player& p = roster_.At(index);
    if (p.team == Team::kSpectator ? rng_.PerMille(300) : rng_.PerMille(8)) {
      // Used only for players who are not spectators; a spectator goes to the smaller team
      // instead.
      Team other = p.team == Team::kCt ? Team::kTerrorist : Team::kCt;
      JoinTeam(p, p.team == Team::kSpectator ? roster_.SmallerTeam() : other, TeamText(p.team));
    }
  }
}

void Visitors::ConnectHuman() {
  // A negative index means nobody can arrive, and nothing is logged.
  int index = roster_.PickArrival(day_index_);
  if (index < 0) return;
  roster_.Connect(index);
  Player& p = roster_.At(index);
  lines_.Begin();
  lines_.Identity(p, "");
  lines_.Put(" connected, address ");
  lines_.Quoted(p.address);
  lines_.End();
  lines_.Begin();
  lines_.Identity(p, "");
  lines_.Put(" STEAM USERID validated");
  lines_.End();
  Entered(p);
  JoinTeam(p, rng_.PerMille(40) ? Team::kSpectator : roster_.SmallerTeam(), "");
}

// `slot` is a position in the online list, not a player index. The player leaves the roster last,
// after the lines that need the identity are written.
void Visitors::DisconnectHuman(std::size_t slot, bool kicked) {
  const Player& p = roster_.At(roster_.online()[slot]);
  if (kicked) {
    lines_.Begin();
    lines_.Put("Kick: ");
    lines_.Identity(p, "");
    lines_.Put(" was kicked by \"Console\"");
    if (rng_.PerMille(500)) lines_.Put(" (message \"\")");
    lines_.End();
  }
  lines_.Begin();
  lines_.Identity(p);
  lines_.Put(" disconnected");
  lines_.End();
  roster_.Disconnect(slot);
}

void Visitors::Entered(const Player& p) {
  lines_.Begin();
  lines_.Identity(p, "");
  lines_.Put(" entered the game");
  lines_.End();
}

// `shown_team` is the team held before the join, empty for someone just entering the game.
void Visitors::JoinTeam(Player& p, Team team, std::string_view shown_team) {
  lines_.Begin();
  lines_.Identity(p, shown_team);
  lines_.Put(" joined team ");
  lines_.Quoted(TeamText(team));
  lines_.End();
  p.team = team;
}

// The floor of 4 keeps the divisor in ComeAndGo() above zero: 12 slots with 10 bots still give 4.
int Visitors::HumanCapacity() const { return std::max(4, options_.slots - options_.bots); }

}  // namespace sample_logs
