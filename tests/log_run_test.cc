// Whole runs over hand-written server folders: several days and files whose
// final player table is worked out by hand line by line.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logs/calendar.h"
#include "logs/classifier.h"
#include "logs/line_reader.h"
#include "platform/files.h"
#include "replay.h"
#include "run/error_log.h"
#include "stats/line_rules.h"
#include "stats/other_events.h"
#include "stats/player_table.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::Lines;
using testing::LogLine;
using testing::ReplayTable;
using testing::RunIn;
using testing::RunResult;
using testing::TempFolder;

// Today is 2 May; three days back by the calendar are 30 April, the 31 April
// that every month runs to, 1 May and today.
constexpr LocalTime kToday = {2004, 5, 2, 23, 30, 0};

const std::string kUnknownLine = LogLine("\"Al<2><STEAM_0:1:1><CT>\" threw a smokegrenade");
const std::string kCorruptedLine =
    LogLine("\"Cy<5><STEAM_0:1:3><CT>\" killed \"Ghost\" with \"deagle\"");

void WriteClanFolder(const TempFolder& folder) {
  folder.Write("fragbok.cfg", "DaysToLog 3\r\nBotBlock 1\r\nEOF\r\n");
  // Outside the walk: before its start, file number 301, tomorrow.
  folder.Write("l0429000.log", Lines({LogLine("\"Early<1><S><>\" joined team \"CT\"")}));
  folder.Write("l0502301.log", Lines({LogLine("\"Late<1><S><>\" joined team \"CT\"")}));
  folder.Write("l0503000.log", Lines({LogLine("\"Tomorrow<1><S><>\" joined team \"CT\"")}));

  folder.Write(
      "l0430000.log",
      Lines({
          LogLine("Log file started (file \"logs/L0430000.log\") (game \"cstrike\")"),
          LogLine("\"Al<2><STEAM_0:1:1><>\" connected, address \"10.0.0.2:27005\""),
          LogLine("\"Al<2><STEAM_0:1:1><>\" entered the game"),
          LogLine("\"Al<2><STEAM_0:1:1><>\" joined team \"CT\""),
          LogLine("\"Bo<3><STEAM_0:1:2><>\" joined team \"TERRORIST\""),
          LogLine("\"Zeus<4><BOT><>\" joined team \"TERRORIST\""),
          LogLine("World triggered \"Round_Start\""),
          LogLine(
              "\"Al<2><STEAM_0:1:1><CT>\" killed \"Bo<3><STEAM_0:1:2><TERRORIST>\" with \"m4a1\""),
          LogLine("\"Zeus<4><BOT><TERRORIST>\" killed \"Al<2><STEAM_0:1:1><CT>\" with \"ak47\""),
          LogLine("\"Bo<3><STEAM_0:1:2><TERRORIST>\" triggered \"Planted_The_Bomb\""),
          LogLine("\"Al<2><STEAM_0:1:1><CT>\" say \"defuse it\""),
          LogLine("Team \"TERRORIST\" triggered \"Target_Bombed\" (CT \"0\") (T \"1\")"),
          LogLine("\"Bo<3><STEAM_0:1:2><TERRORIST>\" killed \"Zeus<4><BOT><TERRORIST>\" with "
                  "\"glock18\""),
          LogLine("Log file closed"),
          LogLine(
              "\"Bo<3><STEAM_0:1:2><TERRORIST>\" killed \"Al<2><STEAM_0:1:1><CT>\" with \"ak47\""),
      }));
  // Numbers 001 to 004 of the day are missing; this log has no closing line.
  folder.Write("l0430005.log",
               Lines({
                   LogLine("\"Cy<5><STEAM_0:1:3><>\" joined team \"CT\""),
                   LogLine("\"Cy<5><STEAM_0:1:3><CT>\" triggered \"Rescued_A_Hostage\""),
                   LogLine("\"Cy<5><STEAM_0:1:3><CT>\" triggered \"Rescued_A_Hostage\""),
                   LogLine("\"Dee<6><STEAM_0:1:4><CT>\" triggered \"Rescued_A_Hostage\""),
                   LogLine("\"Al<2><STEAM_0:1:1><CT>\" committed suicide with \"hegrenade\""),
                   kUnknownLine,
               }));
  folder.Write(
      "l0431000.log",
      Lines({
          LogLine("\"Bo<3><STEAM_0:1:2><TERRORIST>\" changed name to \"Bob\""),
          LogLine("\"Bob<3><STEAM_0:1:2><TERRORIST>\" triggered \"Planted_The_Bomb\""),
          LogLine("\"Cy<5><STEAM_0:1:3><CT>\" triggered \"Defused_The_Bomb\""),
          LogLine("\"Cy<5><STEAM_0:1:3><CT>\" killed \"Bob<3><STEAM_0:1:2><TERRORIST>\" with "
                  "\"deagle\""),
          kCorruptedLine,
          LogLine("Log file closed"),
      }));
  folder.Write(
      "l0501000.log",
      Lines({
          LogLine("\"Eve<7><STEAM_0:1:5><>\" joined team \"SPECTATOR\""),
          LogLine("\"Eve<7><STEAM_0:1:5><SPECTATOR>\" joined team \"TERRORIST\""),
          LogLine("\"Zeus<4><BOT><TERRORIST>\" changed name to \"Zeus2\""),
          LogLine("\"Ann<8><bot><>\" changed name to \"Anna\""),
          LogLine("\"Eve<7><STEAM_0:1:5><TERRORIST>\" killed \"Dee<6><STEAM_0:1:4><CT>\" with "
                  "\"ak47\""),
          // Bob's plant of the day before is the one that went off.
          LogLine("Team \"TERRORIST\" triggered \"Target_Bombed\" (CT \"1\") (T \"2\")"),
          LogLine("\"Dee<6><STEAM_0:1:4><CT>\" disconnected"),
          LogLine("Server cvars start"),
          "",
          LogLine("Log file closed"),
      }));
  // Today's first log ends without its closing line.
  folder.Write(
      "l0502000.log",
      Lines({
          LogLine("\"Eve<7><STEAM_0:1:5><TERRORIST>\" changed name to \"Al\""),
          // Two slots are named Al now: the kill lands on the lower one.
          LogLine(
              "\"Al<7><STEAM_0:1:5><TERRORIST>\" killed \"Cy<5><STEAM_0:1:3><CT>\" with \"ak47\""),
          LogLine("\"Cy<5><STEAM_0:1:3><CT>\" committed suicide with \"worldspawn\" (world)"),
          LogLine("\"Zeus2<4><BOT><TERRORIST>\" killed \"Anna<8><bot><>\" with \"ak47\""),
          LogLine("\"Al<2><STEAM_0:1:1><CT>\" killed \"Zeus2<4><BOT><TERRORIST>\" with \"m4a1\""),
      }));
  folder.Write("l0502007.log",
               Lines({
                   LogLine("\"Gus<10><STEAM_0:1:7><>\" joined team \"CT\""),
                   LogLine("\"Gus<10><STEAM_0:1:7><CT>\" triggered \"Defused_The_Bomb\""),
                   LogLine("Log file closed"),
               }));
}

// `width` cells of a status-screen field, from column 16 on (right after the
// frame glyph in column 15).
std::string Field(const ScreenModel& screen, int row, size_t width) {
  std::string text = screen.Row(row);
  size_t glyph = text.find("\xe2\x94\x82", 3);
  return text.substr(glyph + 3, width);
}
std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

struct Slot {
  std::string name;
  int32_t kills, deaths, team_kills, suicides, plants, defusals, rescues;
  int32_t team;
  int16_t bot;
  int32_t skill;  // 100 + 2 K - 2 D - 3 TK - 3 S + 3 plants + 3 defusals + rescues
};

// The table after the last log, slot by slot, worked out from the lines above.
const Slot kClanTable[] = {
    // Kills: Bo on 30/04, Zeus2 today. Deaths: by Zeus, his suicide. Team
    // kill: Cy today, by Eve under the name Al, which reaches this slot.
    {"Al", 2, 2, 1, 1, 0, 0, 0, 1, 0, 94},
    // Killed by Al and by Cy; killed team mate Zeus; credited with both bombs.
    {"Bob", 0, 2, 1, 0, 2, 0, 0, 2, 0, 99},
    // Killed Al and Anna, killed by Bo and Al; marked a bot by its join.
    {"Zeus2", 2, 2, 0, 0, 0, 0, 0, 2, 1, 100},
    // Killed Bob; killed by Al, and his suicide; one defusal, two rescues.
    {"Cy", 1, 2, 0, 1, 0, 1, 2, 1, 0, 100},
    // First met in a rescue, so never joined a team; killed by Eve.
    {"Dee", 0, 1, 0, 0, 0, 0, 1, 0, 0, 99},
    // Eve: spectator, then terrorist, killed Dee, then renamed to Al.
    {"Al", 1, 0, 0, 0, 0, 0, 0, 2, 0, 102},
    // Registered by her rename, marked a bot by its lower-case marker.
    {"Anna", 0, 1, 0, 0, 0, 0, 0, 0, 1, 98},
    {"Gus", 0, 0, 0, 0, 0, 1, 0, 1, 0, 103},
};

TEST(ClanRun, TheTableHoldsEveryLineOfTheWalk) {
  TempFolder folder;
  WriteClanFolder(folder);
  // The logs of the walk fed to the line handling as the run feeds them, so the
  // whole table can be looked at, team and bot columns included.
  PlayerTable players = ReplayTable(folder, kToday, 3, folder.path() / "replay.log");
  ASSERT_EQ(players.PlayerCount(), 8);
  for (size_t i = 0; i < std::size(kClanTable); ++i) {
    const Slot& slot = kClanTable[i];
    SCOPED_TRACE("slot " + std::to_string(i + 1) + " " + slot.name);
    size_t s = i + 1;
    EXPECT_EQ(players.PlayerName[s], slot.name);
    EXPECT_EQ(testing::CountersOf(players, s),
              testing::RowOf({{&PlayerTable::Kills, slot.kills},
                              {&PlayerTable::Deaths, slot.deaths},
                              {&PlayerTable::TeamKills, slot.team_kills},
                              {&PlayerTable::Suicides, slot.suicides},
                              {&PlayerTable::BombPlants, slot.plants},
                              {&PlayerTable::BombDefusals, slot.defusals},
                              {&PlayerTable::HostageRescues, slot.rescues}}));
    EXPECT_EQ(players.Team[s], slot.team);
    EXPECT_EQ(players.BotFlag[s], slot.bot);
  }
}

std::string NumberCell(int64_t value) {
  return "<td>" + std::string(value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) +
         " </td>";
}

// Page rows of the non-bot players, by decreasing skill, lower slot first.
std::string ExpectedRows() {
  const int order[] = {8, 6, 4, 2, 5, 1};  // slots in place order
  std::string rows;
  int place = 0;
  for (int slot : order) {
    const Slot& s = kClanTable[slot - 1];
    rows += Lines({"<tr align=\"center\">", NumberCell(++place), "<td>" + s.name + "</td>",
                   NumberCell(s.kills), NumberCell(s.deaths), NumberCell(s.team_kills),
                   NumberCell(s.suicides), NumberCell(s.plants), NumberCell(s.defusals),
                   NumberCell(s.rescues), NumberCell(s.skill), "</tr>"});
  }
  return rows;
}

TEST(ClanRun, ThePageErrorLogAndScreenOfTheRun) {
  TempFolder folder;
  WriteClanFolder(folder);
  RunResult run = RunIn(folder, kToday);
  ASSERT_EQ(run.status, 0);

  EXPECT_EQ(folder.Read("fbkerr.log"),
            Lines({"Output Log Started!", "l0430005.log - Unknown Entry At Line  6",
                   "***" + kUnknownLine + "***", "l0430005.log was only a partial log",
                   "l0431000.log   corrupted log entry (" + kCorruptedLine + ") ignored",
                   "l0502000.log was only a partial log"}));

  std::string page = folder.Read("stats.htm");
  const std::string head_end = ">SKILL</td>\r\n</tr>\r\n";
  size_t rows_at = page.find(head_end);
  ASSERT_NE(rows_at, std::string::npos) << page;
  rows_at += head_end.size();
  size_t table_end = page.find("</table>", rows_at);
  ASSERT_NE(table_end, std::string::npos) << page;
  EXPECT_EQ(page.substr(rows_at, table_end - rows_at), ExpectedRows());
  // Files outside the walk, the bots, a name that was renamed, a corrupted victim.
  for (const char* unread : {"Early", "Late", "Tomorrow", "Zeus", "Anna", "Eve", "Ghost"}) {
    EXPECT_EQ(page.find(unread), std::string::npos) << unread;
  }

  // The last log's fields; Players as it stood before that log's last line.
  EXPECT_EQ(Field(run.screen, 5, 35), Padded("02/05", 35));
  EXPECT_EQ(Field(run.screen, 8, 12), "l0502007.log");
  EXPECT_EQ(Field(run.screen, 11, 13), Padded(" 3 ", 13));
  EXPECT_EQ(Field(run.screen, 14, 27), Padded(" 8 / 1000 ", 27));
}

}  // namespace
}  // namespace fragbok
