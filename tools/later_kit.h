#pragma once
// A later server's buy menu, what each player carries through the rounds,
// and the money the purchases cost.

#include <array>
#include <string_view>

#include "later_lines.h"
#include "players.h"
#include "rng.h"

namespace sample_logs {

enum class Slot { kArmor, kPrimary, kPistol, kGrenade, kDefuser };

struct Item {
  std::string_view name;    // as the purchase line and kill lines write it
  std::string_view entity;  // as the money line and the buy zone line write it
  int price;
  Slot slot;
  Team side;  // kNone: either side buys it
};

/// What one player carries; a death loses all of it.
struct Kit {
  const Item* primary = nullptr;
  const Item* pistol = nullptr;  // nullptr: the side's own pistol
  int armor = 0;
  bool helmet = false;
  bool defuser = false;
  std::array<const Item*, 4> grenades{};
  int grenade_count = 0;
};

constexpr int kStartMoney = 800;
constexpr int kMaxMoney = 16000;

/// The item a player of `team` with `kit` and `money` buys next; nullptr if
/// he wants nothing more that he can pay for.
const Item* NextPurchase(const Kit& kit, int money, Team team, Rng& rng);
/// Puts `item` into `kit`.
void Take(Kit& kit, const Item& item);
/// Player `p` buys the next item with `money` into `kit`, as a money line
/// and a purchase line; false if he buys nothing.
bool BuyNext(LaterLines& lines, const Player& p, int& money, Kit& kit, Rng& rng);
/// The gun the player shoots with.
std::string_view Weapon(const Kit& kit, Team team);
/// Takes a grenade out of `kit` to throw it; nullptr if there is none.
const Item* TakeGrenade(Kit& kit);
/// " left buyzone with [ weapon_knife ... ]": what the player carries.
void PutCarried(LaterLines& lines, const Kit& kit, Team team);

}  // namespace sample_logs
