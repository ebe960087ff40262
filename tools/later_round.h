#pragma once
// The rounds of a later server's match: bought at the start, fought shot by
// shot (the detailed logging's damage lines) until a side is wiped out, the
// bomb goes off or is defused, the hostages are out, or the time runs out;
// the sides swap at half time, and a new match starts when one is over.

#include <cstddef>
#include <string_view>
#include <vector>

#include "later_damage.h"
#include "later_kit.h"
#include "later_lines.h"
#include "players.h"
#include "rng.h"

namespace sample_logs {

class LaterRounds {
 public:
  LaterRounds(Rng& rng, Roster& roster, LaterLines& lines);

  /// A new map, with a bomb target or hostages to rescue; nothing written.
  void NewMap(std::string_view map, bool bomb_map);
  /// The match starts from nothing: "Match_Start", the scores at 0.
  void StartMatch();
  /// The match is under way when the log begins: `rounds` played, with
  /// these scores, in a log that is not written.
  void Resume(int rounds, int ct_score, int t_score);
  /// Plays one round and logs its lines, from the freeze time to Round_End.
  void Play();

 private:
  enum class Moment { kOver, kTimed, kShot };

  struct Fighter {
    int uid = -1;  // the connection the money and the kit belong to
    Team team = Team::kNone;
    int money = kStartMoney;
    int health = 0;
    int helper = -1;        // the first one to hurt him this round
    int helper_damage = 0;  // and what that one did to him
    Kit kit;
    Spot spot;
  };

  Fighter& At(int index) { return fighters_[static_cast<std::size_t>(index)]; }
  void Enlist();
  void Buy();
  bool BuyOne(int index);
  void LeaveBuyzone();
  Moment Step(int time_left);
  bool Decided(int time_left);
  bool DefuseAttempt();
  bool Act(int roll);
  bool Objective();
  bool RescueAttempt();
  void CarryTheBomb();
  void Shot(bool lethal);
  void Hit(int attacker, std::vector<int>& side, std::size_t slot, bool lethal);
  void Killed(int killer, std::vector<int>& side, std::size_t slot, std::string_view weapon,
              bool headshot);
  void Suicide();
  void Throw();
  void ChickenKill();
  void Chat();
  void Win(Team team, std::string_view event);
  void RoundOver();
  void HalfTime();
  void GameOver();
  void Dies(std::vector<int>& side, std::size_t slot);
  void Paid(int index, int amount);
  void Move(Spot& spot);
  Spot Spawn(Team team);
  int AnyAlive(const std::vector<int>& side) { return side[rng_.Index(side.size())]; }

  Rng& rng_;
  Roster& roster_;
  LaterLines& lines_;
  std::vector<Fighter> fighters_;
  std::string_view map_;
  bool bomb_map_ = true;
  int rounds_ = 0;
  int ct_score_ = 0;
  int t_score_ = 0;

  std::vector<int> enlisted_;
  std::vector<int> ct_alive_;
  std::vector<int> t_alive_;
  bool planted_ = false;
  int hostages_ = 0;
  int carrier_ = -1;
};

}  // namespace sample_logs
