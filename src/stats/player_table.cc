#include "stats/player_table.h"

#include <cstring>

#include "logs/keyword_scan.h"
#include "run/failure.h"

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

uint64_t Mix(uint64_t value) {
  value ^= value >> 32;
  value *= 0xd6e8feb86659fd93ULL;
  value ^= value >> 32;
  return value;
}

}  // namespace

PlayerTable::PlayerTable(int64_t capacity) : capacity_(capacity) {
  int64_t room = capacity < kRoomAtStart ? capacity : kRoomAtStart;
  cells_.assign(CellsFor(room), Cell{0, 0});
  mask_ = cells_.size() - 1;
  auto slots = static_cast<size_t>(room > 0 ? room + 1 : 1);
  PlayerName.reserve(slots);
  for (auto* column : {&Kills, &Deaths, &TeamKills, &Team, &Skill, &Suicides, &RankPlace,
                       &BombPlants, &BombDefusals, &HostageRescues, &same_name_}) {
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
  same_name_.push_back(0);
}

// Player names are short: eight bytes at a time, each word mixed in; the last
// word is the name's last eight bytes (or all of a shorter name), read with
// fixed-size loads only.
uint64_t PlayerTable::HashName(std::string_view name) {
  const char* data = name.data();
  const size_t size = name.size();
  auto load = [](const char* at, auto word) {
    std::memcpy(&word, at, sizeof word);
    return static_cast<uint64_t>(word);
  };
  uint64_t hash = 0x9e3779b97f4a7c15ULL ^ size;
  if (size >= 8) {
    for (size_t at = 0; at + 8 < size; at += 8) hash = Mix(hash ^ load(data + at, uint64_t{}));
    hash ^= load(data + size - 8, uint64_t{});
  } else if (size >= 4) {
    hash ^= load(data, uint32_t{}) | load(data + size - 4, uint32_t{}) << 32;
  } else if (size > 0) {
    hash ^= static_cast<uint64_t>(static_cast<unsigned char>(data[0])) |
            static_cast<uint64_t>(static_cast<unsigned char>(data[size / 2])) << 8 |
            static_cast<uint64_t>(static_cast<unsigned char>(data[size - 1])) << 16;
  }
  return Mix(Mix(hash));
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
  return FindOrAddPlayer(name, HashName(name));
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
    uint64_t hash = HashName(PlayerName[static_cast<size_t>(cell.slot)]);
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
    uint64_t hash = HashName(PlayerName[static_cast<size_t>(cells_[cell].slot)]);
    size_t home = Home(hash);
    // The cell may move to the gap when its home lies cyclically outside (gap, cell].
    bool stays = gap < cell ? (home > gap && home <= cell) : (home > gap || home <= cell);
    if (stays) continue;
    cells_[gap] = cells_[cell];
    cells_[cell] = Cell{0, 0};
    gap = cell;
  }
}

// Takes `slot` out of the chain of its present name.
void PlayerTable::Unlink(int32_t slot) {
  const std::string& name = PlayerName[static_cast<size_t>(slot)];
  size_t cell = Probe(name, HashName(name));
  int32_t next = same_name_[static_cast<size_t>(slot)];
  same_name_[static_cast<size_t>(slot)] = 0;
  if (cells_[cell].slot == slot) {
    if (next == 0) {
      EraseCell(cell);
    } else {
      cells_[cell].slot = next;
    }
    return;
  }
  int32_t before = cells_[cell].slot;
  while (same_name_[static_cast<size_t>(before)] != slot)
    before = same_name_[static_cast<size_t>(before)];
  same_name_[static_cast<size_t>(before)] = next;
}

// Puts `slot`, whose name is now `name`, into that name's chain in slot order.
void PlayerTable::Link(int32_t slot, std::string_view name) {
  uint64_t hash = HashName(name);
  size_t cell = Probe(name, hash);
  int32_t head = cells_[cell].slot;
  if (head == 0) {
    cells_[cell] = Cell{static_cast<uint32_t>(hash), slot};
    if (++occupied_ * 2 > cells_.size()) Grow();
    return;
  }
  if (slot < head) {
    same_name_[static_cast<size_t>(slot)] = head;
    cells_[cell].slot = slot;
    return;
  }
  int32_t before = head;
  while (same_name_[static_cast<size_t>(before)] != 0 &&
         same_name_[static_cast<size_t>(before)] < slot) {
    before = same_name_[static_cast<size_t>(before)];
  }
  same_name_[static_cast<size_t>(slot)] = same_name_[static_cast<size_t>(before)];
  same_name_[static_cast<size_t>(before)] = slot;
}

void PlayerTable::Rename(int32_t slot, std::string_view new_name) {
  std::string& name = PlayerName[static_cast<size_t>(slot)];
  if (name == new_name) return;
  Unlink(slot);
  name.assign(new_name);
  Link(slot, name);
}

}  // namespace fragbok
