/*
 * Makes the whole list of players once, in the constructor, and then keeps track of who is on the
 * server. Bots come first and humans after them, and the list never grows again, so a player's
 * index and a reference from At stay good for the life of the Roster. A human goes from
 * PickArrival to Connect and leaves by Disconnect or EveryoneLeaves; online_ holds the indexes of
 * those humans and has to agree with their online flags.
 */
#include "players.h"

#include <algorithm>
#include <utility>

namespace sample_logs {

std::string_view TeamText(Team team) {
  switch (team) {
    case Team::kCt:
      return "CT";
    case Team::kTerrorist:
      return "TERRORIST";
    case Team::kSpectator:
      return "SPECTATOR";
    case Team::kNone:
      break;
  }
  return "";
}

bool Fights(Team team) { return team == Team::kCt || team == Team::kTerrorist; }

Roster::Roster(const Options& options, Rng& rng, NameMaker& names) : rng_(rng) {
  AddBots(options.bots, names);
  // Taken between the two calls, this is the number of bots and so the index of the first human.
  first_human_ = players_.size();
  AddHumans(options, names);
  next_newcomer_ = first_human_;
}

void Roster::AddBots(int count, NameMaker& names) {
  for (int i = 0; i < count; ++i) {
    Player bot;
    bot.name = names.Bot(i);
    bot.id = "BOT";
    bot.address = "none";
    bot.bot = true;
    bots_.push_back(static_cast<int>(players_.size()));
    players_.push_back(std::move(bot));
  }
}

// About a third are regulars from the first day; the others turn up one
// after another over the days and stay for a while.
void Roster::AddHumans(const Options& options, NameMaker& names) {
  const int pool = options.players;
  const int days = options.days;
  const int regulars = std::max(1, pool / 3);
  for (int i = 0; i < pool; ++i) {
    Player human;
    human.name = names.Human();
    human.id = SteamId();
    human.address = Address();
    if (i < regulars) {
      human.arrival_day = 0;
      human.leave_day = days;
    } else {
      // With 40 humans over 7 days there are 13 regulars; human 13 arrives on day 0 and human 39
      // on day 26 * 7 / 27 = 6. Arrival days never fall as the index rises, which lets PickArrival
      // look at the next newcomer alone.
      human.arrival_day = static_cast<int>(static_cast<long long>(i - regulars) * days /
                                           std::max(1, pool - regulars));
      human.leave_day = human.arrival_day + rng_.Range(0, days);
    }
    players_.push_back(std::move(human));
  }
}

std::string Roster::SteamId() {
  std::string id = "STEAM_0:";
  id.push_back(rng_.PerMille(500) ? '1' : '0');
  id.push_back(':');
  id.append(std::to_string(1000 + rng_.Below(40000000)));
  return id;
}

std::string Roster::Address() {
  std::string address;
  address.append(std::to_string(rng_.Range(12, 220))).push_back('.');
  address.append(std::to_string(rng_.Range(0, 255))).push_back('.');
  address.append(std::to_string(rng_.Range(0, 255))).push_back('.');
  address.append(std::to_string(rng_.Range(1, 254))).push_back(':');
  address.append(rng_.PerMille(800) ? "27005" : std::to_string(rng_.Range(1024, 65000)));
  return address;
}

int Roster::CountTeam(Team team) const {
  int count = 0;
  for (int index : online_) count += players_[static_cast<std::size_t>(index)].team == team;
  // BotsLeave clears only the online flag and leaves the team set, so bots off the server must be
  // skipped here.
  for (int index : bots_) {
    const Player& p = players_[static_cast<std::size_t>(index)];
    count += p.online && p.team == team;
  }
  return count;
}

Team Roster::SmallerTeam() {
  int ct = CountTeam(Team::kCt);
  int t = CountTeam(Team::kTerrorist);
  if (ct == t) return rng_.PerMille(500) ? Team::kCt : Team::kTerrorist;
  return ct < t ? Team::kCt : Team::kTerrorist;
}

// Prefers people who have not played yet, so that the whole name pool gets
// used, and otherwise brings back someone who has played before.
int Roster::PickArrival(int day_index) {
  const std::size_t end = players_.size();
  const bool newcomer_ready =
      next_newcomer_ < end && players_[next_newcomer_].arrival_day <= day_index;
  const std::size_t known = next_newcomer_ - first_human_;
  if (newcomer_ready && (known == 0 || rng_.PerMille(450))) {
    return static_cast<int>(next_newcomer_++);
  }
  // The tries are limited because everybody drawn may be online or past their last day; if all 16
  // miss, a waiting newcomer is used, else the answer is -1.
  for (int attempt = 0; attempt < 16 && known > 0; ++attempt) {
    std::size_t index = first_human_ + rng_.Index(known);
    const Player& p = players_[index];
    if (!p.online && p.leave_day >= day_index) return static_cast<int>(index);
  }
  if (newcomer_ready) return static_cast<int>(next_newcomer_++);
  return -1;
}

void Roster::Connect(int index) {
  Player& p = At(index);
  p.uid = TakeUid();
  p.online = true;
  p.team = Team::kNone;
  online_.push_back(index);
}

// Takes a position in online_, not a player index. The last entry moves into the freed place, so a
// position found earlier may now mean someone else.
void Roster::Disconnect(std::size_t slot) {
  Player& p = At(online_[slot]);
  p.online = false;
  p.alive = false;
  p.team = Team::kNone;
  online_[slot] = online_.back();
  online_.pop_back();
}

void Roster::BotsLeave() {
  for (int index : bots_) At(index).online = false;
}

void Roster::EveryoneLeaves() {
  for (int index : online_) {
    At(index).online = false;
    At(index).team = Team::kNone;
  }
  online_.clear();
  BotsLeave();
  next_uid_ = 1;
}

}  // namespace sample_logs
