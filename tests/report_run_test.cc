// The report stage within whole runs: hand-made server logs in a temporary
// folder give a stats.htm compared byte for byte with a page written by hand,
// and the real program on generated logs ends with a complete page.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace fragbok::testing {
namespace {

// Runs the program on folders of server logs and checks what it leaves: the page, the error log,
// the messages and the last screen. In the first half, small functions build event texts from a
// Player, LogFile stamps them and puts them between an opening and a closing line, and RunIn runs
// the folder at a fixed date, so whole files can be compared. The second half runs the program on
// generated logs by the real clock, so it checks the page's form and its agreement with the
// screen. Golden pages are read in binary, since line ends count in the comparison.
std::string ReadGolden(const std::string& name) {
  std::ifstream in(std::string(FRAGBOK_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "missing golden file " << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Text after the last line end becomes a line of its own, while a text that finishes with one gets
// no empty line added: "a\r\nb" and "a\r\nb\r\n" both give two lines. The end must not be empty,
// or the search would stay where it is for ever.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Screen rows 17 to 25 of a plain dump, trailing blanks already removed.
std::vector<std::string> MessageRows(const std::string& dump) {
  std::vector<std::string> rows = SplitLines(dump, "\n");
  // Fills up rows that are missing at the bottom, so that taking nine rows from index 16 on is
  // within range for a short dump too.
  rows.resize(25);
  return std::vector<std::string>(rows.begin() + 16, rows.end());
}

// A player as the server names it in its log lines.
struct Player {
  // The fields are kept as text, in the order in which Identity writes them.
  std::string name;
  std::string number;
  std::string id;  // "BOT" for a computer-controlled player
  std::string team;
};

// Gives, for example, "Al<2><STEAM_0:0:102><TERRORIST>" with the quotes. The rules find the end of
// the name by counting the "<" marks from the right, so a name like <<x>> still comes out whole.
std::string Identity(const Player& p) {
  return "\"" + p.name + "<" + p.number + "><" + p.id + "><" + p.team + ">\"";
}
std::string Joins(const Player& p) {
  // The team field is still empty in a join line and the new team stands at the end, so the
  // player's team has to be read from there.
  Player before_joining = p;
  before_joining.team = "";
  return Identity(before_joining) + " joined team \"" + p.team + "\"";
}
std::string Kills(const Player& killer, const Player& victim) {
  return Identity(killer) + " killed " + Identity(victim) + " with \"m4a1\"";
}
std::string Suicide(const Player& p) { return Identity(p) + " committed suicide with \"world\""; }
std::string Triggers(const Player& p, const std::string& event) {
  return Identity(p) + " triggered \"" + event + "\"";
}
// Names no player. The plant goes to whoever planted last, so the place of this line among the
// others decides the count.
const std::string kTargetBombed =
    "Team \"TERRORIST\" triggered \"Target_Bombed\" (CT \"2\") (T \"3\")";

// One log file: its opening line, the events, its closing line.
class LogFile {
 public:
  // Every line of one log carries the same stamp. The opening line is added here, so it comes
  // before any event.
  explicit LogFile(std::string stamp) : stamp_(std::move(stamp)) {
    Add("Log file started (file \"logs/L0000000.log\") (game \"cstrike\")");
  }
  // Repeating one event is a short way to reach a count: 15 times the same kill gives 15 kills and
  // 15 deaths.
  void Add(const std::string& event, int times = 1) {
    for (int i = 0; i < times; ++i) text_ += LogLine(event, stamp_) + "\r\n";
  }
  // Returns the text with the closing line but does not store that line. Without it the log would
  // get a partial-log record, and the tests that compare the whole error log would fail.
  std::string Closed() { return text_ + LogLine("Log file closed", stamp_) + "\r\n"; }

 private:
  std::string stamp_;
  std::string text_;
};

// Six players of two teams; the bot is ranked, since bots are not blocked.
// Their counts, and so their rows and awards, are worked out in the golden file.
void WriteClanWeek(const TempFolder& folder) {
  // The names hold marks that mean something both in HTML and in the log format, so they test the
  // reading of names as well as the writing of the page.
  const Player bob{"<DK>Bob", "1", "STEAM_0:0:101", "CT"};
  const Player al{"Al", "2", "STEAM_0:0:102", "TERRORIST"};
  const Player x{"<<x>>", "3", "STEAM_0:0:103", "CT"};
  const Player ab{"A&B", "4", "STEAM_0:0:104", "TERRORIST"};
  const Player cy{"Cy", "5", "STEAM_0:0:105", "CT"};
  const Player bot{"Bot", "6", "BOT", "TERRORIST"};

  // Four places are shown for six players. With the run dated 5 March, two days take in the 4th
  // and the 5th.
  folder.Write("fragbok.cfg",
               Lines({"DisplayTop 4", "CCBG  #101010", "CCTX  #f0f0f0", "CCTB  #203040",
                      "CTITLE <b>Clan</b> \"Stats\" & more", "CHEAD <i>Our</i> Rankings",
                      "CHOME http://clan.example/home.htm", "DaysToLog 2", "BotBlock 0", "EOF"}));

  LogFile yesterday("03/04/2002 - 21:00:00");
  // Everyone joins in the first log. The teams stay with the players, so the logs of the next day
  // need no join lines.
  for (const Player* p : {&bob, &al, &x, &ab, &cy, &bot}) yesterday.Add(Joins(*p));
  yesterday.Add(Kills(bob, al), 15);
  yesterday.Add(Kills(al, bob), 6);
  yesterday.Add(Kills(x, al), 4);
  yesterday.Add(Kills(al, x), 3);
  // A suicide is also a death: Al gets 19 deaths from Bob and <<x>> and 2 from his own hand,
  // before the death that the next day adds.
  yesterday.Add(Suicide(al), 2);
  folder.Write("l0304000.log", yesterday.Closed());

  LogFile morning("03/05/2002 - 08:00:00");
  // With the 15 kills of the day before, these and the four on the bot bring Bob to 25.
  morning.Add(Kills(bob, ab), 6);
  morning.Add(Kills(bob, bot), 4);
  // Leaves Bob's kills at 25 but is still a death for Cy.
  morning.Add(Kills(bob, cy));  // same team: a team kill
  morning.Add(Kills(ab, bob), 2);
  morning.Add(Kills(bot, bob), 2);
  morning.Add(Kills(cy, ab), 3);
  morning.Add(Kills(al, ab));  // same team
  morning.Add(Suicide(x), 3);
  folder.Write("l0305000.log", morning.Closed());

  LogFile later("03/05/2002 - 09:00:00");
  // Each planting followed by a bombed target is one plant, so these four lines give Bob two.
  later.Add(Triggers(bob, "Planted_The_Bomb"));
  later.Add(kTargetBombed);
  later.Add(Triggers(bob, "Planted_The_Bomb"));
  later.Add(kTargetBombed);
  // This bomb is defused and no bombed target follows before Al plants again, so it does not count
  // as a plant. Al ends with one, from the second planting.
  later.Add(Triggers(al, "Planted_The_Bomb"));
  later.Add(Triggers(cy, "Defused_The_Bomb"));
  later.Add(Triggers(al, "Planted_The_Bomb"));
  later.Add(kTargetBombed);
  later.Add(Triggers(bob, "Defused_The_Bomb"));
  later.Add(Triggers(cy, "Defused_The_Bomb"));
  later.Add(Triggers(cy, "Rescued_A_Hostage"), 4);
  later.Add(Triggers(x, "Rescued_A_Hostage"), 2);
  later.Add(Triggers(ab, "Rescued_A_Hostage"), 5);
  // The number jumps from 000 to 007, so the walk over the day's logs has to go on past names that
  // do not exist.
  folder.Write("l0305007.log", later.Closed());
}

TEST(ReportRun, ClanPageMatchesThePageWrittenByHand) {
  TempFolder folder;
  WriteClanWeek(folder);
  // The page has to replace this text completely: anything left of it would break the comparison
  // below.
  folder.Write("stats.htm", "an older page, longer than nothing at all\r\n");
  // Fixed at 5 March 2002, 09:07:03, so the date and time in the page can be part of the golden
  // file.
  RunResult run = RunIn(folder, {2002, 3, 5, 9, 7, 3});

  EXPECT_EQ(run.status, 0) << run.messages;
  // Every line of the logs was placed: only the start record.
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n");
  // Compared as a plain condition, so that a failure prints the page that was made and not both
  // pages in escaped form.
  EXPECT_TRUE(folder.Read("stats.htm") == ReadGolden("report_clan.htm"))
      << "stats.htm differs from tests/data/report_clan.htm; the run left:\n"
      << folder.Read("stats.htm");
  EXPECT_EQ(MessageRows(run.dump),
            (std::vector<std::string>{"FINISHED LOG ANALYSIS", "BUILDING STATS.HTM please wait...",
                                      "Month 3   Day 5", "Processing finished",
                                      "Your rankings can be found in stats.htm", "Press T to end",
                                      "", "", ""}));
}

TEST(ReportRun, AllBotsPageHasNoRowsAndNoAwards) {
  TempFolder folder;
  const Player zed{"Zed", "1", "BOT", "TERRORIST"};
  const Player yul{"Yul", "2", "BOT", "CT"};
  // Blocking bots leaves nobody to rank, since both players have BOT as their id. They are still
  // players found in the logs, so this is not the case of an empty page tested below.
  folder.Write("fragbok.cfg", Lines({"BotBlock 1", "DaysToLog 1", "EOF"}));
  LogFile log("12/31/2003 - 23:00:00");
  log.Add(Joins(zed));
  log.Add(Joins(yul));
  log.Add(Kills(zed, yul), 3);
  // Gives a bot a count that could win an award, which must not show up in the page.
  log.Add(Triggers(yul, "Rescued_A_Hostage"));
  folder.Write("l1231000.log", log.Closed());
  RunResult run = RunIn(folder, {2003, 12, 31, 23, 59, 58});

  EXPECT_EQ(run.status, 0) << run.messages;
  EXPECT_TRUE(folder.Read("stats.htm") == ReadGolden("report_all_bots.htm"))
      << "stats.htm differs from tests/data/report_all_bots.htm; the run left:\n"
      << folder.Read("stats.htm");
  // The closing lines start again at row 19, over the bots note: none of the
  // note stays after "Processing finished".
  EXPECT_EQ(MessageRows(run.dump),
            (std::vector<std::string>{"FINISHED LOG ANALYSIS", "BUILDING STATS.HTM please wait...",
                                      "Month 12   Day 31", "Processing finished",
                                      "Your rankings can be found in stats.htm", "Press T to end",
                                      "", "", ""}));
}

TEST(ReportRun, NoPlayersLeavesAnEmptyPage) {
  TempFolder folder;
  folder.Write("fragbok.cfg", Lines({"DaysToLog 2", "EOF"}));
  // The old page has to be emptied even though there is nothing to put in its place.
  folder.Write("stats.htm", "last week's page\r\n");
  // A log with no player in it: the server started and stopped.
  LogFile quiet("07/09/2004 - 10:00:00");
  // A line starting with "Server" is dropped without a record and without a player, so the error
  // log holds just the two lines checked below.
  quiet.Add("Server cvars start");
  folder.Write("l0709000.log", quiet.Closed());
  RunResult run = RunIn(folder, {2004, 7, 9, 10, 30, 0});

  EXPECT_EQ(run.status, 0) << run.messages;
  // Two days ending on 9 July start on 8 July, and the log names in the message follow from those
  // dates. The folder is expected in resolved form, so the path is resolved here as well.
  EXPECT_EQ(run.messages, "fragbok: no player was found in the log lines in " +
                              std::filesystem::weakly_canonical(folder.path()).string() +
                              " for DaysToLog 2, the days 2004-07-08 to 2004-07-09 (l0708000.log "
                              "to l0709300.log, and the later servers' logs of those days); "
                              "stats.htm is now empty\n");
  EXPECT_TRUE(folder.Exists("stats.htm"));
  EXPECT_EQ(folder.Read("stats.htm"), "");
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\nFragbok found no stats to process\r\n");
  // There is no row about where the rankings can be found, so the end prompt stands one row higher
  // than after a run with players.
  EXPECT_EQ(MessageRows(run.dump),
            (std::vector<std::string>{"FINISHED LOG ANALYSIS", "BUILDING STATS.HTM please wait...",
                                      "Month 7   Day 9", "Processing finished", "Press T to end",
                                      "", "", "", ""}));
}

// A day's log in which Ann kills Ben once, on 9 July 2004.
void WriteOneKill(const TempFolder& folder, const std::string& config) {
  // Two teams, so the kill is an ordinary one and both players come into the table.
  const Player ann{"Ann", "1", "STEAM_0:1:1", "CT"};
  const Player ben{"Ben", "2", "STEAM_0:1:2", "TERRORIST"};
  folder.Write("fragbok.cfg", config);
  LogFile log("07/09/2004 - 10:00:00");
  log.Add(Joins(ann));
  log.Add(Joins(ben));
  log.Add(Kills(ann, ben));
  folder.Write("l0709000.log", log.Closed());
}

TEST(ReportRun, HomeLinkAsTheConfigurationWritesIt) {
  // One line of the configuration and the link line it should give; the rest of the run is the
  // same for all cases.
  struct HomeCase {
    const char* what;
    std::string chome_line;  // the CHOME line of fragbok.cfg
    std::string link_line;   // empty: no link line
  };
  const HomeCase cases[] = {
      {"NONE: no link", "CHOME NONE", ""},
      {"no CHOME line: NONE by default", "", ""},
      {"none in lower case is an address", "CHOME none",
       "<a href =\"none\">Return to Home Page</a>"},
      {"None as well", "CHOME None", "<a href =\"None\">Return to Home Page</a>"},
      {"key and separator only: an empty address", "CHOME ",
       "<a href =\"\">Return to Home Page</a>"},
      {"the key alone: an empty address", "CHOME", "<a href =\"\">Return to Home Page</a>"},
      {"blanks after the address are kept", "CHOME http://x.example/  ",
       "<a href =\"http://x.example/  \">Return to Home Page</a>"},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so no page or error log of an earlier case can be read by
    // mistake.
    TempFolder folder;
    WriteOneKill(folder, Lines({c.chome_line, "DaysToLog 1", "EOF"}));
    RunResult run = RunIn(folder, {2004, 7, 9, 10, 30, 0});
    EXPECT_EQ(run.status, 0) << run.messages;
    std::string expected = Lines({"<HTML>", "<HEAD>", "<TITLE>Player Rankings Table</TITLE>",
                                  "<BODY BGCOLOR=\"#000000\" text=\"#ffffff\">"});
    // The link has its place between the body tag and the heading. Without a link the heading has
    // to follow at once, with no blank line.
    if (!c.link_line.empty()) expected += c.link_line + "\r\n";
    expected += "<CENTER><H1>Player Rankings</H1></CENTER>\r\n<table ";
    std::string page = folder.Read("stats.htm");
    // Compares the start of the page as far as the table's opening tag. A page that is too short
    // fails here as well, as substr then returns what there is.
    EXPECT_EQ(page.substr(0, expected.size()), expected);
  }
}

TEST(ReportRun, FullDiskWhileThePageIsWrittenIsACrashStop) {
  TempFolder folder;
  WriteOneKill(folder, Lines({"DaysToLog 1", "EOF"}));
  // On Linux this device can be opened but fails writes with "no space left", so the error comes
  // while the page is written and not when it is created.
  std::filesystem::create_symlink("/dev/full", folder.path() / "stats.htm");
  RunResult run = RunIn(folder, {2004, 7, 9, 10, 30, 0});

  EXPECT_EQ(run.status, 1);
  // The crash record quotes the last line read: the closing line of the log.
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\nPROGRAM CRASH :" +
                                           LogLine("Log file closed", "07/09/2004 - 10:00:00") +
                                           "   ERR CODE 61 \r\n");
  // No closing lines and no end prompt after a crash.
  EXPECT_EQ(run.dump.find("Processing finished"), std::string::npos) << run.dump;
  EXPECT_EQ(run.dump.find("Press T to end"), std::string::npos) << run.dump;
}

// ---------------------------------------------------------------------------
// The real program on generated logs for today's dates.

struct Today {
  // Compared as a whole in Run, to see whether the date changed while the program was running.
  int year, month, day;
  bool operator==(const Today&) const = default;
};
Today Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0, so a tm_mon of 6 is July and becomes
  // 7.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Months count from 1 in Today, so the index is the month less one.
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// The rows of the ranking table of a page: each row's cells, name included.
std::vector<std::vector<std::string>> TableRows(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> rows;
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind("<table ", 0) != 0) ++i;
  i += 13;  // the table line and the header row
  // A row takes 12 lines: the opening tag, ten cells and the closing tag. The length is tested
  // first, so a page cut off inside a row ends the loop and is not read past its end.
  while (i + 12 <= lines.size() && lines[i] == "<tr align=\"center\">") {
    std::vector<std::string> cells;
    for (size_t c = 1; c <= 10; ++c) {
      const std::string& cell = lines[i + c];
      EXPECT_TRUE(cell.starts_with("<td>") && cell.ends_with("</td>")) << cell;
      // The tags take 4 and 5 characters, so "<td> 1 </td>" gives " 1 ". A shorter cell is kept as
      // it is, because the subtraction would wrap round.
      cells.push_back(cell.size() >= 9 ? cell.substr(4, cell.size() - 9) : cell);
    }
    EXPECT_EQ(lines[i + 11], "</tr>");
    rows.push_back(cells);
    i += 12;
  }
  // Fails when the page has no table or breaks off inside it. The check after it needs the same
  // condition before it may read lines[i].
  EXPECT_LT(i, lines.size());
  if (i < lines.size()) {
    EXPECT_EQ(lines[i], "</table>");
  }
  return rows;
}

// HH:MM:SS on a 24-hour clock.
bool IsClockTime(const std::string& text) {
  auto two_digits = [&text](size_t at, char highest_first) {
    return text[at] >= '0' && text[at] <= highest_first && text[at + 1] >= '0' &&
           text[at + 1] <= '9';
  };
  // The length is tested first, so the positions read after it exist.
  return text.size() == 8 && text[2] == ':' && text[5] == ':' && two_digits(0, '2') &&
         two_digits(3, '5') && two_digits(6, '5');
}

struct BinaryRun {
  int status;
  std::string screen;
  std::string page;
  bool date_changed;  // the run went past midnight: today's date is unsure
};

class GeneratedLogsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed seed asks for the same sample each time. The three days have to agree with the
    // period that ExpectCompletePage looks for in the page.
    Outcome made = WriteSampleLogs(folder_, {"--days", "3", "--config", "--seed", "11",
                                             "--lines-per-day", "400", "--bots", "4"});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // logs.
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // Has to be called before Run, which reads the configuration.
  void BlockBots() {
    std::string config = folder_.Read("fragbok.cfg");
    size_t at = config.find("BotBlock 0");
    // Without this stop a missing entry would make the next line write outside the text.
    ASSERT_NE(at, std::string::npos) << config;
    // The key and its blank are 9 characters, so this is the digit itself.
    config[at + 9] = '1';
    folder_.Write("fragbok.cfg", config);
  }

  BinaryRun Run() {
    // Taken before the start and compared with the date after the end. If they differ, nobody can
    // tell which of the two days the page should show.
    Today before = Now();
    Outcome run = RunFragbok(folder_);
    messages_ = run.err;
    today_ = before;
    return {run.status, run.out, folder_.Read("stats.htm"), !(Now() == before)};
  }

  // The Players field of the final screen: how many players the logs named.
  int PlayersShown(const std::string& screen) {
    // The frame character takes three bytes in UTF-8. label.size() counts bytes too, so the number
    // starts exactly behind the label.
    const std::string label = "Players      \xE2\x94\x82 ";  // the label, then the frame
    size_t at = screen.find(label);
    EXPECT_NE(at, std::string::npos) << screen;
    // The assertions that leave a function need one that returns nothing, so this one returns by
    // hand. The -1 marks a count that could not be read.
    if (at == std::string::npos) return -1;
    size_t count_end = screen.find(" / ", at + label.size());
    EXPECT_NE(count_end, std::string::npos) << screen;
    if (count_end == std::string::npos) return -1;
    // Takes the text between the label and the slash: from "12 / 1000" it reads 12.
    return std::stoi(screen.substr(at + label.size(), count_end - at - label.size()));
  }

  // Relies on today_ and messages_ as the last Run left them, so a run has to come first.
  void ExpectCompletePage(const BinaryRun& run, size_t rows_expected) {
    EXPECT_EQ(run.status, 0) << messages_;
    EXPECT_TRUE(run.page.ends_with("</center>\r\n</BODY>\r\n</HTML>\r\n"));
    std::vector<std::string> lines = SplitLines(run.page, "\r\n");
    for (const std::string& line : lines) {
      // A single CR or LF left inside a line shows that some line was ended in another way, since
      // the text was split at the pairs.
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a line not ended by CR LF";
    }
    // Makes sure that the positions counted from the end, such as n - 5, exist.
    ASSERT_GE(lines.size(), 8u);
    size_t n = lines.size();
    char date[64];
    // The day is padded to two digits, so the 5th is written as 05. The time that follows is not
    // known beforehand and is checked by its form alone.
    std::snprintf(date, sizeof date, "Last Updated : %02d %s %d at ", today_.day,
                  kMonths[today_.month - 1], today_.year);
    EXPECT_TRUE(lines[n - 5].starts_with(date)) << lines[n - 5];
    // The minimum keeps substr from throwing when the line is shorter than the expected beginning.
    // The time is then empty and fails the next check.
    std::string time = lines[n - 5].substr(std::min(lines[n - 5].size(), std::strlen(date)));
    EXPECT_TRUE(IsClockTime(time)) << lines[n - 5];
    EXPECT_EQ(lines[n - 4], "Stats for the last 3 days");

    std::vector<std::vector<std::string>> rows = TableRows(lines);
    ASSERT_EQ(rows.size(), rows_expected);
    ASSERT_FALSE(rows.empty());
    for (size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r + 1));
      EXPECT_EQ(rows[r][0], " " + std::to_string(r + 1) + " ");
      // A raw mark in the name cell would be read as a tag by a browser.
      EXPECT_EQ(rows[r][1].find_first_of("<>"), std::string::npos) << rows[r][1];
      if (r > 0) {
        // The last cell may not grow from one row to the next. Equal values are allowed.
        EXPECT_LE(std::stol(rows[r][9]), std::stol(rows[r - 1][9]));
      }
    }
    // Every award line names the number of ranked players, here all of them.
    std::string of_ranked = "/ " + std::to_string(rows.size()) + " ) with";
    int award_lines = 0;
    for (const std::string& line : lines) {
      if (line.find(") with") == std::string::npos) continue;
      ++award_lines;
      EXPECT_NE(line.find(of_ranked), std::string::npos) << line;
    }
    // Without this the loop would also pass on a page that has no award lines.
    EXPECT_GE(award_lines, 1);
  }

  // Screen rows 17 to 25. Row 20 is handed in by the caller, and the date in row 19 is that of the
  // last Run.
  std::vector<std::string> ExpectedMessageRows(const std::string& row20) const {
    return {"FINISHED LOG ANALYSIS",
            "BUILDING STATS.HTM please wait...",
            "Month " + std::to_string(today_.month) + "   Day " + std::to_string(today_.day),
            row20,
            "Your rankings can be found in stats.htm",
            "Press T to end",
            "",
            "",
            ""};
  }

  TempFolder folder_;
  Today today_{};
  std::string messages_;  // what the last run wrote to standard error
};

TEST_F(GeneratedLogsRun, EveryPlayerRankedWhenBotsCount) {
  BinaryRun run = Run();
  // The dates in the page and the days covered both depend on today, so a run over midnight proves
  // nothing either way.
  if (run.date_changed) GTEST_SKIP() << "the date changed during the run";
  int players = PlayersShown(run.screen);
  ASSERT_GT(players, 0);
  // No bot is blocked here, so the number of rows has to equal the number of players on the
  // screen.
  ExpectCompletePage(run, static_cast<size_t>(players));
  EXPECT_EQ(MessageRows(run.screen), ExpectedMessageRows("Processing finished"));
}

TEST_F(GeneratedLogsRun, BotsLeftOutWhenBlocked) {
  BlockBots();
  BinaryRun run = Run();
  if (run.date_changed) GTEST_SKIP() << "the date changed during the run";
  int players = PlayersShown(run.screen);
  std::vector<std::string> lines = SplitLines(run.page, "\r\n");
  // The count comes from the page itself, so the row check in ExpectCompletePage cannot fail here.
  // What shows that bots were left out is the comparison with the screen's count.
  size_t rows = TableRows(lines).size();
  EXPECT_LT(rows, static_cast<size_t>(players));  // the generated server has bots
  ExpectCompletePage(run, rows);
  EXPECT_EQ(MessageRows(run.screen), ExpectedMessageRows("Processing finished"));
}

}  // namespace
}  // namespace fragbok::testing
