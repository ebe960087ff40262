/*
 * Plays out the rounds of a map as random events and logs them as they happen. Play fills the two
 * lists of living players, then calls Step with a falling count until Decided, DefuseAttempt or
 * Act reports an end; such an end goes through Win, which adds the point and logs the reason. Kill
 * and Suicide do not end a round themselves: they shorten a list, and the next Step sees it.
 * NewMap comes before the first round of a map and resets the scores.
 */
#include "round.h"

namespace sample_logs {
namespace {

// A few texts hold quotes, "<", ">" or "&", so a reader of the logs meets these inside chat.
constexpr std::string_view kChat[] = {
    "gg",
    "nice shot",
    "lol",
    "rush b",
    "noob",
    "wtf",
    "omg camper",
    "thx",
    "np",
    "go go go",
    "who joined?",
    "lag!!",
    "any admin?",
    "next map pls",
    "brb",
    "haha",
    "eco round",
    "save guns",
    "i need a kit",
    "cover me",
    "nice one :)",
    "hacker...",
    "<3",
    "gl hf",
    "sorry m8",
    "\"quoted\" text",
    "team kill?!",
    "ok",
    "me & you",
    "a > b",
    "k",
    "who has the bomb",
};

constexpr std::string_view kTeamChat[] = {
    "rush b", "i have the bomb", "plant at a", "cover me",      "need backup", "defuse!",
    "eco",    "buy awp",         "hold mid",   "they are long", "one left",    "stack b",
};

// Repeats are weights, since Pick gives each entry the same chance: m4a1 fills 3 of the 15 places
// and so makes about one kill in five for this side.
constexpr std::string_view kCtWeapons[] = {
    "m4a1", "usp",   "famas",     "mp5navy", "awp",  "deagle", "p90", "aug",
    "m3",   "knife", "fiveseven", "grenade", "m4a1", "m4a1",   "usp",
};

constexpr std::string_view kTWeapons[] = {
    "ak47",    "glock18", "galil", "awp",  "deagle", "mp5navy", "sg552",
    "grenade", "knife",   "elite", "ak47", "ak47",   "glock18", "mac10",
};

}  // namespace

Rounds::Rounds(Rng& rng, Roster& roster, ServerLines& lines)
    : rng_(rng), roster_(roster), lines_(lines) {}

void Rounds::NewMap(bool bomb_map) {
  bomb_map_ = bomb_map;
  ct_score_ = 0;
  t_score_ = 0;
}

void Rounds::Play() {
  lines_.World("Round_Start");
  Enlist();
  // AnyAlive and Kill take a random entry and cannot work on an empty list, so a round with a side
  // missing stops here, with no winner and no point.
  if (ct_alive_.empty() || t_alive_.empty()) {
    // Nobody to fight: people wait and talk.
    ChatFromAnyone();
    lines_.World("Round_End");
    return;
  }
  planted_ = false;
  hostages_ = 4;
  carrier_ = -1;
  if (bomb_map_) {
    carrier_ = AnyAlive(t_alive_);
    lines_.PlayerTriggered(roster_.At(carrier_), "Spawned_With_The_Bomb");
  }
  // Counts steps, not seconds. At 0 Decided always ends the round, so the loop calls Step at most
  // 41 times.
  int time_left = rng_.Range(8, 40);
  while (!Step(time_left)) --time_left;
  lines_.World("Round_End");
}

// Everyone on the server in a fighting team is alive at the start.
void Rounds::Enlist() {
  ct_alive_.clear();
  t_alive_.clear();
  auto enlist = [this](int index) {
    Player& p = roster_.At(index);
    // Assigned for everyone visited, so the flag also turns false for spectators and for bots off
    // the server.
    p.alive = p.online && Fights(p.team);
    if (p.alive) (p.team == Team::kCt ? ct_alive_ : t_alive_).push_back(index);
  };
  for (int index : roster_.online()) enlist(index);
  for (int index : roster_.bots()) enlist(index);
}

// One moment of the round; true when the round is over.
bool Rounds::Step(int time_left) {
  // Has to come first: past it at least one CT is alive, whom DefuseAttempt and Act may need to
  // pick.
  if (Decided(time_left)) return true;
  if (planted_ && (t_alive_.empty() || rng_.PerMille(110))) return DefuseAttempt();
  if (t_alive_.empty()) return false;  // the bomb ticks with nobody left to guard it
  return Act(rng_.Range(0, 999));
}

bool Rounds::Decided(int time_left) {
  if (ct_alive_.empty()) {
    Win(Team::kTerrorist, planted_ ? "Target_Bombed" : "Terrorists_Win");
    return true;
  }
  // Once the bomb is planted, killing all terrorists is not enough: the round goes on until a
  // defuse or until the time is up.
  if (t_alive_.empty() && !planted_) {
    Win(Team::kCt, "CTs_Win");
    return true;
  }
  if (time_left > 0) return false;
  if (planted_) {
    Win(Team::kTerrorist, "Target_Bombed");
  } else if (bomb_map_) {
    Win(Team::kCt, "Target_Saved");
  } else {
    Win(Team::kTerrorist, "Hostages_Not_Rescued");
  }
  return true;
}

// Without a kit a defuse takes long and often fails.
bool Rounds::DefuseAttempt() {
  const Player& defuser = roster_.At(AnyAlive(ct_alive_));
  const bool kit = rng_.PerMille(500);
  lines_.PlayerTriggered(defuser,
                         kit ? "Begin_Bomb_Defuse_With_Kit" : "Begin_Bomb_Defuse_Without_Kit");
  // The whole `kit || t_alive_.empty()` is the condition: 60 % with a kit or with no terrorist
  // left, else 35 %. A failed try costs one step, and another may follow.
  if (!rng_.PerMille(kit || t_alive_.empty() ? 600 : 350)) return false;
  lines_.PlayerTriggered(defuser, "Defused_The_Bomb");
  Win(Team::kCt, "Bomb_Defused");
  return true;
}

// Mostly kills; now and then a suicide, chat, or a move on the objective.
bool Rounds::Act(int roll) {
  if (roll < 700) {
    Kill();
  } else if (roll < 715) {
    Suicide();
  } else if (roll < 840) {
    ChatFromAnyone();
  } else if (roll < 930) {
    return Objective();
  } else if (bomb_map_ && !planted_) {
    CarryTheBomb();
  } else if (!bomb_map_ && rng_.PerMille(300)) {
    lines_.PlayerTriggered(roster_.At(AnyAlive(ct_alive_)), "Killed_A_Hostage");
  }
  return false;
}

// The bomb is planted, or a hostage is led out; true if that won the round.
bool Rounds::Objective() {
  if (bomb_map_ && !planted_) {
    // A holder who died or dropped the bomb is replaced by any living terrorist, without a
    // Got_The_Bomb line.
    if (carrier_ < 0 || !roster_.At(carrier_).alive) carrier_ = AnyAlive(t_alive_);
    lines_.PlayerTriggered(roster_.At(carrier_), "Planted_The_Bomb");
    planted_ = true;
    return false;
  }
  return !bomb_map_ && RescueAttempt();
}

bool Rounds::RescueAttempt() {
  const Player& rescuer = roster_.At(AnyAlive(ct_alive_));
  lines_.PlayerTriggered(rescuer, "Touched_A_Hostage");
  if (!rng_.PerMille(650)) return false;
  lines_.PlayerTriggered(rescuer, "Rescued_A_Hostage");
  // hostages_ starts each round at 4, so the fourth rescue wins.
  if (--hostages_ != 0) return false;
  Win(Team::kCt, "All_Hostages_Rescued");
  return true;
}

// The carrier drops the bomb, or another terrorist picks it up.
void Rounds::CarryTheBomb() {
  if (carrier_ >= 0 && roster_.At(carrier_).alive) {
    lines_.PlayerTriggered(roster_.At(carrier_), "Dropped_The_Bomb");
    carrier_ = -1;
  } else {
    carrier_ = AnyAlive(t_alive_);
    lines_.PlayerTriggered(roster_.At(carrier_), "Got_The_Bomb");
  }
}

void Rounds::Kill() {
  const bool ct_shoots = rng_.PerMille(500);
  std::vector<int>& own = ct_shoots ? ct_alive_ : t_alive_;
  std::vector<int>& other = ct_shoots ? t_alive_ : ct_alive_;
  const std::size_t killer_slot = rng_.Index(own.size());
  const bool team_kill = own.size() >= 2 && rng_.PerMille(25);
  std::vector<int>& victims = team_kill ? own : other;
  std::size_t victim_slot = rng_.Index(victims.size());
  // Keeps killers from being their own victims: with 3 alive and both slots 2, the victim becomes
  // (2 + 1) % 3 = 0. This works only with 2 or more alive, hence the size check above.
  if (team_kill && victim_slot == killer_slot) victim_slot = (victim_slot + 1) % own.size();
  const Player& killer = roster_.At(own[killer_slot]);
  lines_.Begin();
  lines_.Identity(killer);
  lines_.Put(" killed ");
  lines_.Identity(roster_.At(victims[victim_slot]));
  lines_.Put(" with ");
  lines_.Quoted(killer.team == Team::kCt ? rng_.Pick(kCtWeapons) : rng_.Pick(kTWeapons));
  lines_.End();
  Dies(victims, victim_slot);
}

void Rounds::Suicide() {
  std::vector<int>& side = rng_.PerMille(500) ? ct_alive_ : t_alive_;
  if (side.empty()) return;
  const std::size_t slot = rng_.Index(side.size());
  lines_.Begin();
  lines_.Identity(roster_.At(side[slot]));
  if (rng_.PerMille(600)) {
    lines_.Put(" committed suicide with \"worldspawn\" (world)");
  } else {
    lines_.Put(" committed suicide with \"grenade\"");
  }
  lines_.End();
  Dies(side, slot);
}

void Rounds::ChatFromAnyone() {
  const std::size_t humans = roster_.online().size();
  if (humans > 0 && rng_.PerMille(900)) {
    Chat(roster_.At(roster_.online()[rng_.Index(humans)]));
  }
}

void Rounds::Chat(const Player& p) {
  const bool team_chat = Fights(p.team) && rng_.PerMille(300);
  lines_.Begin();
  lines_.Identity(p);
  lines_.Put(team_chat ? " say_team " : " say ");
  lines_.Quoted(team_chat ? rng_.Pick(kTeamChat) : rng_.Pick(kChat));
  if (Fights(p.team) && !p.alive) lines_.Put(" (dead)");
  lines_.End();
}

// The point is added before the line is logged, so the line carries the new score.
void Rounds::Win(Team team, std::string_view event) {
  (team == Team::kCt ? ct_score_ : t_score_) += 1;
  lines_.TeamTriggered(team, event, ct_score_, t_score_);
}

// Keeps the list and the flag in step. The last entry moves into the gap, so slots taken earlier
// are stale. carrier_ is left alone; Objective and CarryTheBomb check `alive` instead.
void Rounds::Dies(std::vector<int>& side, std::size_t slot) {
  roster_.At(side[slot]).alive = false;
  side[slot] = side.back();
  side.pop_back();
}

int Rounds::AnyAlive(const std::vector<int>& side) { return side[rng_.Index(side.size())]; }

}  // namespace sample_logs
