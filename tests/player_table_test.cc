// The player table: names become slots in the order first met, lookups are
// exact and always give the lowest slot holding a name, and a full table
// raises the capacity overflow instead of growing.

#include "stats/player_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/failure.h"

namespace fragbok {
namespace {

TEST(PlayerTable, NamesTakeSlotsInTheOrderFirstMet) {
  struct Case {
    const char* name;
    int32_t slot;
    int32_t count_after;
  };
  // One table, names looked up in this order.
  const Case cases[] = {
      {"Bob", 1, 1},
      {"Al", 2, 2},
      {"Bob", 1, 2},
      {"bob", 3, 3},   // letter case makes another player
      {"Bob ", 4, 4},  // so does a trailing blank
      {"", 5, 5},      // an empty name is a name like any other, never slot 0
      {"", 5, 5},
      {"<DK>Bob", 6, 6},
      {"Al", 2, 6},
      {"B\xc3\xb6rk", 7, 7},
      {"B\xc3\xb6rk", 7, 7},
  };
  PlayerTable table(1000);
  EXPECT_EQ(table.PlayerCount(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.name + "\"");
    EXPECT_EQ(table.FindOrAddPlayer(c.name), c.slot);
    EXPECT_EQ(table.PlayerCount(), c.count_after);
    EXPECT_EQ(table.PlayerName[static_cast<size_t>(c.slot)], c.name);
  }
  EXPECT_EQ(table.PlayerName[0], "");
}

TEST(PlayerTable, NewSlotStartsEmpty) {
  PlayerTable table(1000);
  table.FindOrAddPlayer("Al");
  table.Kills[1] = 5;
  table.Team[1] = 2;
  table.BotFlag[1] = 1;
  int32_t slot = table.FindOrAddPlayer("Cy");
  ASSERT_EQ(slot, 2);
  for (const auto* column :
       {&table.Kills, &table.Deaths, &table.TeamKills, &table.Team, &table.Skill, &table.Suicides,
        &table.RankPlace, &table.BombPlants, &table.BombDefusals, &table.HostageRescues}) {
    EXPECT_EQ((*column)[2], 0);
  }
  EXPECT_EQ(table.BotFlag[2], 0);
  EXPECT_EQ(table.Kills[1], 5);
}

// A rename may give two slots one name; the lower slot is found from then on.
TEST(PlayerTable, RenamesKeepTheLowestSlotFirst) {
  PlayerTable table(1000);
  ASSERT_EQ(table.FindOrAddPlayer("Al"), 1);
  ASSERT_EQ(table.FindOrAddPlayer("Bo"), 2);
  ASSERT_EQ(table.FindOrAddPlayer("Cy"), 3);

  table.Rename(3, "Al");  // Cy takes a name slot 1 holds
  EXPECT_EQ(table.FindOrAddPlayer("Al"), 1);
  EXPECT_EQ(table.PlayerName[3], "Al");
  EXPECT_EQ(table.FindOrAddPlayer("Cy"), 4) << "the old name is free again";

  table.Rename(1, "Zed");  // the lower holder leaves: the higher one is found
  EXPECT_EQ(table.FindOrAddPlayer("Al"), 3);
  EXPECT_EQ(table.FindOrAddPlayer("Zed"), 1);

  table.Rename(2, "Al");  // a lower slot takes the name again
  EXPECT_EQ(table.FindOrAddPlayer("Al"), 2);

  table.Rename(2, "Al");  // a rename to the same name changes nothing
  EXPECT_EQ(table.FindOrAddPlayer("Al"), 2);
  EXPECT_EQ(table.PlayerCount(), 4);
}

// The index by name must answer exactly what a scan of the slots in order
// would, through any mix of lookups and renames.
TEST(PlayerTable, LookupsMatchAnOrderedScan) {
  std::mt19937 random(2004);
  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "A", "a ", ""};
  PlayerTable table(1000);
  std::vector<std::string> scan = {""};  // slot 0, never a player
  for (int step = 0; step < 3000; ++step) {
    const std::string& name = names[random() % names.size()];
    if (random() % 3 == 0 && scan.size() > 1) {
      auto slot = static_cast<int32_t>(1 + random() % (scan.size() - 1));
      table.Rename(slot, name);
      scan[static_cast<size_t>(slot)] = name;
      continue;
    }
    int32_t expected = 0;
    for (size_t k = 1; k < scan.size() && expected == 0; ++k) {
      if (scan[k] == name) expected = static_cast<int32_t>(k);
    }
    if (expected == 0) {
      scan.push_back(name);
      expected = static_cast<int32_t>(scan.size() - 1);
    }
    ASSERT_EQ(table.FindOrAddPlayer(name), expected)
        << "step " << step << " name \"" << name << "\"";
  }
  EXPECT_EQ(table.PlayerCount(), static_cast<int32_t>(scan.size() - 1));
}

TEST(PlayerTable, TheThousandAndFirstNameOverflows) {
  PlayerTable table(1000);
  for (int i = 1; i <= 1000; ++i) {
    ASSERT_EQ(table.FindOrAddPlayer("player" + std::to_string(i)), i);
  }
  EXPECT_EQ(table.PlayerCount(), 1000);
  try {
    table.FindOrAddPlayer("player1001");
    ADD_FAILURE() << "a 1001st player was added";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kCapacityOverflow);
  }
  EXPECT_EQ(table.PlayerCount(), 1000);
  EXPECT_LE(table.PlayerName.size(), 1001u) << "no slot beyond the capacity";
  // Known players are still found in a full table.
  EXPECT_EQ(table.FindOrAddPlayer("player1"), 1);
  EXPECT_EQ(table.FindOrAddPlayer("player1000"), 1000);
  EXPECT_THROW(table.FindOrAddPlayer(""), Failure);
}

TEST(PlayerTable, ARenameFreesNoCapacity) {
  PlayerTable table(1000);
  for (int i = 1; i <= 1000; ++i) table.FindOrAddPlayer("p" + std::to_string(i));
  table.Rename(2, "p1");  // two slots named p1; p2 is no longer anybody's name
  EXPECT_EQ(table.FindOrAddPlayer("p1"), 1);
  EXPECT_THROW(table.FindOrAddPlayer("p2"), Failure);
}

}  // namespace
}  // namespace fragbok
