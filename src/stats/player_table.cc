#include "stats/player_table.h"

#include "base/failure.h"
#include "base/same_bytes.h"
#include "stats/counters.h"

namespace fragbok {
namespace {

constexpr size_t kFirstCells = 1024;
// Room made at the start for the players a table may hold, up to this many:
// a busy server's month meets tens of thousands, and growing the columns
// and the index one doubling after another costs more than the room.
constexpr int64_t kRoomAtStart = int64_t{1} << 17;

// The index cells for `names` distinct names, at most half of them taken.
size_t CellsFor(int64_t names) {
  size_t cells = kFirstCells;
  while (static_cast<int64_t>(cells) < 2 * names) cells *= 2;
  return cells;
}

}  // namespace

PlayerTable::PlayerTable(int64_t capacity, const NameKey& key) : key_(key), capacity_(capacity) {
  int64_t room = capacity < kRoomAtStart ? capacity : kRoomAtStart;
  cells_.assign(CellsFor(room), Cell{0, 0});
  mask_ = cells_.size() - 1;
  auto slots = static_cast<size_t>(room > 0 ? room + 1 : 1);
  PlayerName.reserve(slots);
  for (const Counter& counter : kCounters) (this->*counter.column).reserve(slots);
  for (auto* column : {&Team, &Skill, &RankPlace}) column->reserve(slots);
  BotFlag.reserve(slots);
  AddSlot();
}

void PlayerTable::AddSlot() {
  PlayerName.emplace_back();
  for (const Counter& counter : kCounters) (this->*counter.column).push_back(0);
  for (auto* column : {&Team, &Skill, &RankPlace}) column->push_back(0);
  BotFlag.push_back(0);
}

size_t PlayerTable::Probe(std::string_view name, uint64_t hash) const {
  auto tag = static_cast<uint32_t>(hash);
  for (size_t cell = Home(hash);; cell = (cell + 1) & mask_) {
    const Cell& here = cells_[cell];
    if (here.slot == 0) return cell;
    if (here.tag != tag) continue;
    if (SameName(PlayerName[static_cast<size_t>(here.slot)], name)) return cell;
  }
}

int32_t PlayerTable::FindOrAddPlayer(std::string_view name) {
  return FindOrAddPlayer(name, Hash(name));
}

void PlayerTable::PrefetchCell(uint64_t hash) const { __builtin_prefetch(&cells_[Home(hash)]); }

void PlayerTable::PrefetchSlot(uint64_t hash) const {
  const Cell& cell = cells_[Home(hash)];
  // Another name's cell, or a free one: the lookup goes on past it.
  if (cell.tag != static_cast<uint32_t>(hash) || cell.slot == 0) return;
  auto i = static_cast<size_t>(cell.slot);
  __builtin_prefetch(&PlayerName[i]);
  for (const std::vector<int32_t>* column : {&Team, &Kills, &Deaths, &TeamKills}) {
    __builtin_prefetch(&(*column)[i]);
  }
}

int32_t PlayerTable::FindOrAddPlayer(std::string_view name, uint64_t hash) {
  size_t cell = Probe(name, hash);
  if (cells_[cell].slot != 0) return cells_[cell].slot;
  if (player_count_ >= capacity_) {
    throw Failure(kCapacityOverflow, kAtLineProcessing, "Players exceeded MaxPlayers");
  }
  AddSlot();
  ++player_count_;
  PlayerName.back().assign(name);
  cells_[cell] = Cell{static_cast<uint32_t>(hash), player_count_};
  if (++occupied_ * 2 > cells_.size()) Grow();
  return player_count_;
}

void PlayerTable::Grow() {
  std::vector<Cell> old(cells_.size() * 2, Cell{0, 0});
  old.swap(cells_);
  mask_ = cells_.size() - 1;
  for (const Cell& cell : old) {
    if (cell.slot == 0) continue;
    // The tag is only part of the hash: the cell is found again from the name.
    uint64_t hash = Hash(PlayerName[static_cast<size_t>(cell.slot)]);
    size_t at = Home(hash);
    while (cells_[at].slot != 0) at = (at + 1) & mask_;
    cells_[at] = cell;
  }
}

// Takes the cell out and moves later cells of its probe run back into the gap,
// so that no lookup ever stops short of its name.
void PlayerTable::EraseCell(size_t gap) {
  cells_[gap] = Cell{0, 0};
  --occupied_;
  for (size_t cell = (gap + 1) & mask_; cells_[cell].slot != 0; cell = (cell + 1) & mask_) {
    uint64_t hash = Hash(PlayerName[static_cast<size_t>(cells_[cell].slot)]);
    size_t home = Home(hash);
    // The cell may move to the gap when its home lies cyclically outside (gap, cell].
    bool stays = gap < cell ? (home > gap && home <= cell) : (home > gap || home <= cell);
    if (stays) continue;
    cells_[gap] = cells_[cell];
    cells_[cell] = Cell{0, 0};
    gap = cell;
  }
}

// Takes `slot` out of the slots holding its present name.
void PlayerTable::Unlink(int32_t slot) {
  const std::string& name = PlayerName[static_cast<size_t>(slot)];
  size_t cell = Probe(name, Hash(name));
  auto shared = sharing_.find(name);
  if (shared == sharing_.end()) {
    EraseCell(cell);
    return;
  }
  std::set<int32_t>& slots = shared->second;
  slots.erase(slot);
  cells_[cell].slot = *slots.begin();
  if (slots.size() == 1) sharing_.erase(shared);
}

// Adds `slot`, whose name is now `name`, to the slots holding that name.
void PlayerTable::Link(int32_t slot, std::string_view name, uint64_t hash) {
  size_t cell = Probe(name, hash);
  int32_t lowest = cells_[cell].slot;
  if (lowest == 0) {
    cells_[cell] = Cell{static_cast<uint32_t>(hash), slot};
    if (++occupied_ * 2 > cells_.size()) Grow();
    return;
  }
  auto [shared, added] = sharing_.try_emplace(std::string(name));
  if (added) shared->second.insert(lowest);
  shared->second.insert(slot);
  cells_[cell].slot = *shared->second.begin();
}

void PlayerTable::Rename(int32_t slot, std::string_view new_name) {
  Rename(slot, new_name, Hash(new_name));
}

void PlayerTable::Rename(int32_t slot, std::string_view new_name, uint64_t new_hash) {
  std::string& name = PlayerName[static_cast<size_t>(slot)];
  if (name == new_name) return;
  Unlink(slot);
  name.assign(new_name);
  Link(slot, name, new_hash);
}

}  // namespace fragbok
