#pragma once
// The player table: parallel columns indexed by slot. Slot 0 is never a
// player; players take slots 1 to PlayerCount in the order first met.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fragbok {

class PlayerTable {
 public:
  /// A table for `capacity` players (slots 0 to capacity).
  explicit PlayerTable(int64_t capacity);

  /// The lowest slot whose name is exactly `name`, or a new slot for it.
  /// Throws the capacity overflow (Failure 9) when every slot is taken.
  int32_t FindOrAddPlayer(std::string_view name);
  /// Gives `slot` a new name, even one that another slot already holds.
  void Rename(int32_t slot, std::string_view new_name);

  int32_t PlayerCount() const { return player_count_; }
  int64_t capacity() const { return capacity_; }

  // Columns, slots 0..PlayerCount. Names are changed only through Rename
  // while logs are read; the report rewrites them for the page.
  std::vector<std::string> PlayerName;
  std::vector<int32_t> Kills;
  std::vector<int32_t> Deaths;
  std::vector<int32_t> TeamKills;
  std::vector<int32_t> Team;
  std::vector<int32_t> Skill;
  std::vector<int32_t> Suicides;
  std::vector<int32_t> RankPlace;
  std::vector<int32_t> BombPlants;
  std::vector<int32_t> BombDefusals;
  std::vector<int32_t> HostageRescues;
  std::vector<int16_t> BotFlag;

 private:
  void AddSlot();

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  // Each name's slots in increasing order; the first is what a lookup returns.
  using SlotIndex = std::unordered_map<std::string, std::vector<int32_t>, NameHash, std::equal_to<>>;

  int64_t capacity_;
  int32_t player_count_ = 0;
  SlotIndex index_;
};

}  // namespace fragbok
