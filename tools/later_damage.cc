#include "later_damage.h"

#include <algorithm>

namespace sample_logs {
namespace {

struct Hitgroup {
  std::string_view name;
  int low;
  int high;
};

// One row per twentieth: where shots land, and what a rifle does there.
constexpr Hitgroup kHitgroups[] = {
    {"head", 95, 145},     {"head", 95, 145},    {"chest", 22, 36},     {"chest", 22, 36},
    {"chest", 22, 36},     {"chest", 22, 36},    {"chest", 22, 36},     {"chest", 22, 36},
    {"chest", 22, 36},     {"stomach", 27, 40},  {"stomach", 27, 40},   {"stomach", 27, 40},
    {"stomach", 27, 40},   {"left arm", 18, 30}, {"left arm", 18, 30},  {"right arm", 18, 30},
    {"right arm", 18, 30}, {"left leg", 16, 26}, {"right leg", 16, 26}, {"right leg", 16, 26},
};

// Damage in tenths of a rifle's.
int Power(std::string_view weapon) {
  if (weapon == "awp") return 40;
  if (weapon == "ssg08") return 28;
  if (weapon == "deagle") return 18;
  if (weapon == "glock" || weapon == "hkp2000" || weapon == "p250" || weapon == "tec9" ||
      weapon == "fiveseven") {
    return 7;
  }
  if (weapon == "mac10" || weapon == "mp9" || weapon == "ump45") return 8;
  return 10;
}

// Armour covers the body and the arms, and the head with a helmet.
bool Shielded(const Kit& kit, std::string_view hitgroup) {
  return kit.armor > 0 && (hitgroup != "head" || kit.helmet) && hitgroup != "left leg" &&
         hitgroup != "right leg";
}

}  // namespace

Wound Shoot(const Kit& shooter, Team side, ShotKind kind, Kit& target, int& health, Rng& rng) {
  Wound wound;
  if (kind == ShotKind::kFire) {
    wound.weapon = rng.PerMille(850) ? "inferno" : "hegrenade";
    wound.hitgroup = "generic";
    wound.damage = rng.Range(1, wound.weapon == "inferno" ? 8 : 40);
  } else {
    wound.weapon = Weapon(shooter, side);
    // A shot that kills at once mostly hits the head.
    const bool lethal = kind == ShotKind::kLethal;
    const Hitgroup& group = lethal && rng.PerMille(600) ? kHitgroups[0] : rng.Pick(kHitgroups);
    wound.hitgroup = group.name;
    wound.damage = rng.Range(group.low, group.high) * Power(wound.weapon) / 10;
    if (lethal) wound.damage = std::max(wound.damage, health);
  }
  if (Shielded(target, wound.hitgroup)) {
    wound.armor_damage = std::min(target.armor, rng.Range(1, wound.damage / 2 + 1));
  }
  target.armor -= wound.armor_damage;
  health = std::max(0, health - wound.damage);
  return wound;
}

}  // namespace sample_logs
