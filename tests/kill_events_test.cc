// Kill lines: finding "killed" behind two double quotes, cutting killer and
// victim names by counting "<" backwards, kills against team kills by the
// table's teams, and the corrupted-entry record.

#include "stats/kill_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/error_log.h"
#include "stats/player_table.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::LogLine;
using testing::MemoryRecords;

constexpr char kLogName[] = "l1231042.log";

// The kill rule as the run applies it: the line's facts read, then counted;
// false when the line holds no kill and goes on to the other events.
bool ReadAndApplyKill(std::string_view line, std::string_view log_name, PlayerTable& players,
                      RecordSink& records) {
  size_t killed_at = FindKill(line);
  if (killed_at == 0) return false;
  KillFacts facts;
  ReadKill(line, killed_at, facts);
  ApplyKill(line, facts, log_name, players, records);
  return true;
}

struct Known {
  std::string name;
  int32_t team;
};

struct Counts {
  std::string name;
  int32_t team, kills, deaths, team_kills;
};

struct KillCase {
  const char* what;
  std::vector<Known> known;  // players in the table before the line, in slot order
  std::string event;
  bool consumed;  // false: no kill, the line goes on to the other events
  bool corrupted;
  std::vector<Counts> after;  // every slot in use after the line
};

const KillCase kKillCases[] = {
    {"different teams: a kill",
     {{"Al", 1}, {"Cy", 2}},
     "\"Al<2><STEAM_0:1:1><CT>\" killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"m4a1\"",
     true,
     false,
     {{"Al", 1, 1, 0, 0}, {"Cy", 2, 0, 1, 0}}},
    {"the same team: a team kill",
     {{"Al", 2}, {"Cy", 2}},
     "\"Al<2><STEAM_0:1:1><TERRORIST>\" killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"ak47\"",
     true,
     false,
     {{"Al", 2, 0, 0, 1}, {"Cy", 2, 0, 1, 0}}},
    {"teams come from the table, not from the line's fields",
     {{"Al", 1}, {"Cy", 1}},
     "\"Al<2><STEAM_0:1:1><TERRORIST>\" killed \"Cy<3><STEAM_0:1:3><CT>\" with \"ak47\"",
     true,
     false,
     {{"Al", 1, 0, 0, 1}, {"Cy", 1, 0, 1, 0}}},
    {"two players never seen joining: the line's teams decide, the column stays 0",
     {},
     "\"Al<2><STEAM_0:1:1><CT>\" killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"m4a1\"",
     true,
     false,
     {{"Al", 0, 1, 0, 0}, {"Cy", 0, 0, 1, 0}}},
    {"a new victim has team 0",
     {{"Al", 1}},
     "\"Al<2><STEAM_0:1:1><CT>\" killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"m4a1\"",
     true,
     false,
     {{"Al", 1, 1, 0, 0}, {"Cy", 0, 0, 1, 0}}},
    {"both new: the killer takes the lower slot",
     {{"Zed", 5}},
     "\"Vic<4><BOT><CT>\" killed \"Al<2><STEAM_0:1:1><CT>\" with \"usp\"",
     true,
     false,
     {{"Zed", 5, 0, 0, 0}, {"Vic", 0, 0, 0, 1}, {"Al", 0, 0, 1, 0}}},
    {"killer and victim the same player",
     {{"Al", 1}},
     "\"Al<2><STEAM_0:1:1><CT>\" killed \"Al<2><STEAM_0:1:1><CT>\" with \"hegrenade\"",
     true,
     false,
     {{"Al", 1, 0, 1, 1}}},
    {"killed inside the killer's name, after only the opening quote",
     {},
     "\"I killed you<2><STEAM_0:1:1><CT>\" killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"awp\"",
     true,
     false,
     {{"I killed you", 0, 1, 0, 0}, {"Cy", 0, 0, 1, 0}}},
    {"killed inside the victim's name is passed by the first one",
     {{"Al", 1}, {"killed", 2}},
     "\"Al<2><STEAM_0:1:1><CT>\" killed \"killed<3><STEAM_0:1:3><TERRORIST>\" with \"awp\"",
     true,
     false,
     {{"Al", 1, 1, 0, 0}, {"killed", 2, 0, 1, 0}}},
    {"names holding \"<\", \">\" and quotes",
     {},
     "\"<DK>\"Bob<2><STEAM_0:1:1><CT>\" killed \"a<b<3><STEAM_0:1:3><TERRORIST>\" with \"p228\"",
     true,
     false,
     {{"<DK>\"Bob", 0, 1, 0, 0}, {"a<b", 0, 0, 1, 0}}},
    // A "<" after the victim's identity is counted too: the victim's name then
    // runs up to its second field and takes in the first.
    {"a \"<\" in the weapon part",
     {},
     "\"Al<2><STEAM_0:1:1><CT>\" killed \"Cy<3><STEAM_0:1:3><CT>\" with \"<knife\"",
     true,
     false,
     {{"Al", 0, 1, 0, 0}, {"Cy<3>", 0, 0, 1, 0}}},
    {"trailing blanks make another player",
     {{"Al", 1}, {"Cy", 2}},
     "\"Al <2><STEAM_0:1:1><CT>\" killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"m4a1\"",
     true,
     false,
     {{"Al", 1, 0, 0, 0}, {"Cy", 2, 0, 1, 0}, {"Al ", 0, 1, 0, 0}}},

    // Lines that are no kill go on to the other events untouched.
    {"Killed with a capital",
     {},
     "\"Al<2><STEAM_0:1:1><CT>\" Killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"m4a1\"",
     false,
     false,
     {}},
    {"killed with one double quote in front",
     {},
     "\"Al<2><STEAM_0:1:1><CT> killed Cy<3><STEAM_0:1:3><TERRORIST>",
     false,
     false,
     {}},
    {"killed with no quote at all", {}, "Al killed Cy", false, false, {}},
    // Two quotes stand in the prefix: only those from position 26 on count.
    {"quotes before position 26 do not count", {}, "", false, false, {}},

    // Corrupted entries: recorded, nothing counted.
    {"an empty killer name",
     {},
     "\"<2><STEAM_0:1:1><CT>\" killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"m4a1\"",
     true,
     true,
     {}},
    {"a killer identity with one field",
     {},
     "\"Al<2>\" killed \"Cy<3><STEAM_0:1:3><TERRORIST>\" with \"m4a1\"",
     true,
     true,
     {}},
    {"an empty victim name: the new killer stays, counters 0",
     {},
     "\"Al<2><STEAM_0:1:1><CT>\" killed \"<3><STEAM_0:1:3><TERRORIST>\" with \"m4a1\"",
     true,
     true,
     {{"Al", 0, 0, 0, 0}}},
    {"a victim without fields: the new killer stays, counters 0",
     {{"Cy", 2}},
     "\"Al<2><STEAM_0:1:1><CT>\" killed \"Cy\" with \"m4a1\"",
     true,
     true,
     {{"Cy", 2, 0, 0, 0}, {"Al", 0, 0, 0, 0}}},
};

class KillTest : public ::testing::Test {
 protected:
  std::string Records() { return errors_.text(); }

  MemoryRecords errors_;
};

TEST_F(KillTest, KillsTeamKillsDeathsAndCorruptedEntries) {
  std::string expected_records;
  for (const KillCase& c : kKillCases) {
    SCOPED_TRACE(c.what);
    PlayerTable players(1000);
    for (const Known& known : c.known) {
      players.Team[static_cast<size_t>(players.FindOrAddPlayer(known.name))] = known.team;
    }
    // The empty event stands for a line with quotes inside its prefix.
    std::string line = c.event.empty() ? "L \"5/23/200\" - 12:00:00: Al killed \"Cy<3><S><T>\" x"
                                       : LogLine(c.event);
    EXPECT_EQ(ReadAndApplyKill(line, kLogName, players, errors_), c.consumed);
    if (c.corrupted) {
      expected_records +=
          std::string(kLogName) + "   corrupted log entry (" + line + ") ignored\r\n";
    }
    EXPECT_EQ(Records(), expected_records);

    std::vector<Counts> after = c.after;
    if (!c.consumed) {
      for (const Known& known : c.known) after.push_back({known.name, known.team, 0, 0, 0});
    }
    ASSERT_EQ(players.PlayerCount(), static_cast<int32_t>(after.size()));
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE("slot " + std::to_string(i + 1));
      size_t slot = i + 1;
      EXPECT_EQ(players.PlayerName[slot], after[i].name);
      EXPECT_EQ(players.Team[slot], after[i].team);
      EXPECT_EQ(testing::CountersOf(players, slot),
                testing::RowOf({{&PlayerTable::Kills, after[i].kills},
                                {&PlayerTable::Deaths, after[i].deaths},
                                {&PlayerTable::TeamKills, after[i].team_kills}}));
    }
  }
}

// A window of logs starts in the middle of a map, so most players' joins are
// in an older log: their team is taken from the kill line's own identity,
// for the team-kill test only. Known teams are the table's.
TEST_F(KillTest, UnknownTeamsAreReadFromTheLinesOwnIdentity) {
  struct Case {
    const char* what;
    int32_t killer_column, victim_column;  // the table's Team before the line
    std::string killer_field, victim_field;
    std::string killer_tail;  // between the killer's identity and " killed"
    bool team_kill;
  };
  const Case cases[] = {
      {"both known: the column decides against the fields", 1, 2, "CT", "CT", "", false},
      {"both known and equal: a team kill whatever the fields", 2, 2, "CT", "TERRORIST", "", true},
      {"both unknown, fields differ", 0, 0, "CT", "TERRORIST", "", false},
      {"both unknown, fields equal", 0, 0, "TERRORIST", "TERRORIST", "", true},
      {"killer unknown: its field against the victim's column", 0, 1, "CT", "TERRORIST", "", true},
      {"victim unknown: its field against the killer's column", 2, 0, "CT", "CT", "", false},
      {"spectators", 0, 0, "SPECTATOR", "SPECTATOR", "", true},
      {"a spectator's column against a field", 5, 0, "CT", "SPECTATOR", "", true},
      {"an unknown team text counts as none", 0, 0, "Unassigned", "TERRORIST", "", false},
      {"two unknown team texts are alike", 0, 0, "Unassigned", "x", "", true},
      {"empty fields are alike", 0, 0, "", "", "", true},
      {"an empty field against a known team", 0, 0, "", "CT", "", false},
      {"a team read by its first letters, as a join reads it", 0, 0, "CTX", "CT", "", true},
      {"TERRORIST cut short is no team", 0, 0, "TERRORIS", "", "", true},
      {"a later server's position block after the killer", 0, 0, "CT", "TERRORIST",
       " [-613 -694 411]", false},
      {"a position block between two of one team", 0, 0, "CT", "CT", " [1 2 3]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerTable players(1000);
    players.Team[static_cast<size_t>(players.FindOrAddPlayer("K<i>"))] = c.killer_column;
    players.Team[static_cast<size_t>(players.FindOrAddPlayer("V"))] = c.victim_column;
    std::string line =
        LogLine("\"K<i><2><[U:1:345]><" + c.killer_field + ">\"" + c.killer_tail +
                " killed \"V<3><BOT><" + c.victim_field + ">\" [992 2129 261] with \"awp\"");
    ASSERT_TRUE(ReadAndApplyKill(line, kLogName, players, errors_));
    EXPECT_EQ(players.TeamKills[1], c.team_kill ? 1 : 0);
    EXPECT_EQ(players.Kills[1], c.team_kill ? 0 : 1);
    EXPECT_EQ(players.Deaths[2], 1);
    // The columns are left as they were: the line's fields decide this kill only.
    EXPECT_EQ(players.Team[1], c.killer_column);
    EXPECT_EQ(players.Team[2], c.victim_column);
  }
  EXPECT_EQ(Records(), "");
}

// A player who kills himself is one slot: a team kill, whatever the fields say.
TEST_F(KillTest, KillingHimselfStaysATeamKill) {
  for (int32_t column : {0, 1}) {
    SCOPED_TRACE(column);
    PlayerTable players(1000);
    if (column != 0) players.Team[static_cast<size_t>(players.FindOrAddPlayer("Al"))] = column;
    ReadAndApplyKill(LogLine("\"Al<2><S><CT>\" killed \"Al<2><S><TERRORIST>\" with \"hegrenade\""),
                     kLogName, players, errors_);
    EXPECT_EQ(players.TeamKills[1], 1);
    EXPECT_EQ(players.Kills[1], 0);
    EXPECT_EQ(players.Deaths[1], 1);
  }
}

TEST_F(KillTest, CountsAccumulateOverLines) {
  PlayerTable players(1000);
  players.Team[static_cast<size_t>(players.FindOrAddPlayer("Al"))] = 1;
  players.Team[static_cast<size_t>(players.FindOrAddPlayer("Cy"))] = 2;
  const std::string al = "\"Al<2><STEAM_0:1:1><CT>\"";
  const std::string cy = "\"Cy<3><STEAM_0:1:3><TERRORIST>\"";
  for (int i = 0; i < 3; ++i) {
    ReadAndApplyKill(LogLine(al + " killed " + cy + " with \"m4a1\""), kLogName, players, errors_);
  }
  ReadAndApplyKill(LogLine(cy + " killed " + al + " with \"ak47\""), kLogName, players, errors_);
  players.Team[2] = 1;  // Cy joins the counter-terrorists
  ReadAndApplyKill(LogLine(cy + " killed " + al + " with \"ak47\""), kLogName, players, errors_);
  EXPECT_EQ(players.Kills[1], 3);
  EXPECT_EQ(players.Deaths[1], 2);
  EXPECT_EQ(players.TeamKills[1], 0);
  EXPECT_EQ(players.Kills[2], 1);
  EXPECT_EQ(players.Deaths[2], 3);
  EXPECT_EQ(players.TeamKills[2], 1);
  EXPECT_EQ(Records(), "");
}

// Killer names of every length, so that "killed" and the quotes before it
// fall at every place within the line, with weapon parts of several lengths.
TEST_F(KillTest, KillsFoundWhereverTheyStand) {
  for (size_t length = 1; length <= 80; ++length) {
    for (size_t tail : {0, 1, 5, 16, 31, 47}) {
      std::string name(length, 'x');
      std::string rest = " with \"m4a1\"" + std::string(tail, 'w');
      SCOPED_TRACE(::testing::Message() << "name of " << length << ", tail " << tail);
      {
        PlayerTable players(1000);
        std::string line = LogLine("\"" + name + "<1><S><CT>\" killed \"V<2><S><T>\"" + rest);
        ASSERT_TRUE(ReadAndApplyKill(line, kLogName, players, errors_));
        ASSERT_EQ(players.PlayerCount(), 2);
        EXPECT_EQ(players.PlayerName[1], name);
        EXPECT_EQ(players.PlayerName[2], "V");
        EXPECT_EQ(players.Kills[1], 1);  // "T" names no team
        EXPECT_EQ(players.Deaths[2], 1);
      }
      {
        // "killed" inside the name has only the opening quote before it.
        PlayerTable players(1000);
        std::string killer = name + "killed" + name;
        std::string line = LogLine("\"" + killer + "<1><S><CT>\" killed \"V<2><S><T>\"" + rest);
        ASSERT_TRUE(ReadAndApplyKill(line, kLogName, players, errors_));
        ASSERT_EQ(players.PlayerCount(), 2);
        EXPECT_EQ(players.PlayerName[1], killer);
      }
      {
        // After a quote inside the name it has two: the kill is taken there,
        // and no "<" stands before it.
        PlayerTable players(1000);
        std::string line =
            LogLine("\"" + name + "\"killed<1><S><CT>\" killed \"V<2><S><T>\"" + rest);
        ASSERT_TRUE(ReadAndApplyKill(line, kLogName, players, errors_));
        EXPECT_EQ(players.PlayerCount(), 0);
      }
      {
        // A victim name holding "<" and a weapon part without one.
        PlayerTable players(1000);
        std::string victim = name + "<" + name;
        std::string line = LogLine("\"K<1><S><CT>\" killed \"" + victim + "<2><S><T>\"" + rest);
        ASSERT_TRUE(ReadAndApplyKill(line, kLogName, players, errors_));
        ASSERT_EQ(players.PlayerCount(), 2);
        EXPECT_EQ(players.PlayerName[2], victim);
      }
      if (HasFailure()) return;
    }
  }
  // Only the lines with the inner quote were corrupted entries.
  std::string records = Records();
  size_t count = 0;
  for (size_t at = records.find("corrupted"); at != std::string::npos;
       at = records.find("corrupted", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 80u * 6u);
}

TEST_F(KillTest, CorruptedRecordByteForByte) {
  PlayerTable players(1000);
  std::string line = LogLine("\"Al<2><STEAM_0:1:1><CT>\" killed \"Cy\" with \"m4a1\"");
  ASSERT_TRUE(ReadAndApplyKill(line, "l0311002.log", players, errors_));
  EXPECT_EQ(
      Records(),
      "l0311002.log   corrupted log entry (L 05/23/2004 - 12:00:00: \"Al<2><STEAM_0:1:1><CT>\" "
      "killed \"Cy\" with \"m4a1\") ignored\r\n");
}

TEST_F(KillTest, ALongLineIsQuotedWhole) {
  PlayerTable players(1000);
  std::string weapon(300, 'w');
  std::string line = LogLine("\"Al<2><STEAM_0:1:1><CT>\" killed \"\" with \"" + weapon + "\"");
  ASSERT_TRUE(ReadAndApplyKill(line, kLogName, players, errors_));
  EXPECT_EQ(Records(), std::string(kLogName) + "   corrupted log entry (" + line + ") ignored\r\n");
}

}  // namespace
}  // namespace fragbok
