/*
 * Moves players in and out of the shared roster and writes the log lines that go with it, so the
 * roster and the log tell the same story. NewDay has to come first: it sets the day that arrivals
 * are picked for and draws the points at which renames fall due. AlreadyPlaying fills the roster
 * without a line, while EnterMap and BetweenRounds log what they change. A line naming a player is
 * put together from his Player entry, so the order of writing and changing that entry matters
 * throughout.
 */
#include "later_visitors.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace sample_logs {

LaterVisitors::LaterVisitors(const Options& options, Rng& rng, NameMaker& names, Roster& roster,
                             LaterLines& lines)
    : options_(options), rng_(rng), names_(names), roster_(roster), lines_(lines) {}

// `day_target` must be at least 1, as it is the divisor here: 5000 gives rename points from 0 to
// 4999.
void LaterVisitors::NewDay(int day_index, long long day_target) {
  day_index_ = day_index;
  rename_at_.clear();
  for (int i = 0; i < options_.renames_per_day; ++i) {
    rename_at_.push_back(
        static_cast<long long>(rng_.Next() % static_cast<std::uint64_t>(day_target)));
  }
  // RenamesDue looks only at the next point, so they must be in ascending order.
  std::sort(rename_at_.begin(), rename_at_.end());
  next_rename_ = 0;
}

// About two thirds of the humans' room is taken, and the bots are in.
void LaterVisitors::AlreadyPlaying() {
  // With 20 slots and 4 bots the capacity is 16, and 10 people are playing.
  const int wanted = std::max(2, HumanCapacity() * 2 / 3);
  for (int n = 0; n < wanted; ++n) {
    const int index = roster_.PickArrival(day_index_);
    if (index < 0) break;
    roster_.Connect(index);
    roster_.At(index).team = roster_.SmallerTeam();
  }
  for (int index : roster_.bots()) {
    Player& p = roster_.At(index);
    p.uid = roster_.TakeUid();
    p.online = true;
    p.team = roster_.SmallerTeam();
  }
}

// Humans stay connected through a map change and pick their sides anew.
void LaterVisitors::EnterMap() {
  for (int index : roster_.online()) {
    Player& p = roster_.At(index);
    // Kept before it is cleared, because a spectator goes back to watching while the others get a
    // new side.
    const Team team = p.team;
    p.team = Team::kNone;
    Entered(p);
    lines_.Switched(p, team == Team::kSpectator ? team : roster_.SmallerTeam());
  }
  AddBots();
  if (roster_.online().size() < 2) ConnectHuman();
}

// Bots are added afresh on every map.
void LaterVisitors::AddBots() {
  for (int index : roster_.bots()) {
    if (rng_.PerMille(30)) continue;  // now and then a bot slot stays empty
    Player& p = roster_.At(index);
    p.uid = roster_.TakeUid();
    p.online = true;
    p.team = Team::kNone;
    lines_.Begin();
    lines_.Identity(p);
    lines_.Put(" connected, address \"\"");
    lines_.End();
    Entered(p);
    lines_.Switched(p, roster_.SmallerTeam());
  }
}

void LaterVisitors::BetweenRounds(bool end_of_day) {
  RenamesDue(end_of_day);
  ComeAndGo();
  Spectators();
}

void LaterVisitors::RenamesDue(bool end_of_day) {
  // At the end of the day the line count no longer matters, so points the day never reached are
  // used up too.
  while (next_rename_ < rename_at_.size() &&
         (end_of_day || rename_at_[next_rename_] <= lines_.day_lines())) {
    RenameSomeone();
    // The point is spent even when nobody was online to rename.
    ++next_rename_;
  }
}

void LaterVisitors::RenameSomeone() {
  const std::vector<int>& online = roster_.online();
  if (online.empty()) return;
  Player& p = roster_.At(online[rng_.Index(online.size())]);
  std::string new_name = names_.Human();
  lines_.Begin();
  lines_.Identity(p);
  lines_.Put(" changed name to ");
  lines_.Quoted(new_name);
  lines_.End();
  // Only now, since the line above has to identify the player by his old name.
  p.name = std::move(new_name);
}

void LaterVisitors::ComeAndGo() {
  const int capacity = HumanCapacity();
  for (int roll = 0; roll < 2; ++roll) {
    const int online = static_cast<int>(roster_.online().size());
    // The fuller the server, the fewer arrive and the more leave. At a turnover of 1 with 4 of 16
    // online, 225 in 1000 rolls connect someone and 75 disconnect someone.
    const int rate = 300 * options_.turnover;
    if (online < 2 || rng_.PerMille(rate * (capacity - online) / capacity)) ConnectHuman();
    if (!roster_.online().empty() && rng_.PerMille(rate * online / capacity)) {
      DisconnectHuman(rng_.Index(roster_.online().size()));
    }
  }
}

// Spectators soon pick a side again; now and then a player goes to watch.
void LaterVisitors::Spectators() {
  for (int index : roster_.online()) {
    Player& p = roster_.At(index);
    if (p.team == Team::kSpectator ? rng_.PerMille(300) : rng_.PerMille(6)) {
      lines_.Switched(p, p.team == Team::kSpectator ? roster_.SmallerTeam() : Team::kSpectator);
    }
  }
}

void LaterVisitors::ConnectHuman() {
  const int index = roster_.PickArrival(day_index_);
  if (index < 0) return;
  roster_.Connect(index);
  Player& p = roster_.At(index);
  lines_.Begin();
  lines_.Identity(p);
  lines_.Put(" connected, address ");
  lines_.Quoted(p.address);
  lines_.End();
  lines_.Begin();
  lines_.Identity(p);
  lines_.Put(" STEAM USERID validated");
  lines_.End();
  Entered(p);
  lines_.Switched(p, rng_.PerMille(40) ? Team::kSpectator : roster_.SmallerTeam());
}

// `slot` is a position in the online list, not a roster index.
void LaterVisitors::DisconnectHuman(std::size_t slot) {
  const Player& p = roster_.At(roster_.online()[slot]);
  lines_.Begin();
  lines_.Identity(p);
  lines_.Put(rng_.PerMille(50) ? " disconnected (reason \"Kicked by Console\")"
                               : " disconnected (reason \"Disconnect\")");
  lines_.End();
  roster_.Disconnect(slot);
}

void LaterVisitors::Entered(const Player& p) {
  lines_.Begin();
  lines_.Identity(p);
  lines_.Put(" entered the game");
  lines_.End();
}

// The floor of 4 also keeps ComeAndGo from dividing by zero when bots fill the slots.
int LaterVisitors::HumanCapacity() const { return std::max(4, options_.slots - options_.bots); }

}  // namespace sample_logs
