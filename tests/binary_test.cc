// The real fragbok program, started as an operator or cron would start it:
// in a server folder, with input from /dev/null and output into a pipe, or
// on a terminal; and its command line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/number_text.h"
#include "child_process.h"
#include "terminal_harness.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::ExpectModesRestored;
using testing::Outcome;
using testing::Pane;
using testing::PidCommand;
using testing::RunFragbok;
using testing::Spawn;
using testing::TempFolder;
using namespace std::chrono_literals;

// --- Starting the program ---------------------------------------------------

// Standard input from /dev/null, standard output and error into pipes, on
// an xterm as far as TERM tells.
Outcome RunPiped(const TempFolder& folder, const std::vector<std::string>& args = {}) {
  Spawn how;
  how.args = args;
  how.term = "xterm";
  how.deadline = 30s;
  return RunFragbok(folder, how);
}

// --- What the program should show ------------------------------------------

struct Today {
  int month, day;
};

// Today's date less `days` in the local calendar, as "YYYY-MM-DD" and as the
// "MMDD" of a log's name.
std::pair<std::string, std::string> DaysAgo(int days) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  local.tm_hour = 12;
  local.tm_mday -= days;
  local.tm_isdst = -1;
  std::mktime(&local);
  char iso[16], name[8];
  std::strftime(iso, sizeof iso, "%Y-%m-%d", &local);
  std::strftime(name, sizeof name, "%m%d", &local);
  return {iso, name};
}

Today Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return {local.tm_mon + 1, local.tm_mday};
}

std::string TwoDigits(int n) {
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string LogName(Today today, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "l%02d%02d%03d.log", today.month, today.day, number);
  return name;
}

// The freshly drawn screen as the plain dump writes it, one string per row.
std::vector<std::string> DrawnRows() {
  std::ifstream in(std::string(FRAGBOK_TEST_DATA) + "/status_screen_drawn.txt", std::ios::binary);
  EXPECT_TRUE(in);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  EXPECT_EQ(rows.size(), 25u);
  return rows;
}

std::string Dump(const std::vector<std::string>& rows) {
  std::string dump;
  for (const std::string& row : rows) dump += row + "\n";
  return dump;
}

// The dump of a run that found no logs: the last day shown, the closing lines.
std::string NoLogsDump(Today today) {
  std::vector<std::string> rows = DrawnRows();
  rows[4].replace(rows[4].find("Beans"), 5, TwoDigits(today.day) + "/" + TwoDigits(today.month));
  rows[16] = "FINISHED LOG ANALYSIS";
  rows[17] = "BUILDING STATS.HTM please wait...";
  rows[18] = "Month" + NumberText(int64_t{today.month}) + "  Day" + NumberText(int64_t{today.day});
  rows[18].erase(rows[18].find_last_not_of(' ') + 1);
  rows[19] = "Processing finished";
  rows[20] = "Press T to end";
  return Dump(rows);
}

std::set<std::string> Entries(const TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool SameDay(Today a, Today b) { return a.month == b.month && a.day == b.day; }

// --- Tests -------------------------------------------------------------------

TEST(Binary, WithoutATerminalPrintsOnlyThePlainDumpAndEnds) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "EOF\r\n");
  Today today = Now();
  Outcome run = RunPiped(folder);
  if (!SameDay(today, Now())) GTEST_SKIP() << "the date changed during the run";
  EXPECT_EQ(run.status, 0);
  // Standard output holds only the screen; the empty page is told of apart.
  // The notice names the folder and the days whose logs were tried.
  auto [first, first_name] = DaysAgo(6);
  auto [last, last_name] = DaysAgo(0);
  EXPECT_EQ(run.err, "fragbok: no log line was found in " +
                         std::filesystem::canonical(folder.path()).string() +
                         " for DaysToLog 7, the days " + first + " to " + last + " (l" +
                         first_name + "000.log to l" + last_name +
                         "300.log, and the later servers' logs of those days); stats.htm is now "
                         "empty\n");
  EXPECT_EQ(run.out, NoLogsDump(today));
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\nFragbok found no stats to process\r\n");
  EXPECT_EQ(folder.Read("stats.htm"), "");
}

TEST(Binary, StartUpFailurePrintsOnlyItsMessage) {
  TempFolder folder;
  folder.Write("stats.htm", "last run's page");
  Outcome run = RunPiped(folder);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, testing::NoSettingsMessage(folder.path()));
  EXPECT_EQ(Entries(folder), std::set<std::string>{"stats.htm"});
  EXPECT_EQ(folder.Read("stats.htm"), "last run's page");
}

TEST(Binary, CrashShowsTheScreenOnOutputAndTheNoticeOnError) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
  Today today = Now();
  std::filesystem::create_directory(folder.path() / LogName(today, 0));
  Outcome run = RunPiped(folder);
  if (!SameDay(today, Now())) GTEST_SKIP() << "the date changed during the run";
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> rows = DrawnRows();
  rows[4].replace(rows[4].find("Beans"), 5, TwoDigits(today.day) + "/" + TwoDigits(today.month));
  const std::string crash = "PROGRAM CRASH :   ERR CODE 75 " + NumberText(int64_t{kAtLogOpen});
  rows[5] = crash + std::string(79 - crash.size(), ' ') + "│";
  EXPECT_EQ(run.out, Dump(rows));
  EXPECT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\nPROGRAM CRASH :   ERR CODE 75 \r\n");
}

TEST(Binary, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    enum { kUsage, kVersion, kBadArgument } shows;
  };
  const Case cases[] = {
      {{"--help"}, 0, Case::kUsage},
      {{"-h"}, 0, Case::kUsage},
      {{"--version"}, 0, Case::kVersion},
      {{"--bogus"}, 2, Case::kBadArgument},
      {{"-x"}, 2, Case::kBadArgument},
      {{"--HELP"}, 2, Case::kBadArgument},
      {{"help"}, 2, Case::kBadArgument},
      {{""}, 2, Case::kBadArgument},
      {{"--help", "extra"}, 2, Case::kBadArgument},
      {{"--version", "--help"}, 2, Case::kBadArgument},
      // --json goes with a run or with --settings only.
      {{"--json", "--help"}, 2, Case::kBadArgument},
      {{"--version", "--json"}, 2, Case::kBadArgument},
      {{"--json", "extra"}, 2, Case::kBadArgument},
      {{"--json", "--settings", "--json", "extra"}, 2, Case::kBadArgument},
      {{"--JSON"}, 2, Case::kBadArgument},
  };
  TempFolder usage_folder;
  const std::string usage = RunPiped(usage_folder, {"--help"}).out;
  ASSERT_NE(usage.find("fragbok"), std::string::npos) << usage;
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    // A folder the program could run in: an argument must keep it from doing so.
    TempFolder folder;
    folder.Write("fragbok.cfg", "EOF\r\n");
    folder.Write("fbkerr.log", "last run's log");
    folder.Write("stats.htm", "last run's page");
    const std::set<std::string> before = Entries(folder);
    Outcome run = RunPiped(folder, c.args);
    EXPECT_EQ(run.status, c.exit_code);
    switch (c.shows) {
      case Case::kUsage:
        EXPECT_EQ(run.out, usage);
        EXPECT_EQ(run.err, "");
        break;
      case Case::kVersion:
        EXPECT_EQ(run.out, "FragBok v0.4\n");
        EXPECT_EQ(run.err, "");
        break;
      case Case::kBadArgument: {
        EXPECT_EQ(run.out, "");
        // One line of error, then the usage.
        size_t line_end = run.err.find('\n');
        ASSERT_NE(line_end, std::string::npos) << run.err;
        EXPECT_NE(run.err.substr(0, line_end).find("fragbok"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.substr(line_end + 1), usage);
        break;
      }
    }
    EXPECT_EQ(Entries(folder), before);
    EXPECT_EQ(folder.Read("fbkerr.log"), "last run's log");
    EXPECT_EQ(folder.Read("stats.htm"), "last run's page");
  }
}

// The settings check reads the folder's fragbok.cfg as a run would and
// changes nothing in the folder.
TEST(Binary, SettingsShowsHowTheFileIsRead) {
  struct Case {
    const char* what;
    std::string config;  // empty: no fragbok.cfg
    int exit_code;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"a file with a mistake", "MaxPlayers 2000\r\nDaysToLog 100\r\nEOF\r\n", 0,
       testing::ListingWith({"MaxPlayers   line 1     2000",
                             "DisplayTop   default    0 (every place, 2000)",
                             "DaysToLog    line 2     10"}),
       "fragbok: fragbok.cfg line 2: DaysToLog takes 2 characters from column 11: \"100\" is read "
       "as 10\n"},
      {"no fragbok.cfg", "", 2, "", "{no settings}"},
      {"a file a run stops at", "SAkill 1e39\r\neof\r\n", 2, "",
       "fragbok: fragbok.cfg: Overflow: line 1: SAkill 1e39 is too large: a setting holds "
       "numbers from -3.4e38 to 3.4e38\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (!c.config.empty()) folder.Write("fragbok.cfg", c.config);
    folder.Write("fbkerr.log", "last run's log");
    folder.Write("stats.htm", "last run's page");
    const std::set<std::string> before = Entries(folder);
    Outcome run = RunPiped(folder, {"--settings"});
    EXPECT_EQ(run.status, c.exit_code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err,
              c.err == "{no settings}" ? testing::NoSettingsMessage(folder.path()) : c.err);
    EXPECT_EQ(Entries(folder), before);
    EXPECT_EQ(folder.Read("fbkerr.log"), "last run's log");
    EXPECT_EQ(folder.Read("stats.htm"), "last run's page");
  }
}

// Asked with --json, before or after, the listing ends by saying that a run
// writes stats.json; the folder stays as it was.
TEST(Binary, SettingsWithJsonSayThatARunWritesStatsJson) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--settings", "--json"}, {"--json", "--settings"}}) {
    SCOPED_TRACE(args[0]);
    TempFolder folder;
    folder.Write("fragbok.cfg", "DaysToLog 3\r\nEOF\r\n");
    folder.Write("stats.json", "last run's data");
    const std::set<std::string> before = Entries(folder);
    Outcome plain = RunPiped(folder, {"--settings"});
    Outcome run = RunPiped(folder, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, plain.out + "stats.json   --json     written beside stats.htm\n");
    EXPECT_EQ(run.err, plain.err);
    EXPECT_EQ(Entries(folder), before);
    EXPECT_EQ(folder.Read("stats.json"), "last run's data");
  }
}

// On a terminal the warnings come once the terminal is given back, below the screen.
TEST(Binary, OnATerminalTheWarningsFollowTheScreen) {
  NEED_TMUX();
  TempFolder folder;
  folder.Write("fragbok.cfg", "CHOME NONE \r\nEOF\r\n");
  Pane pane(folder, 80, 25, FRAGBOK_BINARY);
  ASSERT_TRUE(pane.BytesShow("Press T to end")) << pane.Bytes();
  EXPECT_EQ(pane.Bytes().find("fragbok.cfg line"), std::string::npos) << "a warning on the screen";
  pane.Keys("t");
  ASSERT_EQ(pane.Status(), 0) << "t did not end the run";
  std::string out = pane.ProgramBytes();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  const std::string warning =
      "fragbok: fragbok.cfg line 1: CHOME is read as \"NONE \", a link: only NONE without blanks "
      "around it writes no link";
  ASSERT_TRUE(out.ends_with(warning)) << out;
  EXPECT_LT(out.rfind("\x1b[?25h"), out.size() - warning.size()) << "the cursor is shown first";
}

TEST(Binary, OnATerminalOnlyTEndsTheWaitAndTheTerminalIsGivenBack) {
  NEED_TMUX();
  TempFolder folder;
  folder.Write("fragbok.cfg", "EOF\r\n");
  Pane pane(folder, 80, 25, FRAGBOK_BINARY);
  ASSERT_TRUE(pane.BytesShow("Press T to end")) << pane.Bytes();
  EXPECT_NE(pane.Bytes().find("\x1b[?25l"), std::string::npos) << "cursor hidden";
  EXPECT_NE(pane.Bytes().find("┌─────────────┬"), std::string::npos);
  pane.KeyBytes("x");
  pane.KeyBytes("\x1b[A");  // arrow up
  pane.KeyBytes("\x1bOt");  // keypad 4
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(pane.Ended()) << "only T or t ends the wait";
  pane.Keys("t");
  ASSERT_EQ(pane.Status(), 0) << "t did not end the run";
  std::string out = pane.ProgramBytes();
  EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l")) << "cursor shown again at the end";
  // The shell prompt comes below the last row written: the prompt's row 21.
  std::smatch place;
  std::string last_row;
  for (auto it = out.cbegin();
       std::regex_search(it, out.cend(), place, std::regex("\x1b\\[([0-9]+)(;[0-9]+)?H"));
       it = place[0].second) {
    last_row = place[1];
  }
  EXPECT_EQ(last_row, "22");
  ExpectModesRestored(folder, pane);
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\nFragbok found no stats to process\r\n");
}

// The status is the handler's own: a program killed by the signal would have
// left the terminal's modes and its cursor as they were.
TEST(Binary, StoppedAtTheWaitItGivesTheTerminalBack) {
  NEED_TMUX();
  TempFolder folder;
  folder.Write("fragbok.cfg", "EOF\r\n");
  Pane pane(folder, 80, 25, PidCommand());
  ASSERT_TRUE(pane.BytesShow("Press T to end")) << pane.Bytes();
  ::kill(pane.ProgramPid(), SIGTERM);
  EXPECT_EQ(pane.Status(), 143);
  std::string out = pane.ProgramBytes();
  EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l"));
  ExpectModesRestored(folder, pane);
}

TEST(Binary, ResizedOrContinuedAtTheWaitTheScreenIsSentWholeAgain) {
  NEED_TMUX();
  // Nothing else is painted during the closing wait: a terminal that lost
  // the picture would keep showing a cut or foreign one.
  for (int signal_number : {SIGWINCH, SIGCONT}) {
    SCOPED_TRACE(signal_number);
    TempFolder folder;
    folder.Write("fragbok.cfg", "EOF\r\n");
    Pane pane(folder, 80, 25, PidCommand());
    ASSERT_TRUE(pane.BytesShow("Press T to end")) << pane.Bytes();
    std::this_thread::sleep_for(300ms);
    size_t before = pane.Bytes().size();
    ::kill(pane.ProgramPid(), signal_number);
    ASSERT_TRUE(pane.BytesShow("\x1b[25;1H", before)) << "not drawn again";
    pane.KeyBytes("x");
    std::this_thread::sleep_for(300ms);
    std::string again = pane.Bytes().substr(before);
    EXPECT_EQ(again.find('x'), std::string::npos) << "keys are not echoed";
    for (int row = 1; row <= 25; ++row) {
      EXPECT_NE(again.find("\x1b[" + std::to_string(row) + ";1H"), std::string::npos) << row;
    }
    EXPECT_NE(again.find("\x1b[?25l"), std::string::npos) << "cursor hidden again";
    EXPECT_FALSE(pane.Ended());
    pane.Keys("t");
    EXPECT_EQ(pane.Status(), 0);
    ExpectModesRestored(folder, pane);
  }
}

// A terminal that cannot place the cursor gets the plain dump, no control byte.
TEST(Binary, ADumbTerminalGetsThePlainDump) {
  NEED_TMUX();
  TempFolder folder;
  folder.Write("fragbok.cfg", "EOF\r\n");
  Today today = Now();
  Pane pane(folder, 80, 25, std::string("TERM=dumb ") + FRAGBOK_BINARY);
  EXPECT_TRUE(pane.BytesShow("Press T to end\r\n")) << pane.Bytes();
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(pane.Ended()) << "it waits for T on a terminal";
  pane.Keys("T");
  int status = pane.Status();
  if (!SameDay(today, Now())) GTEST_SKIP() << "the date changed during the run";
  EXPECT_EQ(status, 0);
  std::string out = pane.ProgramBytes();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no control sequence";
  // The terminal passes each line feed on as CR LF; a CR of the program's
  // own would stand before it.
  out = std::regex_replace(out, std::regex("\r\n"), "\n");
  // The typed T may be echoed after the dump, before the wait has the keys.
  EXPECT_EQ(out.substr(0, NoLogsDump(today).size()), NoLogsDump(today));
  ExpectModesRestored(folder, pane);
}

}  // namespace
}  // namespace fragbok
