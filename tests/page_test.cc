// stats.htm up to the end of the ranking table: head, name substitution,
// table head, rows and table end, byte for byte with their CR LF line ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/failure.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "report/page_writer.h"
#include "stats/player_table.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::TempFolder;

// What `write` puts into a freshly created stats.htm, as the file holds it.
std::string PageBytes(const std::function<void(Page&)>& write) {
  // The folder, the file and the page live only for this call, so one case cannot see another's
  // output. The expected text is compared with what was read back from disk, not with a buffer in
  // memory.
  TempFolder folder;
  OutputFile file;
  file.Create(folder.path() / "stats.htm", 0);
  Page page(file);
  write(page);
  // The page holds bytes back, so the flush has to come before the close, and the close before the
  // file is read. Without the flush, a short output such as the table end could be missing from
  // the result.
  page.Flush();
  file.Close();
  return folder.Read("stats.htm");
}

std::string Crlf(std::initializer_list<std::string> lines) { return testing::Lines(lines); }

// Limits are applied after the defaults are in place. Tests overwrite single fields on the
// returned copy, so their values do not pass through ApplyLimits and reach the page writer exactly
// as written in the case.
Settings DefaultSettings() {
  Settings settings;
  SetDefaults(settings);
  ApplyLimits(settings);
  return settings;
}

// The cases fill this by position, and the five settings are all strings: two swapped values would
// still compile. The order is title, heading, home page, background colour, text colour.
struct HeadCase {
  const char* what;
  std::string title, head, home, background, text;
  std::string expected;
};

// Only the exact text NONE drops the link line. The variants in other case, with a trailing blank
// or empty keep it, which pins the comparison as exact and the output as unescaped, quotes inside
// attributes included.
const HeadCase kHeadCases[] = {
    {"the defaults: no home link", "Player Rankings Table", "Player Rankings", "NONE", "#000000",
     "#ffffff",
     Crlf({"<HTML>", "<HEAD>", "<TITLE>Player Rankings Table</TITLE>",
           "<BODY BGCOLOR=\"#000000\" text=\"#ffffff\">",
           "<CENTER><H1>Player Rankings</H1></CENTER>"})},
    {"a home page gets its link line", "T", "H", "http://clan.example/", "#102030", "#405060",
     Crlf({"<HTML>", "<HEAD>", "<TITLE>T</TITLE>", "<BODY BGCOLOR=\"#102030\" text=\"#405060\">",
           "<a href =\"http://clan.example/\">Return to Home Page</a>",
           "<CENTER><H1>H</H1></CENTER>"})},
    {"none in lower case is a link target like any other", "T", "H", "none", "#000000", "#ffffff",
     Crlf({"<HTML>", "<HEAD>", "<TITLE>T</TITLE>", "<BODY BGCOLOR=\"#000000\" text=\"#ffffff\">",
           "<a href =\"none\">Return to Home Page</a>", "<CENTER><H1>H</H1></CENTER>"})},
    {"None in mixed case as well", "T", "H", "None", "#000000", "#ffffff",
     Crlf({"<HTML>", "<HEAD>", "<TITLE>T</TITLE>", "<BODY BGCOLOR=\"#000000\" text=\"#ffffff\">",
           "<a href =\"None\">Return to Home Page</a>", "<CENTER><H1>H</H1></CENTER>"})},
    {"NONE followed by a blank is not NONE", "T", "H", "NONE ", "#000000", "#ffffff",
     Crlf({"<HTML>", "<HEAD>", "<TITLE>T</TITLE>", "<BODY BGCOLOR=\"#000000\" text=\"#ffffff\">",
           "<a href =\"NONE \">Return to Home Page</a>", "<CENTER><H1>H</H1></CENTER>"})},
    {"an empty home page: the link with nothing between its quotes", "T", "H", "", "#000000",
     "#ffffff",
     Crlf({"<HTML>", "<HEAD>", "<TITLE>T</TITLE>", "<BODY BGCOLOR=\"#000000\" text=\"#ffffff\">",
           "<a href =\"\">Return to Home Page</a>", "<CENTER><H1>H</H1></CENTER>"})},
    {"markup in the title and heading is written as it is", "<b>Clan</b> \"Stats\" & more",
     "<i>Our</i> <Rankings>", "NONE", "red\"x ", "",
     Crlf({"<HTML>", "<HEAD>", "<TITLE><b>Clan</b> \"Stats\" & more</TITLE>",
           "<BODY BGCOLOR=\"red\"x \" text=\"\">",
           "<CENTER><H1><i>Our</i> <Rankings></H1></CENTER>"})},
    {"empty title and heading", "", "", "NONE", "#000000", "#ffffff",
     Crlf({"<HTML>", "<HEAD>", "<TITLE></TITLE>", "<BODY BGCOLOR=\"#000000\" text=\"#ffffff\">",
           "<CENTER><H1></H1></CENTER>"})},
};

TEST(PageHead, LinesFromTheSettings) {
  for (const HeadCase& c : kHeadCases) {
    SCOPED_TRACE(c.what);
    Settings settings = DefaultSettings();
    settings.CTITLE = c.title;
    settings.CHEAD = c.head;
    settings.CHOME = c.home;
    settings.CCBG = c.background;
    settings.CCTX = c.text;
    EXPECT_EQ(PageBytes([&](Page& page) { WritePageHead(page, settings); }), c.expected);
  }
}

TEST(PlayerNames, AngleBracketsBecomeBracesAndNothingElseChanges) {
  struct NameCase {
    std::string logged, shown;
  };
  // Names are added in this order and looked up by position, so case i must land in slot i + 1;
  // keep the logged names distinct. The empty name takes a slot too: it is case 6 and is checked
  // in slot 7.
  const NameCase cases[] = {
      {"<<x>>", "{{x}}"},
      {"<DK>Bob", "{DK}Bob"},
      {"A&B", "A&B"},
      {"plain name", "plain name"},
      {"a>b<c", "a}b{c"},
      {"\"quoted\" & 'single'", "\"quoted\" & 'single'"},
      {"", ""},
      {"<", "{"},
      {"{already}", "{already}"},
      {"\xE4\xF6<\x7F>\x01", "\xE4\xF6{\x7F}\x01"},  // other bytes pass as they are
  };
  PlayerTable players(1000);
  for (const NameCase& c : cases) players.FindOrAddPlayer(c.logged);
  // Slot 2 is "<DK>Bob", a name with brackets to replace, so skipping bots would fail the check on
  // that case.
  players.BotFlag[2] = 1;  // bots' names change as well
  // This rewrites the names held in the table itself, so it runs once after the last name has been
  // added.
  EscapePlayerNames(players);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].logged);
    EXPECT_EQ(players.PlayerName[i + 1], cases[i].shown);
  }
}

TEST(TableHead, TenColumnsWithTheirWidthsAndLabels) {
  Settings settings = DefaultSettings();
  // The colour is set here so that the expected bytes do not depend on the default one.
  settings.CCTB = "#123abc";
  EXPECT_EQ(
      PageBytes([&](Page& page) { WriteTableHead(page, settings); }),
      Crlf({"<table width=\"100%\" bgcolor=\"#123abc\" border=\"1\">", "<tr align=\"center\">",
            "<td width=\"7%\">Rank</td>", "<td width=\"41%\">Name</td>",
            "<td width=\"7%\">Kills</td>", "<td width=\"7%\">Deaths</td>",
            "<td width=\"7%\">TKs</td>", "<td width=\"8%\">Suicides</td>",
            "<td width=\"8%\">Bomb Plants</td>", "<td width=\"8%\">Bomb Defusals</td>",
            "<td width=\"8%\">Hostage Rescues</td>", "<td width=\"7%\">SKILL</td>", "</tr>"}));
}

// A table holding `name` in slot 2 with the given counters and Skill; slot 1
// is someone else, so a row that reads the wrong slot shows it.
struct RowPlayer {
  std::string name;
  // The order is that of the table's columns from Kills to SKILL. The cases fill these eight
  // numbers by position, so a reordering here would silently move values to other cells.
  int32_t kills, deaths, team_kills, suicides, bomb_plants, bomb_defusals, hostage_rescues, skill;
};

PlayerTable TableWith(const RowPlayer& p) {
  PlayerTable players(1000);
  players.FindOrAddPlayer("Someone Else");
  // No expected row contains 77, so a Kills, Deaths or Skill cell read from slot 1 cannot pass by
  // chance.
  players.Kills[1] = players.Deaths[1] = players.Skill[1] = 77;
  size_t slot = static_cast<size_t>(players.FindOrAddPlayer(p.name));
  players.Kills[slot] = p.kills;
  players.Deaths[slot] = p.deaths;
  players.TeamKills[slot] = p.team_kills;
  players.Suicides[slot] = p.suicides;
  players.BombPlants[slot] = p.bomb_plants;
  players.BombDefusals[slot] = p.bomb_defusals;
  players.HostageRescues[slot] = p.hostage_rescues;
  players.Skill[slot] = p.skill;
  return players;
}

// The twelve lines are the opening tag, ten cells and the closing tag. A number cell has one
// position for the sign, then the digits and a blank: 25 gives "> 25 <" and -7 gives ">-7 <".
TEST(RankRow, TwelveLinesWithNumberCells) {
  struct RowCase {
    const char* what;
    RowPlayer player;
    int32_t place;
    std::string expected;
  };
  // The third case gives its counters different lengths, from 1 digit to 10, so swapped columns
  // show. Its Skill is written as -2147483647 - 1 because 2147483648 by itself does not fit a
  // 32-bit int.
  const RowCase cases[] = {
      {"a player logged as <DK>Bob in place 1",
       {"<DK>Bob", 25, 10, 1, 0, 2, 1, 0, 136},
       1,
       Crlf({"<tr align=\"center\">", "<td> 1 </td>", "<td>{DK}Bob</td>", "<td> 25 </td>",
             "<td> 10 </td>", "<td> 1 </td>", "<td> 0 </td>", "<td> 2 </td>", "<td> 1 </td>",
             "<td> 0 </td>", "<td> 136 </td>", "</tr>"})},
      {"a negative Skill has its minus sign where the blank would be",
       {"Low", 0, 54, 0, 0, 0, 0, 0, -7},
       12,
       Crlf({"<tr align=\"center\">", "<td> 12 </td>", "<td>Low</td>", "<td> 0 </td>",
             "<td> 54 </td>", "<td> 0 </td>", "<td> 0 </td>", "<td> 0 </td>", "<td> 0 </td>",
             "<td> 0 </td>", "<td>-7 </td>", "</tr>"})},
      {"each column in its own cell, the 32-bit bounds included",
       {"A&B", 1, 22, 333, 4444, 55555, 666666, 2147483647, -2147483647 - 1},
       1000,
       Crlf({"<tr align=\"center\">", "<td> 1000 </td>", "<td>A&B</td>", "<td> 1 </td>",
             "<td> 22 </td>", "<td> 333 </td>", "<td> 4444 </td>", "<td> 55555 </td>",
             "<td> 666666 </td>", "<td> 2147483647 </td>", "<td>-2147483648 </td>", "</tr>"})},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerTable players = TableWith(c.player);
    // The row writer puts out the stored name as it stands, so the brackets have to be replaced
    // before the row is written.
    EscapePlayerNames(players);
    // The 2 is the slot and c.place is the rank printed in the first cell. They differ in all
    // three cases, so mixing them up would show.
    EXPECT_EQ(PageBytes([&](Page& page) { WriteRankRow(page, players, 2, c.place); }), c.expected);
  }
}

TEST(TableEnd, OneClosingLine) {
  EXPECT_EQ(PageBytes([](Page& page) { WriteTableEnd(page); }), "</table>\r\n");
}

TEST(Page, ManyRowsReachTheFileWholeAndInOrder) {
  // A big server's table is far larger than what the page holds back at once.
  PlayerTable players = TableWith({"Big<Server>", 1, 2, 3, 4, 5, 6, 7, 8});
  // The name keeps its angle brackets in the expected rows because EscapePlayerNames is not called
  // in this test.
  std::string expected;
  // The rows differ only in their place, which is what reveals a row that is lost, repeated or out
  // of order.
  for (int32_t place = 1; place <= 3000; ++place) {
    std::string p = std::to_string(place);
    expected += Crlf({"<tr align=\"center\">", "<td> " + p + " </td>", "<td>Big<Server></td>",
                      "<td> 1 </td>", "<td> 2 </td>", "<td> 3 </td>", "<td> 4 </td>",
                      "<td> 5 </td>", "<td> 6 </td>", "<td> 7 </td>", "<td> 8 </td>", "</tr>"});
  }
  std::string bytes = PageBytes([&](Page& page) {
    for (int32_t place = 1; place <= 3000; ++place) WriteRankRow(page, players, 2, place);
  });
  // Sizes are compared first, and the contents through a plain bool, so that a mismatch does not
  // print two very long strings.
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);
}

TEST(Page, RowsMadeOnWorkersComeOutAsIfWrittenOneByOne) {
  // Every player different, in a shuffled rank order, so that a stretch that
  // is lost, doubled, misplaced or given the wrong places shows.
  PlayerTable players(50000);
  // This holds table slots, not ranks; a player's place comes later from the position in the
  // shuffled list.
  std::vector<int32_t> everyone;
  for (int32_t i = 1; i <= 40000; ++i) {
    int32_t slot = players.FindOrAddPlayer("P" + std::to_string(i));
    auto s = static_cast<size_t>(slot);
    // The counters follow from i: player P10 gets 10 kills, 20 deaths, Skill -10 and 10 % 7 = 3
    // rescues. A row built from another player's data therefore differs in several cells.
    players.Kills[s] = i;
    players.Deaths[s] = 2 * i;
    players.Skill[s] = -i;
    players.HostageRescues[s] = i % 7;
    everyone.push_back(slot);
  }
  // The seed is fixed so that runs repeat. The exact order may differ between standard libraries,
  // which does no harm because both outputs are made from the same list.
  std::mt19937 random(5);
  std::shuffle(everyone.begin(), everyone.end(), random);
  struct Case {
    unsigned threads;
    size_t rows;  // the first rows of the shuffled order
  };
  // The row counts cover an empty table, a single row, both sides of 4096, four times 4096, and a
  // count that is no multiple of it. A pool of 0 threads must still deliver all 40000 rows.
  const Case cases[] = {{3, 0},     {3, 1},     {3, 4096}, {3, 4097},
                        {3, 16384}, {3, 40000}, {1, 9000}, {0, 40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.rows) + " rows");
    std::vector<int32_t> ranked(everyone.begin(), everyone.begin() + static_cast<long>(c.rows));
    // The reference is written row by row on this thread. Places start at 1, so ranked[0] gets
    // place 1, and WriteRankRows has to number its rows the same way from the list alone.
    std::string expected = PageBytes([&](Page& page) {
      for (size_t i = 0; i < ranked.size(); ++i) {
        WriteRankRow(page, players, ranked[i], static_cast<int32_t>(i + 1));
      }
    });
    WorkerPool workers(c.threads);
    std::string bytes =
        PageBytes([&](Page& page) { WriteRankRows(page, players, ranked, &workers); });
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected);
  }
}

TEST(Page, AFullDiskWhileRowsAreMadeOnWorkersStopsTheTableCleanly) {
  // The write fails while later stretches are still being made: the failure
  // comes out, once they are done with the table.
  PlayerTable players(50000);
  // The counters are left as the new table has them, since only the failure is checked and not the
  // text of the rows.
  std::vector<int32_t> ranked;
  for (int32_t i = 1; i <= 40000; ++i)
    ranked.push_back(players.FindOrAddPlayer("P" + std::to_string(i)));
  FRAGBOK_SKIP_ON_WINDOWS("no device that is always full, as /dev/full is");
  // A device is written only when an allowed link leads to it.
  TempFolder folder;
  // On /dev/full a write fails as if no space were left, so the failure needs no disk that is
  // really filled.
  std::filesystem::create_symlink("/dev/full", folder.path() / "stats.htm");
  // Both passes share the table and the link, while the pool, file and page are new, so the second
  // starts without state from the first failure.
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    WorkerPool workers(threads);
    OutputFile file;
    file.Create(folder.path() / "stats.htm", 0);
    Page page(file);
    // The flush belongs inside the try as well: bytes still held back are written there, so the
    // failure may come from either call. An exception of another type is not caught here and fails
    // the test.
    try {
      WriteRankRows(page, players, ranked, &workers);
      page.Flush();
      ADD_FAILURE() << "no failure from a full disk";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), kDiskFull);
    }
  }
}

}  // namespace
}  // namespace fragbok
