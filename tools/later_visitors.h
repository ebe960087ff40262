#pragma once
// People on a later server: they connect and leave, pick a side with a team
// switch, go to the spectators and come back, rename themselves, and come
// back into the game after a map change.

#include <cstddef>
#include <vector>

#include "later_lines.h"
#include "names.h"
#include "options.h"
#include "players.h"
#include "rng.h"

namespace sample_logs {

class LaterVisitors {
 public:
  LaterVisitors(const Options& options, Rng& rng, NameMaker& names, Roster& roster,
                LaterLines& lines);

  /// Day `day_index` (0 = the oldest) of about `day_target` lines: its
  /// renames are spread over those lines.
  void NewDay(int day_index, long long day_target);
  /// The people already playing when the first log begins: they connected
  /// and picked their sides in a log before it, so nothing is written.
  void AlreadyPlaying();
  /// A new map: the humans come back into the game, the bots are added, and
  /// someone connects if the server is nearly empty.
  void EnterMap();
  /// Between rounds: the renames that are due (all of them at the end of the
  /// day), people coming and going, and the spectators.
  void BetweenRounds(bool end_of_day);

 private:
  void AddBots();
  void RenamesDue(bool end_of_day);
  void RenameSomeone();
  void ComeAndGo();
  void Spectators();
  void ConnectHuman();
  void DisconnectHuman(std::size_t slot);
  void Entered(const Player& p);
  int HumanCapacity() const;

  const Options& options_;
  Rng& rng_;
  NameMaker& names_;
  Roster& roster_;
  LaterLines& lines_;
  int day_index_ = 0;
  std::vector<long long> rename_at_;
  std::size_t next_rename_ = 0;
};

}  // namespace sample_logs
