// Lines that hold no kill: bomb plants and bombings, defusals, hostage
// rescues and suicides counted; lines without statistics dropped; the rest
// recorded as unknown entries.

#include "stats/other_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/classifier.h"
#include "run/error_log.h"
#include "stats/line_rules.h"
#include "stats/player_table.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::LogLine;
using testing::MemoryRecords;

constexpr char kLogName[] = "l0311002.log";

const std::string kAl = "\"Al<2><STEAM_0:1:1><TERRORIST>\"";
const std::string kBo = "\"Bo<3><STEAM_0:1:2><TERRORIST>\"";
const std::string kCy = "\"Cy<4><STEAM_0:1:3><CT>\"";

std::string Plant(const std::string& who) { return who + " triggered \"Planted_The_Bomb\""; }
std::string Defuse(const std::string& who) { return who + " triggered \"Defused_The_Bomb\""; }
std::string Rescue(const std::string& who) { return who + " triggered \"Rescued_A_Hostage\""; }
std::string Suicide(const std::string& who) {
  return who + " committed suicide with \"worldspawn\" (world)";
}
const std::string kBombed = "Team \"TERRORIST\" triggered \"Target_Bombed\" (CT \"2\") (T \"4\")";

// Lines fed through the classifier, as the run does; the objective state is
// shared by all of them, as it is over a whole run.
class OtherEventsTest : public ::testing::Test {
 protected:
  void Feed(std::initializer_list<std::string> events) {
    for (const std::string& event : events) {
      ++line_number_;
      std::string line = LogLine(event);
      LineContext context{players_, errors_, objectives_, kLogName, line_number_};
      ASSERT_TRUE(ProcessLine(line, testing::FactsOf(line), context));
    }
  }

  struct Row {
    std::string name;
    int32_t kills, deaths, suicides, plants, defusals, rescues;
  };
  void ExpectRows(const std::vector<Row>& expected) {
    ASSERT_EQ(players_.PlayerCount(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("slot " + std::to_string(i + 1));
      size_t slot = i + 1;
      EXPECT_EQ(players_.PlayerName[slot], expected[i].name);
      EXPECT_EQ(testing::CountersOf(players_, slot),
                testing::RowOf({{&PlayerTable::Kills, expected[i].kills},
                                {&PlayerTable::Deaths, expected[i].deaths},
                                {&PlayerTable::Suicides, expected[i].suicides},
                                {&PlayerTable::BombPlants, expected[i].plants},
                                {&PlayerTable::BombDefusals, expected[i].defusals},
                                {&PlayerTable::HostageRescues, expected[i].rescues}}));
    }
  }
  std::string Records() { return errors_.text(); }
  static std::string Unknown(int line_number, const std::string& event) {
    return std::string(kLogName) + " - Unknown Entry At Line  " + std::to_string(line_number) +
           "\r\n***" + LogLine(event) + "***\r\n";
  }

  MemoryRecords errors_;
  PlayerTable players_{1000};
  ObjectiveState objectives_;
  int64_t line_number_ = 0;
};

TEST_F(OtherEventsTest, OnlyTheLastPlanterIsCreditedWithTheBombing) {
  Feed({Plant(kAl), Plant(kBo), kBombed});
  ExpectRows({{"Al", 0, 0, 0, 0, 0, 0}, {"Bo", 0, 0, 0, 1, 0, 0}});
  EXPECT_EQ(objectives_.LastPlanter, 2);
  EXPECT_EQ(Records(), "");
}

TEST_F(OtherEventsTest, APlantOutlastsADefusalUntilTheNextBombing) {
  Feed({Plant(kAl), Defuse(kCy)});
  ExpectRows({{"Al", 0, 0, 0, 0, 0, 0}, {"Cy", 0, 0, 0, 0, 1, 0}});
  Feed({"Team \"CT\" triggered \"Bomb_Defused\" (CT \"1\") (T \"0\")",
        "World triggered \"Round_End\"", kCy + " joined team \"CT\"",
        kBo + " joined team \"TERRORIST\"", kCy + " killed " + kBo + " with \"m4a1\"",
        kCy + " say \"nice\"", "World triggered \"Round_Start\"",
        kAl + " triggered \"Got_The_Bomb\"", kAl + " triggered \"Dropped_The_Bomb\"", kBombed});
  ExpectRows({{"Al", 0, 0, 0, 1, 0, 0}, {"Cy", 1, 0, 0, 0, 1, 0}, {"Bo", 0, 1, 0, 0, 0, 0}});
  // The planter stays remembered after the bombing: a second one credits Al again.
  Feed({kBombed});
  EXPECT_EQ(players_.BombPlants[1], 2);
  EXPECT_EQ(Records(), "");
}

TEST_F(OtherEventsTest, ABombingBeforeAnyPlantCreditsNoPlayer) {
  Feed({kBombed});
  EXPECT_EQ(players_.PlayerCount(), 0);
  EXPECT_EQ(players_.BombPlants[0], 1);
  Feed({Plant(kAl), kBombed});
  ExpectRows({{"Al", 0, 0, 0, 1, 0, 0}});
  EXPECT_EQ(players_.BombPlants[0], 1);
  EXPECT_EQ(Records(), "");
}

// The bombing line's own text names nobody that counts.
TEST_F(OtherEventsTest, ABombingLineNamingAPlayerStillCreditsThePlanter) {
  Feed({Plant(kBo), kCy + " triggered \"Target_Bombed\""});
  ExpectRows({{"Bo", 0, 0, 0, 1, 0, 0}});
}

TEST_F(OtherEventsTest, ObjectivesAndSuicidesAddNewPlayers) {
  Feed({Rescue(kCy), Defuse(kBo), Plant(kAl), Suicide("\"Di<5><STEAM_0:1:5><CT>\""), Rescue(kCy),
        Suicide(kCy)});
  ExpectRows({{"Cy", 0, 1, 1, 0, 0, 2},
              {"Bo", 0, 0, 0, 0, 1, 0},
              {"Al", 0, 0, 0, 0, 0, 0},
              {"Di", 0, 1, 1, 0, 0, 0}});
  EXPECT_EQ(Records(), "");
}

// Where a test finds its text inside a player's name, the earlier test decides.
TEST_F(OtherEventsTest, KeywordsInsideNames) {
  const std::string mapper = "\"mapper<6><STEAM_0:1:6><TERRORIST>\"";
  const std::string scorer = "\"scored<7><STEAM_0:1:7><CT>\"";
  const std::string kicker = "\"kicked<8><STEAM_0:1:8><CT>\"";
  const std::string trigger = "\"triggered<9><STEAM_0:1:9><TERRORIST>\"";
  // "map": the suicide is dropped, the plant still counts ("triggered" texts decide first).
  Feed({Suicide(mapper), Plant(mapper), kBombed});
  // "scored" and "kicked": the suicide comes first and counts.
  Feed({Suicide(scorer), Suicide(kicker)});
  // "triggered": every objective and suicide of the player is dropped, the
  // player's kills count, and the bomb stays credited to the last planter.
  Feed({trigger + " joined team \"TERRORIST\"", kCy + " joined team \"CT\""});
  Feed({Plant(trigger), Defuse(trigger), Rescue(trigger), Suicide(trigger), kBombed,
        trigger + " killed " + kCy + " with \"ak47\""});
  ExpectRows({{"mapper", 0, 0, 0, 2, 0, 0},
              {"scored", 0, 1, 1, 0, 0, 0},
              {"kicked", 0, 1, 1, 0, 0, 0},
              {"triggered", 1, 0, 0, 0, 0, 0},
              {"Cy", 0, 1, 0, 0, 0, 0}});
  EXPECT_EQ(Records(), "");
}

// Lines with none of the counted events: dropped without a record.
TEST_F(OtherEventsTest, LinesWithoutStatisticsAreDropped) {
  Feed({"Team \"CT\" triggered \"CTs_Win\" (CT \"1\") (T \"0\")",
        kAl + " triggered \"Touched_A_Hostage\"", kAl + " triggered \"Spawned_With_The_Bomb\"",
        "Started map \"de_dust2\" (CRC \"1234\")", "Loading map \"cs_office\"",
        "Team \"CT\" scored \"7\" with \"5\" players",
        "Kick: \"Al<2><STEAM_0:1:1><>\" was kicked by \"Console\" (message \"\")",
        "\"Essay<5><STEAM_0:1:5><CT>\" threw a flashbang",
        // "say" followed by two characters, and "say" at 26 in a short line.
        "\"Es<5><STEAM_0:1:5><CT>\" wrote essay!!", "say"});
  EXPECT_EQ(players_.PlayerCount(), 0);
  EXPECT_EQ(Records(), "");
}

TEST_F(OtherEventsTest, LinesNoTestTakesAreUnknownEntries) {
  const std::vector<std::string> events = {
      "\"Es<5><STEAM_0:1:5><CT>\" threw a flashbang",
      // "say" with only one character after it is not looked for.
      "\"Es<5><STEAM_0:1:5><CT>\" wrote essay",
      // Keywords in other letter cases.
      kAl + " Triggered \"Planted_The_Bomb\"",
      "Started Map \"de_dust2\"",
      kAl + " Committed Suicide with \"worldspawn\"",
      "",
  };
  for (const std::string& event : events) Feed({event});
  EXPECT_EQ(players_.PlayerCount(), 0);
  std::string expected;
  for (size_t i = 0; i < events.size(); ++i)
    expected += Unknown(static_cast<int>(i + 1), events[i]);
  EXPECT_EQ(Records(), expected);
}

// An objective or suicide line whose identity holds no usable name is
// recorded as unknown, registers nobody and leaves the planter as it was.
TEST_F(OtherEventsTest, ObjectivesWithNoUsableNameAreUnknownEntries) {
  Feed({Plant(kAl)});
  const std::vector<std::string> events = {
      Plant("\"Bo<3>\""),                          // one field only
      Defuse("<Bo<3><S>"),                         // the third "<" stands at 26
      Rescue("Bo"),                                // no "<" at all
      "Bo committed suicide with \"worldspawn\"",  // no "<" at all
  };
  for (const std::string& event : events) Feed({event});
  Feed({kBombed});
  ExpectRows({{"Al", 0, 0, 0, 1, 0, 0}});
  std::string expected;
  for (size_t i = 0; i < events.size(); ++i)
    expected += Unknown(static_cast<int>(i + 2), events[i]);
  EXPECT_EQ(Records(), expected);
}

// The third "<" at 27 is an empty name, a player like any other.
TEST_F(OtherEventsTest, AnEmptyNameIsCounted) {
  Feed({Rescue("\"<2><STEAM_0:1:1><CT>\""), Suicide("\"<2><STEAM_0:1:1><CT>\"")});
  ExpectRows({{"", 0, 1, 1, 0, 0, 1}});
  EXPECT_EQ(Records(), "");
}

// "say" is looked for up to n - 4: it needs two characters after it, except
// at position 26, which is always tried.
TEST_F(OtherEventsTest, SayNeedsTwoCharactersAfterIt) {
  std::string expected;
  for (size_t before = 0; before <= 70; ++before) {
    for (size_t after = 0; after <= 4; ++after) {
      std::string event = std::string(before, 'x') + "say" + std::string(after, 'x');
      Feed({event});
      if (before > 0 && after < 2) expected += Unknown(static_cast<int>(line_number_), event);
    }
  }
  EXPECT_EQ(Records(), expected);
}

// Names of every length, holding "<" or not, so that the keywords and the
// identity's marks fall at every place within the line.
TEST_F(OtherEventsTest, ObjectivesFoundWhereverTheyStand) {
  int32_t slot = 0;
  for (size_t length = 0; length <= 70; ++length) {
    for (const std::string& name : {std::string(length, 'n'), std::string(length, 'n') + "<n"}) {
      SCOPED_TRACE(name);
      std::string who = "\"" + name + "<1><STEAM_0:0:1><CT>\"";
      Feed(
          {Rescue(who), Suicide(who), Defuse(who + std::string(length, ' ')), Plant(who), kBombed});
      ++slot;
      ASSERT_EQ(players_.PlayerCount(), slot);
      EXPECT_EQ(players_.PlayerName[static_cast<size_t>(slot)], name);
      EXPECT_EQ(testing::CountersOf(players_, static_cast<size_t>(slot)),
                testing::RowOf({{&PlayerTable::HostageRescues, 1},
                                {&PlayerTable::Suicides, 1},
                                {&PlayerTable::Deaths, 1},
                                {&PlayerTable::BombDefusals, 1},
                                {&PlayerTable::BombPlants, 1}}));
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(Records(), "");
}

// Later servers announce a bombing under another name; it credits the last
// planter as the classic one does, wherever it fits in the line.
TEST_F(OtherEventsTest, ALaterServersBombingNoticeCreditsTheLastPlanter) {
  const std::string notice = "triggered \"SFUI_Notice_Target_Bombed\"";
  Feed({Plant(kAl), "Team \"TERRORIST\" " + notice + " (CT \"3\") (T \"5\")"});
  ExpectRows({{"Al", 0, 0, 0, 1, 0, 0}});
  // The text ends the line: it starts at its last start position.
  Feed({"Team \"TERRORIST\" " + notice});
  EXPECT_EQ(players_.BombPlants[1], 2);
  // One byte short of the closing quote it is a plain "triggered", dropped.
  Feed({"Team \"TERRORIST\" " + notice.substr(0, notice.size() - 1)});
  EXPECT_EQ(players_.BombPlants[1], 2);
  // A plant or defusal later in the line does not come first.
  Feed({"Team \"TERRORIST\" " + notice + " " + Defuse(kCy)});
  ExpectRows({{"Al", 0, 0, 0, 3, 0, 0}});
  EXPECT_EQ(Records(), "");
}

// Later servers write a team change with only two identity fields. It sets
// the team and bot mark as a join does; what falls short of its form stays
// an unknown entry.
TEST_F(OtherEventsTest, ALaterServersTeamSwitch) {
  struct Case {
    const char* what;
    std::string event;
    bool unknown;
    std::string name;
    int32_t team;
    int16_t bot;
  };
  const Case cases[] = {
      {"two fields, to CT", "\"Anna<12><[U:1:345]>\" switched from team <Unassigned> to <CT>",
       false, "Anna", 1, 0},
      {"to TERRORIST", "\"Anna<12><[U:1:345]>\" switched from team <CT> to <TERRORIST>", false,
       "Anna", 2, 0},
      {"to Spectator", "\"Anna<12><[U:1:345]>\" switched from team <CT> to <Spectator>", false,
       "Anna", 5, 0},
      {"to SPECTATOR", "\"Anna<12><[U:1:345]>\" switched from team <CT> to <SPECTATOR>", false,
       "Anna", 5, 0},
      {"to Unassigned: registered, team left",
       "\"Anna<12><[U:1:345]>\" switched from team <CT> to <Unassigned>", false, "Anna", 0, 0},
      {"CTX is read by its first two letters",
       "\"Anna<12><[U:1:345]>\" switched from team <> to <CTX>", false, "Anna", 1, 0},
      {"a bot", "\"Rex<4><BOT>\" switched from team <Unassigned> to <TERRORIST>", false, "Rex", 2,
       1},
      {"BOT in the name is no bot", "\"BOTty<4><[U:1:9]>\" switched from team <> to <CT>", false,
       "BOTty", 1, 0},
      {"three fields: the first field counts as the name's",
       "\"Anna<12><[U:1:345]><CT>\" switched from team <CT> to <TERRORIST>", false, "Anna<12>", 2,
       0},
      {"a name holding the text itself",
       "\"x switched from team <y<12><[U:1:3]>\" switched from team <CT> to <TERRORIST>", true, "",
       0, 0},
      {"no \"> to <\"", "\"Anna<12><[U:1:345]>\" switched from team <CT> to CT", true, "", 0, 0},
      {"\"> to <\" before the old team", "\"Anna<12><[U:1:345]>\"> to < switched from team <CT>",
       true, "", 0, 0},
      {"an empty name", "\"<12><[U:1:345]>\" switched from team <Unassigned> to <CT>", true, "", 0,
       0},
      {"one field", "\"Anna<12>\" switched from team <Unassigned> to <CT>", true, "", 0, 0},
      {"Switched with a capital", "\"Anna<12><[U:1:345]>\" Switched from team <CT> to <TERRORIST>",
       true, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    players_ = PlayerTable(1000);
    errors_ = MemoryRecords();
    line_number_ = 0;
    Feed({c.event});
    if (c.unknown) {
      EXPECT_EQ(players_.PlayerCount(), 0);
      EXPECT_EQ(Records(), Unknown(1, c.event));
      continue;
    }
    EXPECT_EQ(Records(), "");
    ASSERT_EQ(players_.PlayerCount(), 1);
    EXPECT_EQ(players_.PlayerName[1], c.name);
    EXPECT_EQ(players_.Team[1], c.team);
    EXPECT_EQ(players_.BotFlag[1], c.bot);
  }
}

// A switch to an unknown team keeps the team a join gave; a later kill then
// reads the team from the table.
TEST_F(OtherEventsTest, ATeamSwitchDecidesLaterKills) {
  Feed({"\"Anna<12><[U:1:345]>\" switched from team <Unassigned> to <CT>",
        "\"Ben<13><[U:1:346]>\" switched from team <Unassigned> to <CT>",
        "\"Anna<12><[U:1:345]>\" switched from team <CT> to <Unassigned>",
        "\"Anna<12><[U:1:345]><TERRORIST>\" [1 2 3] killed \"Ben<13><[U:1:346]><TERRORIST>\" [4 5 "
        "6] with \"ak47\""});
  EXPECT_EQ(players_.Team[1], 1);
  EXPECT_EQ(players_.TeamKills[1], 1);
  EXPECT_EQ(players_.Kills[1], 0);
  EXPECT_EQ(Records(), "");
}

TEST_F(OtherEventsTest, UnknownEntryRecordByteForByte) {
  line_number_ = 56;
  Feed({"\"Al<2><STEAM_0:1:1><CT>\" picked up a knife"});
  EXPECT_EQ(Records(),
            "l0311002.log - Unknown Entry At Line  57\r\n"
            "***L 05/23/2004 - 12:00:00: \"Al<2><STEAM_0:1:1><CT>\" picked up a knife***\r\n");
}

TEST_F(OtherEventsTest, AnUnknownLineIsQuotedWholeWithEveryByte) {
  std::string event = "x" + std::string(300, 'y') + std::string("\0\x1a\xff", 3) + "z";
  Feed({event});
  EXPECT_EQ(Records(), Unknown(1, "x" + std::string(300, 'y') + "\\x00\\x1A\xffz"));
}

}  // namespace
}  // namespace fragbok
