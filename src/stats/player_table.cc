#include "stats/player_table.h"

#include <chrono>
#include <cstring>
#include <random>

#include "base/keyword_scan.h"
#include "base/failure.h"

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

__extension__ using Wide = unsigned __int128;

// The two halves of the full product, folded: every bit of either factor
// reaches every bit of the result.
uint64_t Fold(uint64_t a, uint64_t b) {
  Wide product = static_cast<Wide>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

constexpr uint64_t kOdd0 = 0xa0761d6478bd642fULL;
constexpr uint64_t kOdd1 = 0xe7037ed1a0b428dbULL;

uint64_t Load64(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
uint64_t Load32(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

NameKey DrawKey() {
  NameKey key;
  try {
    std::random_device device;
    auto draw = [&device] { return static_cast<uint64_t>(device()) << 32 | device(); };
    key.k0 = draw();
    key.k1 = draw();
  } catch (const std::exception&) {
    // No source of randomness: the clock and where the stack lies are still
    // not known to whoever writes the logs.
    int here = 0;
    key.k0 = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key.k1 = Fold(reinterpret_cast<uintptr_t>(&here) ^ kOdd0, key.k0 ^ kOdd1);
  }
  return key;
}

}  // namespace

const NameKey& NameKey::ForThisRun() {
  static const NameKey key = DrawKey();
  return key;
}

PlayerTable::PlayerTable(int64_t capacity, const NameKey& key) : key_(key), capacity_(capacity) {
  int64_t room = capacity < kRoomAtStart ? capacity : kRoomAtStart;
  cells_.assign(CellsFor(room), Cell{0, 0});
  mask_ = cells_.size() - 1;
  auto slots = static_cast<size_t>(room > 0 ? room + 1 : 1);
  PlayerName.reserve(slots);
  for (auto* column : {&Kills, &Deaths, &TeamKills, &Team, &Skill, &Suicides, &RankPlace,
                       &BombPlants, &BombDefusals, &HostageRescues}) {
    column->reserve(slots);
  }
  BotFlag.reserve(slots);
  AddSlot();
}

void PlayerTable::AddSlot() {
  PlayerName.emplace_back();
  for (auto* column : {&Kills, &Deaths, &TeamKills, &Team, &Skill, &Suicides, &RankPlace,
                       &BombPlants, &BombDefusals, &HostageRescues}) {
    column->push_back(0);
  }
  BotFlag.push_back(0);
}

// Player names are short: sixteen bytes a step, each pair of words mixed
// with the key by one wide multiplication; the last step takes the name's
// last sixteen bytes (or all of a shorter name) with fixed-size loads only.
uint64_t PlayerTable::HashName(std::string_view name, const NameKey& key) {
  const char* data = name.data();
  const size_t size = name.size();
  uint64_t seed = key.k0;
  uint64_t a = 0;
  uint64_t b = 0;
  if (size > 16) {
    size_t at = 0;
    for (; at + 16 < size; at += 16) {
      seed = Fold(Load64(data + at) ^ key.k1, Load64(data + at + 8) ^ seed);
    }
    a = Load64(data + size - 16);
    b = Load64(data + size - 8);
  } else if (size >= 8) {
    a = Load64(data);
    b = Load64(data + size - 8);
  } else if (size >= 4) {
    a = Load32(data);
    b = Load32(data + size - 4);
  } else if (size > 0) {
    a = static_cast<uint64_t>(static_cast<unsigned char>(data[0])) << 16 |
        static_cast<uint64_t>(static_cast<unsigned char>(data[size / 2])) << 8 |
        static_cast<uint64_t>(static_cast<unsigned char>(data[size - 1]));
  }
  // The size last: the loads of names of different sizes may overlap alike.
  return Fold(kOdd1 ^ size, Fold(a ^ key.k1, b ^ seed) ^ kOdd0);
}

size_t PlayerTable::Probe(std::string_view name, uint64_t hash) const {
  auto tag = static_cast<uint32_t>(hash);
  for (size_t cell = Home(hash);; cell = (cell + 1) & mask_) {
    const Cell& here = cells_[cell];
    if (here.slot == 0) return cell;
    if (here.tag != tag) continue;
    const std::string& held = PlayerName[static_cast<size_t>(here.slot)];
    if (held.size() == name.size() && SameBytes(held.data(), name.data(), name.size())) return cell;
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
void PlayerTable::Link(int32_t slot, std::string_view name) {
  uint64_t hash = Hash(name);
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
  std::string& name = PlayerName[static_cast<size_t>(slot)];
  if (name == new_name) return;
  Unlink(slot);
  name.assign(new_name);
  Link(slot, name);
}

}  // namespace fragbok
