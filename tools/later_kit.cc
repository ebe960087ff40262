/*
 * Decides what a player buys, puts it into his Kit, and writes the purchase and the carried gear
 * as log text. BuyNext drives a purchase: NextPurchase picks an item by fixed priority, two lines
 * report it, then the price leaves the money and Take records the item. A Kit holds pointers into
 * the constant tables here, and some tests compare those addresses, so an Item has to be passed on
 * by reference and not as a copy.
 */
#include "later_kit.h"

namespace sample_logs {
namespace {

constexpr Item kKevlar = {"item_kevlar", "item_kevlar", 650, Slot::kArmor, Team::kNone};
constexpr Item kAssaultSuit = {"item_assaultsuit", "item_assaultsuit", 1000, Slot::kArmor,
                               Team::kNone};
constexpr Item kDefuser = {"item_defuser", "item_defuser", 400, Slot::kDefuser, Team::kCt};

// Affordable walks this table in a circle from a random start, so the order and the repeats of
// entries set the odds. The second ak47 entry gives that gun more starting places that lead to it.
constexpr Item kPrimaries[] = {
    {"ak47", "weapon_ak47", 2700, Slot::kPrimary, Team::kTerrorist},
    {"galilar", "weapon_galilar", 1800, Slot::kPrimary, Team::kTerrorist},
    {"sg556", "weapon_sg556", 3000, Slot::kPrimary, Team::kTerrorist},
    {"mac10", "weapon_mac10", 1050, Slot::kPrimary, Team::kTerrorist},
    {"ak47", "weapon_ak47", 2700, Slot::kPrimary, Team::kTerrorist},
    {"m4a1", "weapon_m4a1", 3100, Slot::kPrimary, Team::kCt},
    {"m4a1_silencer", "weapon_m4a1_silencer", 2900, Slot::kPrimary, Team::kCt},
    {"famas", "weapon_famas", 2050, Slot::kPrimary, Team::kCt},
    {"aug", "weapon_aug", 3300, Slot::kPrimary, Team::kCt},
    {"mp9", "weapon_mp9", 1250, Slot::kPrimary, Team::kCt},
    {"awp", "weapon_awp", 4750, Slot::kPrimary, Team::kNone},
    {"ssg08", "weapon_ssg08", 1700, Slot::kPrimary, Team::kNone},
    {"ump45", "weapon_ump45", 1200, Slot::kPrimary, Team::kNone},
};

constexpr Item kPistols[] = {
    {"deagle", "weapon_deagle", 700, Slot::kPistol, Team::kNone},
    {"p250", "weapon_p250", 300, Slot::kPistol, Team::kNone},
    {"tec9", "weapon_tec9", 500, Slot::kPistol, Team::kTerrorist},
    {"fiveseven", "weapon_fiveseven", 500, Slot::kPistol, Team::kCt},
};

constexpr Item kGrenades[] = {
    {"hegrenade", "weapon_hegrenade", 300, Slot::kGrenade, Team::kNone},
    {"flashbang", "weapon_flashbang", 200, Slot::kGrenade, Team::kNone},
    {"smokegrenade", "weapon_smokegrenade", 300, Slot::kGrenade, Team::kNone},
    {"molotov", "weapon_molotov", 400, Slot::kGrenade, Team::kTerrorist},
    {"incgrenade", "weapon_incgrenade", 600, Slot::kGrenade, Team::kCt},
    {"decoy", "weapon_decoy", 50, Slot::kGrenade, Team::kNone},
};

// The two side pistols stay out of kPistols, so NextPurchase does not offer them. A null
// Kit::pistol stands for them, and Weapon and PutCarried fill in the one for the team.
constexpr Item kGlock = {"glock", "weapon_glock", 200, Slot::kPistol, Team::kTerrorist};
constexpr Item kHkp2000 = {"hkp2000", "weapon_hkp2000", 200, Slot::kPistol, Team::kCt};

bool ForSide(const Item& item, Team team) { return item.side == Team::kNone || item.side == team; }

// An item of `items` for `team` at `money` or less, looked for from a random
// place on, so that players do not all buy alike.
template <std::size_t N>
const Item* Affordable(const Item (&items)[N], int money, Team team, Rng& rng) {
  // The walk wraps at the end of the table and visits each entry once: with N = 6 and start = 4
  // the order is 4, 5, 0, 1, 2, 3. The first entry that fits side and money wins, not the dearest.
  const std::size_t start = rng.Index(N);
  for (std::size_t i = 0; i < N; ++i) {
    const Item& item = items[(start + i) % N];
    if (ForSide(item, team) && item.price <= money) return &item;
  }
  return nullptr;
}

bool Carries(const Kit& kit, const Item& grenade) {
  int count = 0;
  for (int i = 0; i < kit.grenade_count; ++i) {
    // Compares addresses, which works because Take stores a pointer to the very entry of
    // kGrenades.
    count += kit.grenades[static_cast<std::size_t>(i)] == &grenade;
  }
  // Two flashbangs, one of every other kind.
  return count >= (grenade.name == "flashbang" ? 2 : 1);
}

const Item* NextGrenade(const Kit& kit, int money, Team team, Rng& rng) {
  // Take writes to the next free place without a test of its own, so a full kit has to be turned
  // away here.
  if (kit.grenade_count >= static_cast<int>(kit.grenades.size())) return nullptr;
  const Item* grenade = Affordable(kGrenades, money, team, rng);
  // There is one draw per call. If it lands on a kind already carried, the answer is nullptr even
  // when another kind could be paid for, and NextPurchase goes on to the pistol.
  return grenade != nullptr && !Carries(kit, *grenade) ? grenade : nullptr;
}

}  // namespace

// Armour first, then a gun, the kit, grenades, and a better pistol.
const Item* NextPurchase(const Kit& kit, int money, Team team, Rng& rng) {
  // Only armour worn down to 0 is replaced. The suit needs 3000, so that 2000 is left for a gun.
  // With 800 a player gets the kevlar and keeps 150, which then pays for a decoy at most.
  if (kit.armor == 0 && money >= kKevlar.price) {
    return money >= kAssaultSuit.price + 2000 ? &kAssaultSuit : &kKevlar;
  }
  if (kit.primary == nullptr) {
    if (const Item* gun = Affordable(kPrimaries, money, team, rng)) return gun;
  }
  if (team == Team::kCt && !kit.defuser && money >= kDefuser.price) return &kDefuser;
  if (const Item* grenade = NextGrenade(kit, money, team, rng)) return grenade;
  // A player who already has a bought pistol gets nullptr here, which ends his buying for this
  // call; a later call may still draw a grenade he lacks.
  if (kit.pistol == nullptr) return Affordable(kPistols, money, team, rng);
  return nullptr;
}

void Take(Kit& kit, const Item& item) {
  switch (item.slot) {
    case Slot::kArmor:
      kit.armor = 100;
      // A helmet already owned survives a purchase of plain kevlar. The suit is known by its
      // address.
      kit.helmet = kit.helmet || &item == &kAssaultSuit;
      break;
    case Slot::kPrimary:
      kit.primary = &item;
      break;
    case Slot::kPistol:
      kit.pistol = &item;
      break;
    case Slot::kGrenade:
      kit.grenades[static_cast<std::size_t>(kit.grenade_count++)] = &item;
      break;
    case Slot::kDefuser:
      kit.defuser = true;
      break;
  }
}

// Writes two detail lines, the same number that LaterRounds::Buy asks about before it calls. The
// money line needs the old amount, as in "800-650 = $150", so the price is taken off after both
// lines are out.
bool BuyNext(LaterLines& lines, const Player& p, int& money, Kit& kit, Rng& rng) {
  const Item* item = NextPurchase(kit, money, p.team, rng);
  if (item == nullptr) return false;
  lines.Begin();
  lines.Identity(p);
  lines.Put(" money change ");
  lines.PutNumber(money);
  lines.Put('-');
  lines.PutNumber(item->price);
  lines.Put(" = $");
  lines.PutNumber(money - item->price);
  lines.Put(" (tracked) (purchase: ");
  lines.Put(item->entity);
  lines.Put(')');
  lines.EndDetail();
  lines.Begin();
  lines.Identity(p);
  lines.Put(" purchased ");
  lines.Quoted(item->name);
  lines.EndDetail();
  money -= item->price;
  Take(kit, *item);
  return true;
}

std::string_view Weapon(const Kit& kit, Team team) {
  if (kit.primary != nullptr) return kit.primary->name;
  if (kit.pistol != nullptr) return kit.pistol->name;
  return team == Team::kCt ? kHkp2000.name : kGlock.name;
}

// Takes the grenade added last. The pointer stays in the array beyond grenade_count, where nothing
// here reads it, until Take writes over it.
const Item* TakeGrenade(Kit& kit) {
  if (kit.grenade_count == 0) return nullptr;
  return kit.grenades[static_cast<std::size_t>(--kit.grenade_count)];
}

// Writes only a piece of a line: the caller has to call Begin and put the identity before it, and
// End after it.
void PutCarried(LaterLines& lines, const Kit& kit, Team team) {
  lines.Put(" left buyzone with [ weapon_knife ");
  lines.Put(kit.pistol != nullptr ? kit.pistol->entity
                                  : (team == Team::kCt ? kHkp2000.entity : kGlock.entity));
  lines.Put(' ');
  if (kit.primary != nullptr) {
    lines.Put(kit.primary->entity);
    lines.Put(' ');
  }
  for (int i = 0; i < kit.grenade_count; ++i) {
    lines.Put(kit.grenades[static_cast<std::size_t>(i)]->entity);
    lines.Put(' ');
  }
  if (kit.armor > 0) {
    lines.Put("kevlar(");
    lines.PutNumber(kit.armor);
    lines.Put(") ");
  }
  if (kit.helmet) lines.Put("helmet ");
  if (kit.defuser) lines.Put("defuser ");
  lines.Put(']');
}

}  // namespace sample_logs
