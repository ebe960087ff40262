/*
 * Plays a match round by round as a simulation and logs what happens. Play enlists the living,
 * lets them buy, then repeats Step until the round is decided, and RoundOver brings half time or a
 * new match. The lists ct_alive_ and t_alive_ hold roster indexes and drive nearly every choice:
 * Decided runs first in each step, so the actions after it can count on someone being there to
 * pick. Win is called once for a decided round, since it both scores and pays. Shots also serve to
 * work off the detail lines that LaterLines says are owed.
 */
#include "later_round.h"

#include <algorithm>

namespace sample_logs {
namespace {

constexpr int kHalfRounds = 15;
// One more than half of the 30 rounds, so a 15:15 draw ends by the round count instead. RoundOver
// tests for equality, which works because Win adds one point at a time.
constexpr int kWinningScore = 16;
constexpr int kHostages = 2;
constexpr int kWinReward = 3250;
constexpr int kLossReward = 1400;
constexpr int kKillReward = 300;
// The damage that earns a helper an assist in the kill.
constexpr int kAssistDamage = 41;

constexpr std::string_view kChat[] = {
    "gg",  "nice", "lol",  "rush b", "eco?",     "wtf",   "ns",  "thx", "np", "go go go",
    "lag", "ez",   "1 hp", "save",   "drop pls", "gl hf", "sry", "<3",  "ok", "a > b",
};

constexpr std::string_view kTeamChat[] = {
    "rush b", "eco", "force buy", "stack a", "one b", "drop me", "smoke mid", "rotate",
};

// Any team but kCt maps to kCt, so callers have to check Fights first, as HalfTime does.
Team Other(Team team) { return team == Team::kCt ? Team::kTerrorist : Team::kCt; }

}  // namespace

// Makes one Fighter for each roster player, counted at this moment; the same index is used for
// both.
LaterRounds::LaterRounds(Rng& rng, Roster& roster, LaterLines& lines)
    : rng_(rng), roster_(roster), lines_(lines), fighters_(roster.players().size()) {}

void LaterRounds::NewMap(std::string_view map, bool bomb_map) {
  map_ = map;
  bomb_map_ = bomb_map;
}

void LaterRounds::StartMatch() {
  lines_.Begin();
  lines_.Put("World triggered \"Match_Start\" on ");
  lines_.Quoted(map_);
  lines_.End();
  Resume(0, 0, 0);
  for (Fighter& f : fighters_) {
    f.money = kStartMoney;
    f.kit = Kit{};
  }
}

// Sets the score alone. Money and kits stay as they are, and StartMatch resets them itself.
void LaterRounds::Resume(int rounds, int ct_score, int t_score) {
  rounds_ = rounds;
  ct_score_ = ct_score;
  t_score_ = t_score;
}

void LaterRounds::Play() {
  lines_.Plain("Starting Freeze period");
  Enlist();
  // Such a round returns before Win and RoundOver: it gives no points or money and does not count
  // towards half time.
  if (ct_alive_.empty() || t_alive_.empty()) {
    // Nobody to fight: people wait and talk.
    lines_.World("Round_Start");
    Chat();
    lines_.World("Round_End");
    return;
  }
  Buy();
  lines_.World("Round_Start");
  LeaveBuyzone();
  planted_ = false;
  hostages_ = kHostages;
  carrier_ = -1;
  if (bomb_map_) {
    // Needs the lists that Enlist has just filled; the test above makes sure that t_alive_ is not
    // empty.
    carrier_ = AnyAlive(t_alive_);
    lines_.PlayerTriggered(roster_.At(carrier_), "Got_The_Bomb");
  }
  int time_left = rng_.Range(8, 40);
  for (;;) {
    const Moment moment = Step(time_left);
    if (moment == Moment::kOver) break;
    // kShot means that a shot emptied a side, and it costs no time. The next Step then ends the
    // round or, with the bomb planted and the terrorists gone, tries a defuse, which does cost
    // time, so the loop comes to an end.
    if (moment == Moment::kTimed) --time_left;
  }
  RoundOver();
}

// Everyone on the server in a fighting team is alive at the start; a new
// connection or a new side starts with the pistol and the money of a start.
void LaterRounds::Enlist() {
  enlisted_.clear();
  ct_alive_.clear();
  t_alive_.clear();
  auto enlist = [this](int index) {
    Player& p = roster_.At(index);
    p.alive = p.online && Fights(p.team);
    if (!p.alive) return;
    Fighter& f = At(index);
    // A different uid at the same index means another connection, which must not inherit the money
    // and kit of the one before.
    if (f.uid != p.uid) {
      f.uid = p.uid;
      f.money = kStartMoney;
      f.kit = Kit{};
    }
    // A change of side costs the kit but not the money. Otherwise a survivor keeps his kit from
    // the last round; the dead lost theirs in Dies.
    if (f.team != p.team) f.kit = Kit{};
    f.team = p.team;
    f.health = 100;
    f.helper = -1;
    f.helper_damage = 0;
    f.spot = Spawn(p.team);
    enlisted_.push_back(index);
    (p.team == Team::kCt ? ct_alive_ : t_alive_).push_back(index);
  };
  for (int index : roster_.online()) enlist(index);
  for (int index : roster_.bots()) enlist(index);
}

// Round after round of the buy menu, one item a player each time, while the
// share of the detailed logging's lines asks for more.
void LaterRounds::Buy() {
  constexpr int kMostItems = 8;
  // A purchase writes two lines, hence Owes(2). With no detailed logging nothing is ever owed, so
  // nobody buys, and all fight with the pistol of their side and have no grenades to throw.
  for (int pass = 0; pass < kMostItems && lines_.Owes(2); ++pass) {
    bool bought = false;
    for (int index : enlisted_) {
      if (!lines_.Owes(2)) break;
      // BuyOne has to stand on the left: the other way round, the first purchase of a pass would
      // keep everyone after it from buying.
      bought = BuyOne(index) || bought;
    }
    if (!bought) break;
  }
}

bool LaterRounds::BuyOne(int index) {
  const Player& p = roster_.At(index);
  Fighter& f = At(index);
  return BuyNext(lines_, p, f.money, f.kit, rng_);
}

void LaterRounds::LeaveBuyzone() {
  // The burst keeps these lines close together in time. It has to be switched off again, or the
  // rest of the round would run at that pace.
  lines_.SetBurst(true);
  for (int index : enlisted_) {
    const Player& p = roster_.At(index);
    lines_.Begin();
    lines_.Identity(p);
    PutCarried(lines_, At(index).kit, p.team);
    lines_.End();
  }
  lines_.SetBurst(false);
}

// One moment of the round: the shots of the detailed logging's share,
// spread over the moments left, then what else happens.
LaterRounds::Moment LaterRounds::Step(int time_left) {
  if (Decided(time_left)) return Moment::kOver;
  // With the bomb planted and no terrorist left, each step is a defuse attempt. While some still
  // live it is only an occasional one, and otherwise the fight goes on.
  if (planted_ && (t_alive_.empty() || rng_.PerMille(110))) {
    return DefuseAttempt() ? Moment::kOver : Moment::kTimed;
  }
  if (t_alive_.empty()) return Moment::kTimed;  // the bomb ticks with nobody left to guard it
  // The share is worked out once, before the first shot: 12 lines owed with 5 moments left make 3
  // shots. Shot picks from both lists, so the loop has to stop as soon as one is empty.
  for (int shots = lines_.OwedShare(std::max(1, time_left)); shots > 0; --shots) {
    Shot(false);
    if (ct_alive_.empty() || t_alive_.empty()) return Moment::kShot;
  }
  return Act(rng_.Range(0, 999)) ? Moment::kOver : Moment::kTimed;
}

// Answers whether the round is over, but also calls Win when it is, so a true result must not be
// asked for twice. Dead counter-terrorists are checked first, since their loss ends the round with
// or without a bomb. Dead terrorists end it only before the plant; after it, the round runs until
// a defuse or until time is up.
bool LaterRounds::Decided(int time_left) {
  if (ct_alive_.empty()) {
    Win(Team::kTerrorist, planted_ ? "SFUI_Notice_Target_Bombed" : "SFUI_Notice_Terrorists_Win");
    return true;
  }
  if (t_alive_.empty() && !planted_) {
    Win(Team::kCt, "SFUI_Notice_CTs_Win");
    return true;
  }
  if (time_left > 0) return false;
  if (planted_) {
    Win(Team::kTerrorist, "SFUI_Notice_Target_Bombed");
  } else if (bomb_map_) {
    Win(Team::kCt, "SFUI_Notice_Target_Saved");
  } else {
    Win(Team::kTerrorist, "SFUI_Notice_Hostages_Not_Rescued");
  }
  return true;
}

bool LaterRounds::DefuseAttempt() {
  const int index = AnyAlive(ct_alive_);
  const Player& defuser = roster_.At(index);
  const bool kit = At(index).kit.defuser;
  lines_.PlayerTriggered(defuser,
                         kit ? "Begin_Bomb_Defuse_With_Kit" : "Begin_Bomb_Defuse_Without_Kit");
  // A kit, or no terrorist left to disturb him, raises the chance from 350 to 600 in 1000. A
  // failed attempt uses up one moment, and the next one may pick another player.
  if (!rng_.PerMille(kit || t_alive_.empty() ? 600 : 350)) return false;
  lines_.PlayerTriggered(defuser, "Defused_The_Bomb");
  Win(Team::kCt, "SFUI_Notice_Bomb_Defused");
  return true;
}

// Mostly kills; now and then a suicide, chat, a grenade, the objective, or
// a chicken that was in the way.
bool LaterRounds::Act(int roll) {
  // The bounds are running totals: 560 rolls go to a shot, the next 12 to a suicide, the next 108
  // to chat, so a roll of 575 is chat. Only Objective can end the round from here; a kill that
  // empties a side is noticed by Decided in the next step.
  if (roll < 560) {
    Shot(true);
  } else if (roll < 572) {
    Suicide();
  } else if (roll < 680) {
    Chat();
  } else if (roll < 770) {
    return Objective();
  } else if (roll < 850) {
    Throw();
  } else if (roll < 862) {
    ChickenKill();
  } else if (bomb_map_ && !planted_) {
    CarryTheBomb();
  } else if (!bomb_map_ && rng_.PerMille(100)) {
    lines_.PlayerTriggered(roster_.At(AnyAlive(ct_alive_)), "Killed_A_Hostage");
  }
  return false;
}

bool LaterRounds::Objective() {
  if (bomb_map_ && !planted_) {
    // carrier_ keeps the index of a carrier who was killed, so a living player has to be checked
    // for as well as -1. A new carrier is logged before he plants.
    if (carrier_ < 0 || !roster_.At(carrier_).alive) {
      carrier_ = AnyAlive(t_alive_);
      lines_.PlayerTriggered(roster_.At(carrier_), "Got_The_Bomb");
    }
    lines_.PlayerTriggered(roster_.At(carrier_), "Planted_The_Bomb");
    planted_ = true;
    return false;
  }
  return !bomb_map_ && RescueAttempt();
}

bool LaterRounds::RescueAttempt() {
  const Player& rescuer = roster_.At(AnyAlive(ct_alive_));
  lines_.PlayerTriggered(rescuer, "Touched_A_Hostage");
  if (!rng_.PerMille(500)) return false;
  lines_.PlayerTriggered(rescuer, "Rescued_A_Hostage");
  // With 2 hostages, the first rescue leaves 1 and the round goes on; the second leaves 0 and wins
  // it.
  if (--hostages_ != 0) return false;
  Win(Team::kCt, "SFUI_Notice_All_Hostages_Rescued");
  return true;
}

void LaterRounds::CarryTheBomb() {
  if (carrier_ >= 0 && roster_.At(carrier_).alive) {
    lines_.PlayerTriggered(roster_.At(carrier_), "Dropped_The_Bomb");
    carrier_ = -1;
  } else {
    carrier_ = AnyAlive(t_alive_);
    lines_.PlayerTriggered(roster_.At(carrier_), "Got_The_Bomb");
  }
}

// A shot at someone of the other side, now and then at a team mate; a
// `lethal` one kills.
void LaterRounds::Shot(bool lethal) {
  const bool ct_shoots = rng_.PerMille(500);
  // These are references to the member lists, so that Dies can take the victim out of the right
  // one by his slot.
  std::vector<int>& own = ct_shoots ? ct_alive_ : t_alive_;
  std::vector<int>& other = ct_shoots ? t_alive_ : ct_alive_;
  const std::size_t shooter_slot = rng_.Index(own.size());
  const bool team_hit = own.size() >= 2 && rng_.PerMille(20);
  std::vector<int>& targets = team_hit ? own : other;
  std::size_t target_slot = rng_.Index(targets.size());
  // Nobody shoots himself: if both slots match, the next team mate is hit, and with 3 players slot
  // 2 wraps to 0. This is why a team hit needs at least two on the side.
  if (team_hit && target_slot == shooter_slot) target_slot = (target_slot + 1) % own.size();
  const int shooter = own[shooter_slot];
  if (!lines_.Detailed()) {
    // Without the detailed logging a kill comes without its damage line.
    if (lethal)
      Killed(shooter, targets, target_slot, Weapon(At(shooter).kit, At(shooter).team),
             rng_.PerMille(300));
    return;
  }
  Hit(shooter, targets, target_slot, lethal);
}

// The damage line; the kill follows when the health is gone.
void LaterRounds::Hit(int attacker, std::vector<int>& side, std::size_t slot, bool lethal) {
  const int victim = side[slot];
  Fighter& a = At(attacker);
  Fighter& v = At(victim);
  Move(a.spot);
  Move(v.spot);
  const ShotKind kind = lethal              ? ShotKind::kLethal
                        : lines_.ManyOwed() ? ShotKind::kFire
                                            : ShotKind::kGun;
  // Shoot changes the victim's armour and health in place, so the line below reports what is left
  // after the wound.
  const Wound wound = Shoot(a.kit, a.team, kind, v.kit, v.health, rng_);
  lines_.Begin();
  lines_.Identity(roster_.At(attacker));
  lines_.Position(a.spot);
  lines_.Put(" attacked ");
  lines_.Identity(roster_.At(victim));
  lines_.Position(v.spot);
  lines_.Put(" with ");
  lines_.Quoted(wound.weapon);
  lines_.Put(" (damage \"");
  lines_.PutNumber(wound.damage);
  lines_.Put("\") (damage_armor \"");
  lines_.PutNumber(wound.armor_damage);
  lines_.Put("\") (health \"");
  lines_.PutNumber(v.health);
  lines_.Put("\") (armor \"");
  lines_.PutNumber(v.kit.armor);
  lines_.Put("\") (hitgroup ");
  lines_.Quoted(wound.hitgroup);
  lines_.Put(')');
  lines_.EndDetail();
  // Only the first to hurt the victim in a round can become his helper, and only that player's
  // damage is summed. Damage by others is not remembered.
  if (v.helper < 0) v.helper = attacker;
  if (v.helper == attacker) v.helper_damage += wound.damage;
  // Has to come last: Killed leads to Dies, which empties the victim's kit and reorders the list
  // that slot points into.
  if (v.health == 0) Killed(attacker, side, slot, wound.weapon, wound.hitgroup == "head");
}

void LaterRounds::Killed(int killer, std::vector<int>& side, std::size_t slot,
                         std::string_view weapon, bool headshot) {
  const int victim = side[slot];
  const Player& k = roster_.At(killer);
  const Player& v = roster_.At(victim);
  lines_.Begin();
  lines_.Identity(k);
  lines_.Position(At(killer).spot);
  lines_.Put(" killed ");
  lines_.Identity(v);
  lines_.Position(At(victim).spot);
  lines_.Put(" with ");
  lines_.Quoted(weapon);
  if (headshot) lines_.Put(" (headshot)");
  lines_.End();
  const int helper = At(victim).helper;
  // The helper must be someone other than the killer but on his team. With 45 damage done he gets
  // the assist line, with 40 he does not.
  if (helper >= 0 && helper != killer && At(helper).team == k.team &&
      At(victim).helper_damage >= kAssistDamage) {
    lines_.Begin();
    lines_.Identity(roster_.At(helper));
    lines_.Put(" assisted killing ");
    lines_.Identity(v);
    lines_.End();
  }
  if (victim == carrier_) lines_.PlayerTriggered(v, "Dropped_The_Bomb");
  // Killing a team mate costs 300 instead of earning it.
  Paid(killer, k.team == v.team ? -kKillReward : kKillReward);
  Dies(side, slot);
}

void LaterRounds::Suicide() {
  std::vector<int>& side = rng_.PerMille(500) ? ct_alive_ : t_alive_;
  if (side.empty()) return;
  const std::size_t slot = rng_.Index(side.size());
  const int index = side[slot];
  lines_.Begin();
  lines_.Identity(roster_.At(index));
  lines_.Position(At(index).spot);
  lines_.Put(rng_.PerMille(700) ? " committed suicide with \"world\""
                                : " committed suicide with \"hegrenade\"");
  lines_.End();
  Dies(side, slot);
}

void LaterRounds::Throw() {
  const int index = AnyAlive(rng_.PerMille(500) ? ct_alive_ : t_alive_);
  Fighter& f = At(index);
  const Item* grenade = TakeGrenade(f.kit);
  // A player without grenades writes no line, but the moment still passes.
  if (grenade == nullptr) return;
  Move(f.spot);
  lines_.Begin();
  lines_.Identity(roster_.At(index));
  lines_.Put(" threw ");
  lines_.Put(grenade->name);
  // A copy, so the thrower stays where he is while the landing point moves. It is not held to the
  // limits that Move keeps.
  Spot landing = f.spot;
  landing.x += rng_.Range(-900, 900);
  landing.y += rng_.Range(-900, 900);
  lines_.Position(landing);
  lines_.End();
}

void LaterRounds::ChickenKill() {
  const int index = AnyAlive(rng_.PerMille(500) ? ct_alive_ : t_alive_);
  const Fighter& f = At(index);
  Spot chicken = f.spot;
  chicken.x += rng_.Range(-400, 400);
  chicken.y += rng_.Range(-400, 400);
  lines_.Begin();
  lines_.Identity(roster_.At(index));
  lines_.Position(f.spot);
  lines_.Put(" killed other \"chicken<");
  lines_.PutNumber(rng_.Range(100, 999));
  lines_.Put(">\"");
  lines_.Position(chicken);
  lines_.Put(" with ");
  lines_.Quoted(Weapon(f.kit, f.team));
  lines_.End();
}

void LaterRounds::Chat() {
  const std::size_t humans = roster_.online().size();
  if (humans == 0 || !rng_.PerMille(900)) return;
  // Speakers come from online() and not from bots(). Whether they are alive is not checked, so the
  // dead may talk too.
  const Player& p = roster_.At(roster_.online()[rng_.Index(humans)]);
  const bool team_chat = Fights(p.team) && rng_.PerMille(300);
  lines_.Begin();
  lines_.Identity(p);
  lines_.Put(team_chat ? " say_team " : " say ");
  lines_.Quoted(team_chat ? rng_.Pick(kTeamChat) : rng_.Pick(kChat));
  lines_.End();
}

void LaterRounds::Win(Team team, std::string_view event) {
  (team == Team::kCt ? ct_score_ : t_score_) += 1;
  lines_.TeamTriggered(team, event, ct_score_, t_score_);
  for (int index : enlisted_) {
    Paid(index, At(index).team == team ? kWinReward : kLossReward);
  }
}

// The scores, the end of the round, and the half time or the end of the
// match that it may bring.
void LaterRounds::RoundOver() {
  lines_.TeamScored(Team::kCt, ct_score_, roster_.CountTeam(Team::kCt));
  lines_.TeamScored(Team::kTerrorist, t_score_, roster_.CountTeam(Team::kTerrorist));
  lines_.World("Round_End");
  ++rounds_;
  // The end of the match is tested after the score lines are out, because HalfTime and GameOver
  // both change the scores they show.
  if (ct_score_ == kWinningScore || t_score_ == kWinningScore || rounds_ == 2 * kHalfRounds) {
    GameOver();
  } else if (rounds_ == kHalfRounds) {
    HalfTime();
  }
}

// Every player in a side goes over to the other, with the score of his side.
void LaterRounds::HalfTime() {
  auto swap = [this](int index) {
    Player& p = roster_.At(index);
    if (p.online && Fights(p.team)) lines_.Switched(p, Other(p.team));
  };
  lines_.SetBurst(true);
  for (int index : roster_.online()) swap(index);
  for (int index : roster_.bots()) swap(index);
  lines_.SetBurst(false);
  // The scores follow the players: at 9 for CT and 6 for T, the same people go on with 9 as T and
  // 6 as CT.
  std::swap(ct_score_, t_score_);
  for (Fighter& f : fighters_) {
    f.money = kStartMoney;
    f.kit = Kit{};
  }
}

void LaterRounds::GameOver() {
  lines_.Begin();
  lines_.Put("Game Over: competitive mg_active ");
  lines_.Put(map_);
  lines_.Put(" score ");
  lines_.PutNumber(ct_score_);
  lines_.Put(':');
  lines_.PutNumber(t_score_);
  lines_.Put(" after ");
  // Counts two minutes a round and up to nine more, so 30 rounds give 60 to 69.
  lines_.PutNumber(rounds_ * 2 + rng_.Range(0, 9));
  lines_.Put(" min");
  lines_.End();
  // Resets the scores, so it has to follow the line above. The next match starts on the same map
  // with the teams as they stand.
  StartMatch();
}

void LaterRounds::Dies(std::vector<int>& side, std::size_t slot) {
  const int index = side[slot];
  roster_.At(index).alive = false;
  At(index).kit = Kit{};
  // Fills the gap with the last entry instead of shifting the rest: {4, 7, 9} without slot 0
  // becomes {9, 7}. The order changes, so a slot number kept from before the call is no longer
  // good.
  side[slot] = side.back();
  side.pop_back();
}

void LaterRounds::Paid(int index, int amount) {
  Fighter& f = At(index);
  // Money stays between 0 and 16000: 15000 plus 3250 gives 16000, and 200 less 300 gives 0.
  f.money = std::clamp(f.money + amount, 0, kMaxMoney);
}

void LaterRounds::Move(Spot& spot) {
  // Each call shifts the spot a little from where it was, and the clamp keeps many calls from
  // carrying a player off the map.
  spot.x = std::clamp(spot.x + rng_.Range(-150, 150), -3000, 3000);
  spot.y = std::clamp(spot.y + rng_.Range(-150, 150), -3000, 3000);
  spot.z = std::clamp(spot.z + rng_.Range(-10, 10), -400, 700);
}

Spot LaterRounds::Spawn(Team team) {
  const bool ct = team == Team::kCt;
  // A braced list is evaluated from left to right, so the random numbers are drawn in the fixed
  // order x, y, z.
  return {(ct ? 250 : -650) + rng_.Range(-300, 300), (ct ? 2100 : -800) + rng_.Range(-300, 300),
          (ct ? -120 : 80) + rng_.Range(-20, 20)};
}

}  // namespace sample_logs
