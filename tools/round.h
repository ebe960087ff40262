#pragma once
// The rounds of one map: fought until a side is wiped out, the bomb goes off
// or is defused, the hostages are out, or the round time runs out.

#include <cstddef>
#include <string_view>
#include <vector>

#include "players.h"
#include "rng.h"
#include "server_lines.h"

namespace sample_logs {

class Rounds {
 public:
  Rounds(Rng& rng, Roster& roster, ServerLines& lines);

  /// A new map, with a bomb target or hostages to rescue; the scores start at 0.
  void NewMap(bool bomb_map);
  /// Plays one round and logs its lines, from Round_Start to Round_End.
  void Play();

  int ct_score() const { return ct_score_; }
  int t_score() const { return t_score_; }

 private:
  void Enlist();
  bool Step(int time_left);
  bool Decided(int time_left);
  bool DefuseAttempt();
  bool Act(int roll);
  bool Objective();
  bool RescueAttempt();
  void CarryTheBomb();
  void Kill();
  void Suicide();
  void ChatFromAnyone();
  void Chat(const Player& p);
  void Win(Team team, std::string_view event);
  void Dies(std::vector<int>& side, std::size_t slot);
  int AnyAlive(const std::vector<int>& side);

  Rng& rng_;
  Roster& roster_;
  ServerLines& lines_;
  bool bomb_map_ = true;
  int ct_score_ = 0;
  int t_score_ = 0;

  std::vector<int> ct_alive_;
  std::vector<int> t_alive_;
  bool planted_ = false;
  int hostages_ = 0;
  int carrier_ = -1;
};

}  // namespace sample_logs
