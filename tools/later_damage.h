#pragma once
// Where a later server's shots land and what they do: the hit group, the
// damage by weapon, and the armour that takes a part of it.

#include <string_view>

#include "later_kit.h"
#include "players.h"
#include "rng.h"

namespace sample_logs {

enum class ShotKind {
  kGun,     // the shooter's gun
  kLethal,  // the shooter's gun, and the shot kills
  kFire,    // fire or a grenade: a small hurt
};

struct Wound {
  std::string_view weapon;
  std::string_view hitgroup;
  int damage = 0;
  int armor_damage = 0;
};

/// A shot by a player of `side` carrying `shooter` at one carrying `target`
/// with `health` left; the target's armour and health take the wound.
Wound Shoot(const Kit& shooter, Team side, ShotKind kind, Kit& target, int& health, Rng& rng);

}  // namespace sample_logs
