#include "stats/player_table.h"

#include <algorithm>

#include "run/failure.h"

namespace fragbok {

PlayerTable::PlayerTable(int64_t capacity) : capacity_(capacity) { AddSlot(); }

void PlayerTable::AddSlot() {
  PlayerName.emplace_back();
  for (auto* column : {&Kills, &Deaths, &TeamKills, &Team, &Skill, &Suicides, &RankPlace,
                       &BombPlants, &BombDefusals, &HostageRescues}) {
    column->push_back(0);
  }
  BotFlag.push_back(0);
}

int32_t PlayerTable::FindOrAddPlayer(std::string_view name) {
  auto found = index_.find(name);
  if (found != index_.end()) return found->second.front();
  if (player_count_ >= capacity_) {
    throw Failure(kCapacityOverflow, kAtLineProcessing, "Players exceeded MaxPlayers");
  }
  AddSlot();
  ++player_count_;
  PlayerName.back().assign(name);
  index_.emplace(std::string(name), std::vector<int32_t>{player_count_});
  return player_count_;
}

void PlayerTable::Rename(int32_t slot, std::string_view new_name) {
  std::string& old_name = PlayerName[static_cast<size_t>(slot)];
  if (old_name == new_name) return;
  auto old_entry = index_.find(old_name);
  std::vector<int32_t>& old_slots = old_entry->second;
  old_slots.erase(std::find(old_slots.begin(), old_slots.end(), slot));
  if (old_slots.empty()) index_.erase(old_entry);

  auto new_entry = index_.find(new_name);
  if (new_entry == index_.end()) {
    index_.emplace(std::string(new_name), std::vector<int32_t>{slot});
  } else {
    std::vector<int32_t>& slots = new_entry->second;
    slots.insert(std::lower_bound(slots.begin(), slots.end(), slot), slot);
  }
  old_name.assign(new_name);
}

}  // namespace fragbok
