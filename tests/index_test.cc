// The player table's index by name against the plain rule it stands in for:
// walk the slots 1 to PlayerCount in order and take the first whose name is
// equal, or add the name in a new slot. Random lookups and renames, many of
// them onto names another slot already holds, must give the same slot every
// time, through growth of the index and names leaving it.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/failure.h"
#include "stats/player_table.h"

namespace fragbok {
namespace {

// The ordered scan, kept as simple as it can be.
class ScanTable {
 public:
  explicit ScanTable(int64_t capacity) : capacity_(capacity), names_(1) {}

  // The slot, or 0 when the table is full and the name is new.
  int32_t FindOrAdd(const std::string& name) {
    for (size_t slot = 1; slot < names_.size(); ++slot) {
      if (names_[slot] == name) return static_cast<int32_t>(slot);
    }
    if (static_cast<int64_t>(names_.size()) - 1 >= capacity_) return 0;
    names_.push_back(name);
    return static_cast<int32_t>(names_.size() - 1);
  }
  void Rename(int32_t slot, const std::string& name) { names_[static_cast<size_t>(slot)] = name; }
  int32_t count() const { return static_cast<int32_t>(names_.size() - 1); }
  const std::string& name(int32_t slot) const { return names_[static_cast<size_t>(slot)]; }

 private:
  int64_t capacity_;
  std::vector<std::string> names_;
};

// Names of a pool, some of them near copies of each other.
std::string PoolName(uint32_t n) {
  std::string name;
  switch (n % 5) {
    case 0:
      name = "Bob";
      break;
    case 1:
      name = "bob";
      break;
    case 2:
      name = "[DK]Bob<3";
      break;
    case 3:
      name = "The Longest Clan Tag Of All ";
      break;  // past the short-string size
    default:
      name = "";
      break;
  }
  name += std::to_string(n / 5);
  if (n % 7 == 0) name += ' ';  // a trailing blank is another name
  return name;
}

// The same rule kept by sets instead of a scan, fast enough for more names
// than the index makes room for at the start, so that it has to grow.
class SetTable {
 public:
  explicit SetTable(int64_t capacity) : capacity_(capacity) {}

  // The slot, or 0 when the table is full and the name is new.
  int32_t FindOrAdd(const std::string& name) {
    std::set<int32_t>& slots = slots_[name];
    if (slots.empty()) {
      if (count() >= capacity_) return 0;
      names_.push_back(name);
      slots.insert(static_cast<int32_t>(names_.size() - 1));
    }
    return *slots.begin();
  }
  void Rename(int32_t slot, const std::string& name) {
    std::string& held = names_[static_cast<size_t>(slot)];
    slots_[held].erase(slot);
    held = name;
    slots_[held].insert(slot);
  }
  int32_t count() const { return static_cast<int32_t>(names_.size() - 1); }
  const std::string& name(int32_t slot) const { return names_[static_cast<size_t>(slot)]; }

 private:
  int64_t capacity_;
  std::vector<std::string> names_{""};
  std::map<std::string, std::set<int32_t>> slots_;
};

// Random lookups and renames, done on a table and on `expected` alike; then
// every slot's name, and every name's lowest slot, once more at the end.
template <typename Model>
void CheckThroughRenames(Model& expected, int64_t capacity, uint32_t seed, uint32_t pool,
                         int operations, int rename_percent,
                         const NameKey& key = NameKey::ForThisRun()) {
  std::mt19937 random(seed);
  PlayerTable table(capacity, key);
  auto pick = [&] { return PoolName(static_cast<uint32_t>(random() % pool)); };
  for (int op = 0; op < operations && !::testing::Test::HasFailure(); ++op) {
    SCOPED_TRACE(op);
    if (expected.count() > 0 && static_cast<int>(random() % 100) < rename_percent) {
      auto slot = static_cast<int32_t>(1 + random() % static_cast<uint32_t>(expected.count()));
      // Half the renames take a name some slot already holds.
      std::string name = random() % 2 == 0
                             ? expected.name(static_cast<int32_t>(
                                   1 + random() % static_cast<uint32_t>(expected.count())))
                             : pick();
      table.Rename(slot, name);
      expected.Rename(slot, name);
      ASSERT_EQ(table.PlayerName[static_cast<size_t>(slot)], name);
      continue;
    }
    std::string name = pick();
    int32_t want = expected.FindOrAdd(name);
    if (want == 0) {
      try {
        table.FindOrAddPlayer(name);
        ADD_FAILURE() << "no capacity overflow for a new name in a full table: " << name;
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), kCapacityOverflow);
      }
    } else {
      ASSERT_EQ(table.FindOrAddPlayer(name), want) << '"' << name << '"';
    }
    ASSERT_EQ(table.PlayerCount(), expected.count());
  }
  // Every slot's name, and every name's lowest slot, once more at the end.
  ASSERT_EQ(table.PlayerCount(), expected.count());
  for (int32_t slot = 1; slot <= expected.count(); ++slot) {
    ASSERT_EQ(table.PlayerName[static_cast<size_t>(slot)], expected.name(slot));
    EXPECT_EQ(table.FindOrAddPlayer(expected.name(slot)), expected.FindOrAdd(expected.name(slot)))
        << '"' << expected.name(slot) << '"';
  }
}

TEST(PlayerIndex, GivesTheSlotOfTheOrderedScanThroughRenames) {
  struct Case {
    const char* what;
    uint32_t seed;
    uint32_t pool;  // distinct names drawn from
    int operations;
    int rename_percent;  // share of the operations that are renames
    int64_t capacity;
  };
  const Case cases[] = {
      // Few names, many renames: one name often stands in several slots.
      {"crowded", 1, 6, 4000, 40, 1000},
      {"crowded, renames only after the table fills", 2, 12, 4000, 70, 1000},
      // Many names in a large table, and names leave the index when their
      // last slot is renamed away.
      {"growing", 3, 5000, 60000, 20, 1000000},
      {"growing, rename heavy", 4, 3000, 40000, 60, 1000000},
      // A full table: new names overflow, known ones are still found.
      {"full", 5, 400, 20000, 30, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanTable expected(c.capacity);
    CheckThroughRenames(expected, c.capacity, c.seed, c.pool, c.operations, c.rename_percent);
  }
}

TEST(PlayerIndex, GrowsPastTheRoomMadeAtTheStart) {
  SetTable expected(1000000);
  CheckThroughRenames(expected, 1000000, 11, 400000, 500000, 20);
  ASSERT_GT(expected.count(), 200000);
}

// The index under other keys, one of them as poor as a key can be, and with
// thousands of slots holding one name: the slots found stay those of the
// ordered scan, whatever the key.
TEST(PlayerIndex, GivesTheSlotOfTheOrderedScanUnderAnyKey) {
  struct Case {
    const char* what;
    NameKey key;
    uint32_t pool;
    int operations;
    int rename_percent;
  };
  const Case cases[] = {
      {"zero key", {0, 0}, 3000, 30000, 30},
      {"all ones", {~uint64_t{0}, ~uint64_t{0}}, 3000, 30000, 30},
      {"random key", {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL}, 3000, 30000, 30},
      // Three names for thousands of slots, renamed back and forth among them.
      {"three names, many holders", {0x9e3779b97f4a7c15ULL, 1}, 3, 40000, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTable expected(1000000);
    CheckThroughRenames(expected, 1000000, 21, c.pool, c.operations, c.rename_percent, c.key);
  }
}

// Two runs under two keys give every lookup the same slot, and no slot
// another name.
TEST(PlayerIndex, TwoKeysGiveTheSameSlots) {
  PlayerTable a(100000, NameKey{1, 2});
  PlayerTable b(100000, NameKey{0xdeadbeefcafef00dULL, 0x0123456789abcdefULL});
  std::mt19937 random(5);
  for (int op = 0; op < 50000; ++op) {
    std::string name = PoolName(static_cast<uint32_t>(random() % 4000));
    if (a.PlayerCount() > 0 && random() % 4 == 0) {
      auto slot = static_cast<int32_t>(1 + random() % static_cast<uint32_t>(a.PlayerCount()));
      a.Rename(slot, name);
      b.Rename(slot, name);
      continue;
    }
    ASSERT_EQ(a.FindOrAddPlayer(name), b.FindOrAddPlayer(name)) << '"' << name << '"';
  }
  ASSERT_EQ(a.PlayerCount(), b.PlayerCount());
  EXPECT_EQ(a.PlayerName, b.PlayerName);
}

// A name that tens of thousands of slots hold: each slot renamed away from it
// hands it to the next lowest, and renames onto it are in slot order too.
TEST(PlayerIndex, NameOfManySlotsFallsBackInSlotOrder) {
  constexpr int32_t kSlots = 30000;
  PlayerTable table(kSlots + 10);
  for (int32_t i = 1; i <= kSlots; ++i)
    ASSERT_EQ(table.FindOrAddPlayer("p" + std::to_string(i)), i);
  for (int32_t i = kSlots; i >= 2; --i) table.Rename(i, "Same");
  EXPECT_EQ(table.FindOrAddPlayer("Same"), 2);
  for (int32_t i = 2; i < kSlots; ++i) {
    table.Rename(i, "Away");
    ASSERT_EQ(table.FindOrAddPlayer("Same"), i + 1);
    ASSERT_EQ(table.FindOrAddPlayer("Away"), 2);
  }
  table.Rename(1, "Same");
  EXPECT_EQ(table.FindOrAddPlayer("Same"), 1);
  EXPECT_EQ(table.FindOrAddPlayer("p1"), kSlots + 1);
}

// The case the chains exist for, step by step: a name held by three slots
// falls back to the next lowest each time the lowest is renamed away.
TEST(PlayerIndex, NameHeldBySeveralSlotsFallsBackInSlotOrder) {
  PlayerTable table(1000);
  for (const char* name : {"Al", "Bo", "Cy", "Di"}) table.FindOrAddPlayer(name);
  table.Rename(4, "Bo");  // Bo in 2 and 4
  table.Rename(3, "Bo");  // Bo in 2, 3 and 4
  EXPECT_EQ(table.FindOrAddPlayer("Bo"), 2);
  table.Rename(2, "Ed");
  EXPECT_EQ(table.FindOrAddPlayer("Bo"), 3);
  table.Rename(3, "Fa");
  EXPECT_EQ(table.FindOrAddPlayer("Bo"), 4);
  table.Rename(4, "Gu");
  EXPECT_EQ(table.FindOrAddPlayer("Bo"), 5);  // gone from every slot: a new player
  EXPECT_EQ(table.FindOrAddPlayer("Cy"), 6);
  EXPECT_EQ(table.FindOrAddPlayer("Ed"), 2);
  table.Rename(1, "Ed");  // a lower slot takes the name: it is found from now on
  EXPECT_EQ(table.FindOrAddPlayer("Ed"), 1);
  EXPECT_EQ(table.FindOrAddPlayer("Al"), 7);
}

}  // namespace
}  // namespace fragbok
