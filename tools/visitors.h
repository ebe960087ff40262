#pragma once
// People on the server: they connect and leave, join and switch teams, come
// back into the game after a map change, and now and then change their name.

#include <cstddef>
#include <string_view>
#include <vector>

#include "names.h"
#include "options.h"
#include "players.h"
#include "rng.h"
#include "server_lines.h"

namespace sample_logs {

class Visitors {
 public:
  Visitors(const Options& options, Rng& rng, NameMaker& names, Roster& roster, ServerLines& lines);

  /// Day `day_index` (0 = the oldest) of about `day_target` known lines: its
  /// renames are spread over those lines.
  void NewDay(int day_index, long long day_target);
  /// A new map: the humans come back into the game, the bots are added, and
  /// someone connects if the server is nearly empty.
  void EnterMap();
  /// Between rounds: the renames that are due (all of them at the end of the
  /// day), people coming and going, and team switches.
  void BetweenRounds(bool end_of_day);

 private:
  void ReturnHumans();
  void AddBots();
  void RenamesDue(bool end_of_day);
  void RenameSomeone();
  void ComeAndGo();
  void SwitchTeams();
  void ConnectHuman();
  void DisconnectHuman(std::size_t slot, bool kicked);
  void Entered(const Player& p);
  void JoinTeam(Player& p, Team team, std::string_view shown_team);
  int HumanCapacity() const;

  const Options& options_;
  Rng& rng_;
  NameMaker& names_;
  Roster& roster_;
  ServerLines& lines_;
  int day_index_ = 0;
  std::vector<long long> rename_at_;
  std::size_t next_rename_ = 0;
};

}  // namespace sample_logs
