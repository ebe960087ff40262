#pragma once
// The player table: parallel columns indexed by slot. Slot 0 is never a
// player; players take slots 1 to PlayerCount in the order first met.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/name_hash.h"
#include "base/name_span.h"

namespace fragbok {

class PlayerTable {
 public:
  /// A table for `capacity` players (slots 0 to capacity), its index hashed
  /// under `key`.
  explicit PlayerTable(int64_t capacity, const NameKey& key = NameKey::ForThisRun());

  /// The lowest slot whose name is exactly `name`, or a new slot for it.
  /// Throws the capacity overflow (Failure 9) when every slot is taken.
  int32_t FindOrAddPlayer(std::string_view name);
  /// The same, for a name whose hash under this table's key is already known.
  int32_t FindOrAddPlayer(std::string_view name, uint64_t hash);
  /// The same, for the name that a line's facts found at `name` in `line`,
  /// hashed under this run's key, which must be this table's.
  int32_t FindOrAddPlayer(std::string_view line, const NameSpan& name) {
    return FindOrAddPlayer(name.In(line), name.hash);
  }
  /// Ask the memory for what a lookup of `hash` will read, so that it is at
  /// hand when the lookup comes: first the index cell where it starts; later,
  /// that cell being at hand, the name, team and kill counters of its slot.
  void PrefetchCell(uint64_t hash) const;
  void PrefetchSlot(uint64_t hash) const;
  /// Gives `slot` a new name, even one that another slot already holds.
  void Rename(int32_t slot, std::string_view new_name);
  /// The same, for a new name whose hash under this table's key is already known.
  void Rename(int32_t slot, std::string_view new_name, uint64_t new_hash);

  int32_t PlayerCount() const { return player_count_; }

  // Columns, slots 0..PlayerCount. Names are changed only through Rename
  // while logs are read; the report rewrites them for the page. The counter
  // columns are those of the counter table (stats/counters.h).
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

  // The index by name: open addressing with linear probing over a power-of-
  // two number of cells, each holding a name's lowest slot and a part of the
  // name's hash. It returns what a scan of the slots in order would: where a
  // rename has put one name in several slots, the cell holds the lowest and
  // sharing_ all of them, in order: however many slots a name comes to, a
  // rename onto it or away from it costs a few steps of a tree.
  struct Cell {
    uint32_t tag;  // the hash's low 32 bits; a cell with slot 0 is free
    int32_t slot;
  };
  /// The cell where the lookups of `hash` start.
  size_t Home(uint64_t hash) const { return (hash >> 32) & mask_; }
  /// The cell of `name`, or the free cell where it would go.
  size_t Probe(std::string_view name, uint64_t hash) const;
  uint64_t Hash(std::string_view name) const { return fragbok::HashName(name, key_); }
  void Unlink(int32_t slot);
  void Link(int32_t slot, std::string_view name, uint64_t hash);
  void EraseCell(size_t cell);
  void Grow();

  NameKey key_;
  int64_t capacity_;
  int32_t player_count_ = 0;
  std::vector<Cell> cells_;
  size_t mask_ = 0;      // cells_.size() - 1
  size_t occupied_ = 0;  // cells in use: distinct names
  // The names that more than one slot holds, each with every slot holding it.
  std::map<std::string, std::set<int32_t>, std::less<>> sharing_;
};

}  // namespace fragbok
