#pragma once
// The players of the sample server: the bots, the pool of humans with the
// days they play on, who is online, and the teams.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "names.h"
#include "options.h"
#include "rng.h"

namespace sample_logs {

enum class Team { kNone, kCt, kTerrorist, kSpectator };

/// The team as the log writes it; "" for no team.
std::string_view TeamText(Team team);
/// Whether the team fights rounds (spectators and the teamless do not).
bool Fights(Team team);

struct Player {
  std::string name;
  std::string id;       // Steam ID, or "BOT"
  std::string address;  // "a.b.c.d:port", "none" for bots
  int uid = 0;
  Team team = Team::kNone;
  bool bot = false;
  bool online = false;
  bool alive = false;
  int arrival_day = 0;  // first day the player may turn up
  int leave_day = 0;    // last day the player comes back
};

/// Every player there will be, by index: the bots first, then the humans.
class Roster {
 public:
  /// Makes the bots and the pool of humans the options ask for.
  Roster(const Options& options, Rng& rng, NameMaker& names);

  Player& At(int index) { return players_[static_cast<std::size_t>(index)]; }
  const std::vector<Player>& players() const { return players_; }
  const std::vector<int>& bots() const { return bots_; }
  /// The humans on the server, in no particular order.
  const std::vector<int>& online() const { return online_; }

  /// Members of `team` on the server, humans and bots.
  int CountTeam(Team team) const;
  /// The team with fewer members, either at random when they are even.
  Team SmallerTeam();

  /// A human who may come on `day_index` and is not online; -1 if none.
  int PickArrival(int day_index);
  /// The next user number the server hands out.
  int TakeUid() { return next_uid_++; }

  /// Puts human `index` on the server, with a new user number and no team.
  void Connect(int index);
  /// Takes the human at `slot` of online() off the server.
  void Disconnect(std::size_t slot);
  /// The bots go at the end of a map; they are added afresh on the next.
  void BotsLeave();
  /// Everyone is gone after a crash, and user numbers start again.
  void EveryoneLeaves();

 private:
  void AddBots(int count, NameMaker& names);
  void AddHumans(const Options& options, NameMaker& names);
  std::string SteamId();
  std::string Address();

  Rng& rng_;
  std::vector<Player> players_;
  std::vector<int> bots_;
  std::vector<int> online_;
  std::size_t first_human_ = 0;
  std::size_t next_newcomer_ = 0;
  int next_uid_ = 1;
};

}  // namespace sample_logs
