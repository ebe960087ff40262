// Players named by join and rename lines: where a name ends, the bot mark,
// the team codes, renames onto names already taken, and lines with no name.

#include "logs/identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "logs/classifier.h"
#include "logs/identity_scan.h"
#include "run/error_log.h"
#include "stats/line_rules.h"
#include "stats/other_events.h"
#include "stats/player_table.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::LogLine;
using testing::MemoryRecords;

constexpr char kLogName[] = "l0523000.log";

// A team field's text starts with the team's name; only the name's bytes
// count, and a text cut short of them names no team.
TEST(TeamNamed, ATeamIsTheNameItsTextStartsWith) {
  struct Row {
    std::string_view text;
    int32_t team;
  };
  const Row kRows[] = {
      {"CT>\" killed", 1}, {"CT", 1},       {"C", 0},         {"", 0},           {"CTERRORIST", 1},
      {"TERRORIST>", 2},   {"TERRORIS", 0}, {"TERRORIST", 2}, {"SPECTATOR>", 5}, {"Spectator>", 0},
      {"SPECTATO", 0},     {"ct>", 0},      {"T", 0},         {"XCT", 0},        {"SPECTATORS", 5},
      {"TERRORISX", 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.text));
    // Read from a copy of its own size, so that no byte after it is read.
    std::vector<char> bytes(row.text.begin(), row.text.end());
    EXPECT_EQ(TeamNamed(std::string_view(bytes.data(), bytes.size())), row.team);
  }
}

// Scanning back for an identity's marks, sixteen bytes at a time: the
// third "<" and the first met, wherever they fall against the blocks, as a
// byte at a time finds them.
TEST(ThirdMarkBack, TheFirstMarkMetOpensTheTeamField) {
  for (size_t length = 0; length <= 70; ++length) {
    for (size_t seed = 0; seed < 8; ++seed) {
      std::string line(length, 'x');
      for (size_t i = 0; i < length; ++i) {
        if ((i * 7 + seed * 5) % (seed + 3) == 0) line[i] = '<';
      }
      for (size_t from : {length, length / 2, length + 3, size_t{0}, size_t{17}}) {
        SCOPED_TRACE(line + " from " + std::to_string(from));
        size_t first = 0, third = 0;
        int seen = 0;
        for (size_t at = std::min(from, length); at >= 1 && seen < 3; --at) {
          if (line[at - 1] != '<') continue;
          if (++seen == 1) first = at;
          if (seen == 3) third = at;
        }
        size_t nearest = 99;
        EXPECT_EQ(ThirdMarkBack(line, from, nearest), third);
        EXPECT_EQ(nearest, first);
        EXPECT_EQ(ThirdMarkBack(line, from), third);
      }
    }
  }
}

// One log file's worth of lines fed through the classifier, as the run does.
class IdentityTest : public ::testing::Test {
 protected:
  void Feed(std::initializer_list<std::string> events) {
    for (const std::string& event : events) FeedLine(LogLine(event));
  }
  void FeedLine(const std::string& line) {
    ++line_number_;
    LineContext context{players_, errors_, objectives_, kLogName, line_number_};
    ASSERT_TRUE(ProcessLine(line, testing::FactsOf(line), context));
  }

  struct Slot {
    std::string name;
    int32_t team;
    int16_t bot;
    testing::CounterRow counters{};  // joins and renames count nothing
  };
  // Every slot in use, in slot order, against names, teams, bot marks and counters.
  void ExpectSlots(const std::vector<Slot>& expected) {
    ASSERT_EQ(players_.PlayerCount(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("slot " + std::to_string(i + 1));
      EXPECT_EQ(players_.PlayerName[i + 1], expected[i].name);
      EXPECT_EQ(players_.Team[i + 1], expected[i].team);
      EXPECT_EQ(players_.BotFlag[i + 1], expected[i].bot);
      EXPECT_EQ(testing::CountersOf(players_, i + 1), expected[i].counters);
    }
  }
  std::string Records() { return errors_.text(); }
  // The corrupted-entry record: the file name fills columns 1 to 14.
  static std::string Corrupted(const std::string& line) {
    return std::string(kLogName) + "   corrupted log entry (" + line + ") ignored\r\n";
  }

  MemoryRecords errors_;
  PlayerTable players_{1000};
  ObjectiveState objectives_;
  int64_t line_number_ = 0;
};

struct JoinCase {
  const char* what;
  std::string event;
  std::string name;
  int32_t team;
  int16_t bot;
};

const JoinCase kJoinCases[] = {
    {"counter-terrorist", "\"Bob<2><STEAM_0:1:1><>\" joined team \"CT\"", "Bob", 1, 0},
    {"terrorist", "\"Bob<2><STEAM_0:1:1><>\" joined team \"TERRORIST\"", "Bob", 2, 0},
    {"spectator", "\"Bob<2><STEAM_0:1:1><>\" joined team \"SPECTATOR\"", "Bob", 5, 0},
    {"an unknown team leaves Team alone", "\"Bob<2><STEAM_0:1:1><>\" joined team \"UNASSIGNED\"",
     "Bob", 0, 0},
    {"team names are case-sensitive", "\"Bob<2><STEAM_0:1:1><>\" joined team \"ct\"", "Bob", 0, 0},
    {"the team is read 16 positions after the \">\"",
     "\"Bob<2><STEAM_0:1:1><>\" joined team  \"CT\"", "Bob", 0, 0},
    {"only the first characters of the team are compared",
     "\"Bob<2><STEAM_0:1:1><>\" joined team \"CTX\"", "Bob", 1, 0},
    {"a team cut short by the line's end", "\"Bob<2><STEAM_0:1:1><>\" joined team \"TERROR", "Bob",
     0, 0},
    {"a line ending before the team", "\"Bob<2><STEAM_0:1:1><>\" joined team", "Bob", 0, 0},
    {"a name holding \"<\"", "\"A<B<2><STEAM_0:1:1><>\" joined team \"CT\"", "A<B", 1, 0},
    {"a name holding \">\" and \"<\"", "\"<<x>><2><STEAM_0:1:1><>\" joined team \"CT\"", "<<x>>", 1,
     0},
    {"a name holding double quotes", "\"Q\"u\"ote<3><STEAM_0:0:9><>\" joined team \"TERRORIST\"",
     "Q\"u\"ote", 2, 0},
    {"an empty name", "\"<4><STEAM_0:0:4><>\" joined team \"CT\"", "", 1, 0},
    {"a bot", "\"Zeus<5><BOT><>\" joined team \"TERRORIST\"", "Zeus", 2, 1},
    {"BOT in the user-number field", "\"Zeus<BOT><STEAM_0:0:5><>\" joined team \"CT\"", "Zeus", 1,
     1},
    {"BOT in the team field is not looked at", "\"Zeus<5><STEAM_0:0:5><BOT>\" joined team \"CT\"",
     "Zeus", 1, 0},
    {"BOT inside a human's name", "\"BOTtle<6><STEAM_0:1:6><>\" joined team \"CT\"", "BOTtle", 1,
     0},
    {"the bot marker is case-sensitive on joins", "\"Zeus<5><bot><>\" joined team \"CT\"", "Zeus",
     1, 0},
    {"trailing blanks belong to the name", "\"Bob <2><STEAM_0:1:1><>\" joined team \"CT\"", "Bob ",
     1, 0},
};

TEST_F(IdentityTest, JoinRegistersNameTeamAndBotMark) {
  for (const JoinCase& c : kJoinCases) {
    SCOPED_TRACE(c.what);
    PlayerTable fresh(1000);
    std::swap(players_, fresh);
    Feed({c.event});
    ExpectSlots({{c.name, c.team, c.bot}});
  }
  EXPECT_EQ(Records(), "");
}

TEST_F(IdentityTest, NamesDifferingOnlyInCaseAreTwoPlayers) {
  Feed({"\"Bob<2><STEAM_0:1:1><>\" joined team \"CT\"",
        "\"bob<3><STEAM_0:1:2><>\" joined team \"TERRORIST\"",
        "\"BOB<4><STEAM_0:1:3><>\" joined team \"SPECTATOR\""});
  ExpectSlots({{"Bob", 1, 0}, {"bob", 2, 0}, {"BOB", 5, 0}});
}

TEST_F(IdentityTest, RepeatedJoinKeepsTheSlotAndOverwritesTheTeam) {
  Feed({"\"Al<2><STEAM_0:1:1><>\" joined team \"CT\"", "\"Zeus<3><BOT><>\" joined team \"CT\"",
        "\"Al<2><STEAM_0:1:1><CT>\" joined team \"TERRORIST\""});
  ExpectSlots({{"Al", 2, 0}, {"Zeus", 1, 1}});
  // A team the table does not know keeps the last one; a bot mark stays set
  // even when a later join shows no marker.
  Feed({"\"Al<2><STEAM_0:1:1><TERRORIST>\" joined team \"UNASSIGNED\"",
        "\"Zeus<3><STEAM_0:0:3><CT>\" joined team \"SPECTATOR\""});
  ExpectSlots({{"Al", 2, 0}, {"Zeus", 5, 1}});
}

TEST_F(IdentityTest, RenameKeepsTheSlotAndItsCounters) {
  Feed({"\"Al<2><STEAM_0:1:1><>\" joined team \"CT\"",
        "\"Cy<3><STEAM_0:1:3><>\" joined team \"TERRORIST\"",
        "\"Al<2><STEAM_0:1:1><CT>\" killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"m4a1\"",
        "\"Al<2><STEAM_0:1:1><CT>\" changed name to \"Alan\""});
  const testing::CounterRow kill = testing::RowOf({{&PlayerTable::Kills, 1}});
  const testing::CounterRow death = testing::RowOf({{&PlayerTable::Deaths, 1}});
  ExpectSlots({{"Alan", 1, 0, kill}, {"Cy", 2, 0, death}});
  // The old name is free again: a player met under it is a new slot.
  Feed({"\"Al<7><STEAM_0:1:7><>\" joined team \"TERRORIST\""});
  ExpectSlots({{"Alan", 1, 0, kill}, {"Cy", 2, 0, death}, {"Al", 2, 0}});
}

struct RenameCase {
  const char* what;
  std::string event;
  std::string new_name;
  int16_t bot;
};

const RenameCase kRenameCases[] = {
    {"plain", "\"Old<2><STEAM_0:1:1><CT>\" changed name to \"New\"", "New", 0},
    {"blanks and marks in the new name",
     "\"Old<2><STEAM_0:1:1><CT>\" changed name to \"<DK> New \"one\"\"", "<DK> New \"one\"", 0},
    {"an empty new name", "\"Old<2><STEAM_0:1:1><CT>\" changed name to \"\"", "", 0},
    // The new name runs to the character before the line's last, whatever it is.
    {"text after the closing quote", "\"Old<2><STEAM_0:1:1><CT>\" changed name to \"New\"!",
     "New\"", 0},
    {"a lower-case bot marker", "\"Old<2><bot><CT>\" changed name to \"New\"", "New", 1},
    {"the upper-case marker of joins is not the rename's",
     "\"Old<2><BOT><CT>\" changed name to \"New\"", "New", 0},
    {"bot in the team field is not looked at", "\"Old<2><S><bot>\" changed name to \"New\"", "New",
     0},
    {"bot inside the old name", "\"robot<2><STEAM_0:1:1><CT>\" changed name to \"New\"", "New", 0},
    {"the old name holds \"<\"", "\"O<ld<2><STEAM_0:1:1><CT>\" changed name to \"New\"", "New", 0},
};

// A rename as the first line that names the player registers the old name,
// then renames the slot.
TEST_F(IdentityTest, RenameBeforeAnyOtherLine) {
  for (const RenameCase& c : kRenameCases) {
    SCOPED_TRACE(c.what);
    PlayerTable fresh(1000);
    std::swap(players_, fresh);
    Feed({c.event});
    ExpectSlots({{c.new_name, 0, c.bot}});
  }
  EXPECT_EQ(Records(), "");
}

TEST_F(IdentityTest, RenameOntoANameAnotherSlotHolds) {
  Feed({"\"A<2><STEAM_0:1:1><>\" joined team \"CT\"",
        "\"B<3><STEAM_0:1:2><>\" joined team \"TERRORIST\"",
        "\"B<3><STEAM_0:1:2><TERRORIST>\" changed name to \"A\""});
  ExpectSlots({{"A", 1, 0}, {"A", 2, 0}});
  // Lookups return the lower slot: the renamed player's kill lands on slot 1.
  Feed({"\"A<3><STEAM_0:1:2><TERRORIST>\" killed \"C<4><STEAM_0:1:4><>\" with \"ak47\""});
  const testing::CounterRow kill = testing::RowOf({{&PlayerTable::Kills, 1}});
  ExpectSlots(
      {{"A", 1, 0, kill}, {"A", 2, 0}, {"C", 0, 0, testing::RowOf({{&PlayerTable::Deaths, 1}})}});
  // Once slot 1 moves on to another name, "A" is found in slot 2.
  Feed({"\"A<2><STEAM_0:1:1><CT>\" changed name to \"Ace\"",
        "\"A<3><STEAM_0:1:2><TERRORIST>\" killed \"C<4><STEAM_0:1:4><>\" with \"ak47\""});
  ExpectSlots({{"Ace", 1, 0, kill},
               {"A", 2, 0, kill},
               {"C", 0, 0, testing::RowOf({{&PlayerTable::Deaths, 2}})}});
}

TEST_F(IdentityTest, RenameOfTheLowerSlotOntoAHigherSlotsName) {
  Feed({"\"A<2><STEAM_0:1:1><>\" joined team \"CT\"",
        "\"B<3><STEAM_0:1:2><>\" joined team \"TERRORIST\"",
        "\"A<2><STEAM_0:1:1><CT>\" changed name to \"B\"",
        "\"B<3><STEAM_0:1:2><TERRORIST>\" joined team \"SPECTATOR\""});
  // The join under "B" reaches slot 1, the lower one.
  ExpectSlots({{"B", 5, 0}, {"B", 2, 0}});
}

TEST_F(IdentityTest, RenameToTheSameNameChangesNothing) {
  Feed({"\"Al<2><STEAM_0:1:1><>\" joined team \"CT\"",
        "\"Al<2><STEAM_0:1:1><CT>\" changed name to \"Al\"",
        "\"Cy<3><STEAM_0:1:3><CT>\" changed name to \"Cy\""});
  ExpectSlots({{"Al", 1, 0}, {"Cy", 0, 0}});
}

// The kill's victim is named after the keyword: the join handler takes the
// line, finds the killer's identity and counts no kill.
TEST_F(IdentityTest, KillOfAPlayerNamedLikeAJoinRegistersOnlyTheKiller) {
  Feed({"\"K<1><STEAM_0:1:1><CT>\" killed \"joined<2><STEAM_0:1:2><TERRORIST>\" with \"ak47\""});
  ExpectSlots({{"K", 0, 0}});
  EXPECT_EQ(players_.TeamKills[1] + players_.Kills[1] + players_.Deaths[1], 0);
  EXPECT_EQ(Records(), "");
}

// Lines that name nobody register nobody and leave a corrupted-entry record.
TEST_F(IdentityTest, LinesWithNoUsableNameAreRecorded) {
  const std::vector<std::string> lines = {
      // No "<" at all: server text that happens to hold the keyword.
      LogLine("Server say \"Bob joined the clan\""),
      // Only one field in front of the keyword.
      LogLine("\"Bob<2>\" joined team \"CT\""),
      // The third "<" counted back stands at 26, before the name's start.
      LogLine("<A<1><S> joined team \"CT\""),
      // Renames: too few fields, and lines ending before the new name's quote.
      LogLine("\"Bob<2>\" changed name to \"Al\""),
      LogLine("\"Bob<2><STEAM_0:1:1><CT>\" changed name to \""),
      LogLine("\"Bob<2><STEAM_0:1:1><CT>\" changed name to"),
      LogLine("\"Bob<2><STEAM_0:1:1><CT>\" changed name to \"Al"),
  };
  for (const std::string& line : lines) FeedLine(line);
  // The last line is no corrupted entry: its new name runs to the line's
  // last character, which is dropped.
  ExpectSlots({{"A", 0, 0}});
  std::string expected;
  for (size_t i = 0; i + 1 < lines.size(); ++i) expected += Corrupted(lines[i]);
  EXPECT_EQ(Records(), expected);
}

// The empty name starts right at 27: the smallest usable identity.
TEST_F(IdentityTest, ThirdMarkAtTheNameStartIsAnEmptyName) {
  Feed({"\"<1><S><>\" joined team \"CT\"", "\"<1><S><CT>\" changed name to \"Named\""});
  ExpectSlots({{"Named", 1, 0}});
  EXPECT_EQ(Records(), "");
}

TEST_F(IdentityTest, CorruptedRecordByteForByte) {
  FeedLine(LogLine("\"Bob<2>\" joined team \"CT\""));
  EXPECT_EQ(Records(),
            "l0523000.log   corrupted log entry (L 05/23/2004 - 12:00:00: \"Bob<2>\" joined team "
            "\"CT\") ignored\r\n");
}

// Names and fields of many lengths, so that the identity's marks fall at
// every place within the line.
TEST_F(IdentityTest, NamesOfEveryLengthAreCutAtTheThirdMarkBack) {
  std::vector<Slot> expected;
  for (size_t before = 0; before <= 40; ++before) {
    for (size_t after : {0, 1, 15, 16, 17, 33}) {
      std::string name = std::string(before, 'a') + "<" + std::string(after, 'b');
      std::string id(after + 1, '7');
      bool bot = after % 2 == 1;
      Feed({"\"" + name + "<" + id + "><" + (bot ? "BOT" : "STEAM_0:1:2") +
            "><>\" joined team \"CT\""});
      expected.push_back({name, 1, static_cast<int16_t>(bot)});
    }
  }
  ExpectSlots(expected);
  // The same names renamed, each to its mirror image.
  for (Slot& slot : expected) {
    std::string renamed(slot.name.rbegin(), slot.name.rend());
    Feed({"\"" + slot.name + "<1><STEAM_0:1:2><CT>\" changed name to \"" + renamed + "\""});
    slot.name = renamed;
  }
  ExpectSlots(expected);
  EXPECT_EQ(Records(), "");
}

struct BotCase {
  const char* what;
  std::string line;  // positions count from 1; the first field opens at 1
  std::string_view marker;
  bool bot;
};

// The bot test on its own, from the "<" that opens the first field.
const BotCase kBotCases[] = {
    {"marker in the first field", "<BOT><x><y>", "BOT", true},
    {"marker in the second field", "<1><BOT><y>", "BOT", true},
    {"marker in the third field", "<1><x><BOT>", "BOT", false},
    {"marker across a field's end", "<1BO><T><y>", "BOT", false},
    {"line ends inside the marker", "<1><BO", "BOT", false},
    {"line ends before the third field", "<1><x", "BOT", false},
    {"lower-case marker", "<1><bot><y>", "bot", true},
};

TEST(BotTest, LooksOnlyInTheFirstTwoFields) {
  for (const BotCase& c : kBotCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BotTest(c.line, 1, c.marker), c.bot);
  }
}

}  // namespace
}  // namespace fragbok
