// Whole runs of RunProgram in a temporary server folder with a fixed date and
// scripted keys: the files each way of ending leaves behind, the exit status,
// the closing wait, and start-up failures that must not touch the last run's
// fbkerr.log and stats.htm.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/number_text.h"
#include "run/run_program.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::FixedClock;
using testing::Lines;
using testing::LogLine;
using testing::TempFolder;

// Fixed at 14 May 2004, so that today's logs are named l0514NNN.log in these tests and a seven-day
// walk begins at l0508000.log, whatever the machine's own date is.
const LocalTime kToday{2004, 5, 14, 10, 0, 0};

// What is left of one run once RunObserved has returned. The display, the keyboard and the message
// stream are locals there, so their counts and text are copied into this struct.
struct Observed {
  // The status starts at -1, which no test here expects, so a run that set nothing cannot pass for
  // one that ended with 0.
  int status = -1;
  std::string messages;
  int starts = 0, finals = 0, stops = 0;
  // Both stay -1 when no key was ever asked for. That differs from 0, which says that a key was
  // asked for before any final screen or stop.
  int finals_at_first_key = -1, stops_at_first_key = -1;
  // The script's characters that were never taken. With kKeys, 7 left means that no wait took
  // place and 2 left means that the wait ended at the t.
  size_t keys_left = 0;
  ScreenModel screen;
};

// Keys that show the wait ended at "t" and not at the end of the input.
const std::string kKeys =
    "x\x1b[At"
    "ZZ";

// Runs RunProgram in this process with a fixed clock, a scripted keyboard and a display that
// counts its calls, then gathers the results. The folder belongs to the caller, who fills it
// beforehand and can read the outputs afterwards. The default keys suit ExpectWaitedForT.
Observed RunObserved(const TempFolder& folder, LocalTime now = kToday,
                     const std::string& keys = kKeys) {
  FixedClock clock(now);
  testing::RecordingView display;
  testing::ScriptedKeyboard keyboard(keys);
  std::ostringstream messages;
  Observed run;
  // How the display stood when the first key was asked for: the final screen
  // must be up before the run waits.
  keyboard.before_first_key = [&] {
    // The display is captured by reference, so these are its counts at the moment of the first
    // key. Read after the run they would also hold what happened later, and the order of final
    // screen and wait could not be told.
    run.finals_at_first_key = display.finals;
    run.stops_at_first_key = display.stops;
  };
  RunPlatform platform{folder.path(), clock, keyboard, display, messages};
  // The screen model is the result's own member, so the tests can read its rows after the run is
  // over.
  run.status = RunProgram(platform, run.screen);
  run.messages = messages.str();
  run.starts = display.starts;
  run.finals = display.finals;
  run.stops = display.stops;
  run.keys_left = keyboard.left();
  return run;
}

// The field text of a status-screen row (column 16 on), trailing blanks cut.
std::string Field(const ScreenModel& screen, int row) {
  // Works for rows that hold a bar between label and field and another at the end. The blank in
  // front of a printed number is kept, so a count of 2 comes back as " 2".
  std::string text = screen.Row(row);
  // The search starts at byte 1 to pass over a bar at the very start of the row. The bar takes
  // several bytes in UTF-8, so its size is added to get past it, not 1.
  text = text.substr(text.find("│", 1) + std::string("│").size());
  text = text.substr(0, text.rfind("│"));
  // For a field of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased and the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The names come back as a set because a directory iterator promises no order. Subfolders are
// listed by name but not entered, so two results are equal when the same names stand in the
// folder, whatever the files hold.
std::set<std::string> Entries(const TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Holds only for a run given kKeys: x and the three characters of the arrow sequence are passed
// over, t ends the wait, and the two Z are left. A test with other keys has to check keys_left
// itself.
void ExpectWaitedForT(const Observed& run) {
  EXPECT_EQ(run.keys_left, 2u) << "the closing wait ends at t, after the other keys";
  EXPECT_EQ(run.finals_at_first_key, 1) << "the final screen is shown before the wait";
  // At the first key the terminal must not yet be given back, or the user would be asked for a key
  // with the final screen already gone.
  EXPECT_EQ(run.stops_at_first_key, 0);
  EXPECT_EQ(run.stops, 1) << "the terminal is given back at the end";
}

// With nothing but the end line in fragbok.cfg the defaults apply. DaysToLog is then 7, and
// counting today the walk runs from 8 to 14 May, which are the days the message must name.
TEST(RunControl, NoLogsGivesTheStartAndNoStatsRecordsAndAnEmptyPage) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "EOF\r\n");
  // The last run's outputs: both are replaced.
  folder.Write("fbkerr.log", "Output Log Started!\r\nl0513000.log was only a partial log\r\n");
  // The old page is not empty, so reading an empty stats.htm after the run proves that this run
  // cut it.
  folder.Write("stats.htm", "<HTML>\r\n<HEAD>\r\n");
  Observed run = RunObserved(folder);
  EXPECT_EQ(run.status, 0);
  // Under cron an empty page is told of on standard error.
  EXPECT_EQ(run.messages, "fragbok: no log line was found in " +
                              std::filesystem::weakly_canonical(folder.path()).string() +
                              " for DaysToLog 7, the days 2004-05-08 to 2004-05-14 (l0508000.log "
                              "to l0514300.log, and the later servers' logs of those days); "
                              "stats.htm is now empty\n");
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\nFragbok found no stats to process\r\n");
  EXPECT_TRUE(folder.Exists("stats.htm"));
  EXPECT_EQ(folder.Read("stats.htm"), "");
  EXPECT_EQ(run.starts, 1);
  EXPECT_EQ(run.finals, 1);
  ExpectWaitedForT(run);
  // The full list of names also shows that the run leaves no further file behind, such as a
  // half-written page under another name.
  EXPECT_EQ(Entries(folder), (std::set<std::string>{"fragbok.cfg", "fbkerr.log", "stats.htm"}));
}

// Without a T in the input the wait must still end, or a run whose input is closed or redirected
// would hang.
TEST(RunControl, TheEndOfTheInputEndsTheClosingWait) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "EOF\r\n");
  // No input at all, plain keys that are not T, and an escape sequence that breaks off in the
  // middle. The last one must not leave the run waiting for the rest of the sequence.
  for (const std::string keys : {"", "abc", "\x1b[1"}) {
    SCOPED_TRACE(keys);
    Observed run = RunObserved(folder, kToday, keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.keys_left, 0u);
    // With no keys at all, keys_left is 0 whether or not the run waited. This count is 1 only if a
    // key was really asked for, so it shows that the wait took place.
    EXPECT_EQ(run.finals_at_first_key, 1);
  }
}

// One walk over the logs. The three screen fields are compared as Field returns them: numbers with
// their leading blank, and empty texts where no line was read at all.
struct WalkCase {
  const char* what;
  std::string config;
  std::vector<std::pair<std::string, std::string>> logs;  // name, bytes
  std::string error_log;
  std::string current_log, lines_read, players;  // status-screen fields
};

// Each expected error log is put together in the order of the walk, so the comparison checks which
// logs were opened, in what order, and which of them lacked a closing line.
TEST(RunControl, LogsEndAtTheirClosingLineOrGetAPartialLogRecord) {
  const std::string start = "Output Log Started!\r\n";
  const std::string no_stats = "Fragbok found no stats to process\r\n";
  const std::string server = LogLine("Server cvars start");
  const std::string closed = LogLine("Log file closed");
  const WalkCase cases[] = {
      {"a closed log: no record, and the lines after its closing line are not read",
       "DaysToLog 1\r\nEOF\r\n",
       {{"l0514000.log", Lines({server, closed, server, "unreadable junk"})}},
       start + no_stats,
       "l0514000.log",
       " 2",
       " 0 / 1000"},
      {"a zero-byte log after a partial one keeps the Lines Read of the last",
       "DaysToLog 1\r\nEOF\r\n",
       {{"l0514000.log", Lines({server, server, server})}, {"l0514002.log", ""}},
       start + "l0514000.log was only a partial log\r\n" +
           "l0514002.log was only a partial log\r\n" + no_stats,
       "l0514002.log",
       " 3",
       " 0 / 1000"},
      {"today's files 000 to 300 are tried, 301 and yesterday's are not",
       "DaysToLog 1\r\nEOF\r\n",
       {{"l0514000.log", ""}, {"l0514300.log", ""}, {"l0514301.log", ""}, {"l0513300.log", ""}},
       start + "l0514000.log was only a partial log\r\n" +
           "l0514300.log was only a partial log\r\n" + no_stats,
       "l0514300.log",
       "",
       ""},
      {"a week's walk reads every day's logs in order",
       "EOF\r\n",
       {{"l0514007.log", ""}, {"l0508000.log", ""}, {"l0507300.log", ""}, {"l0511150.log", ""}},
       start + "l0508000.log was only a partial log\r\n" +
           "l0511150.log was only a partial log\r\n" + "l0514007.log was only a partial log\r\n" +
           no_stats,
       "l0514007.log",
       "",
       ""},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", c.config);
    for (const auto& [name, bytes] : c.logs) folder.Write(name, bytes);
    Observed run = RunObserved(folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.Read("fbkerr.log"), c.error_log);
    // No case brings a player, so the page is empty in each of them, also where lines were read.
    EXPECT_EQ(folder.Read("stats.htm"), "");
    // Rows 8, 11 and 14 of the status screen hold the current log, the lines read and the players.
    // If the layout of the screen moves, these numbers must move with it, here and in the tests
    // below.
    EXPECT_EQ(Field(run.screen, 8), c.current_log);
    EXPECT_EQ(Field(run.screen, 11), c.lines_read);
    EXPECT_EQ(Field(run.screen, 14), c.players);
    ExpectWaitedForT(run);
  }
}

// The log has no closing line, so this also shows that a partial log still counts towards the
// page: it gets its record in fbkerr.log, and its players are ranked all the same.
TEST(RunControl, APageIsWrittenWhenThereArePlayers) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
  // The second player joins on the log's last line.
  folder.Write("l0514000.log", Lines({LogLine("\"Bob<2><STEAM_0:1:7><>\" joined team \"CT\""),
                                      LogLine("\"Al<3><STEAM_0:1:8><>\" joined team \"CT\"")}));
  Observed run = RunObserved(folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\nl0514000.log was only a partial log\r\n");
  const std::string page = folder.Read("stats.htm");
  EXPECT_EQ(page.substr(0, 8), "<HTML>\r\n");
  // The closing tag has seven characters and its line end two, hence the 9. With the check of the
  // first eight bytes above, this shows that the page was written from its first line to its last.
  EXPECT_EQ(page.substr(page.size() - 9), "</HTML>\r\n");
  // The Players field shows the count before the line just read.
  EXPECT_EQ(Field(run.screen, 11), " 2");
  EXPECT_EQ(Field(run.screen, 14), " 1 / 1000");
  ExpectWaitedForT(run);
}

// A run that ranks nobody empties stats.htm and says where it looked: the
// folder, and the first and last day of the walk with their logs' names.
TEST(RunControl, AnEmptyRunNamesTheFolderAndTheDaysItTried) {
  // The notice is kept without its "fragbok: " in front and its line end, which the comparison
  // adds. "{folder}" stands for the path, which differs from run to run.
  struct Case {
    const char* what;
    std::string settings;
    LocalTime now;
    std::string log;  // l0102000.log, l0514000.log or none
    std::string notice;
  };
  // Both lines are known to the program but name no player. The run therefore has to say that no
  // player was found, not that no log line was.
  const std::string quiet = Lines({LogLine("Server cvars start"), LogLine("Log file closed")});
  const Case cases[] = {
      {"a week", "EOF\r\n", kToday, "",
       "no log line was found in {folder} for DaysToLog 7, the days 2004-05-08 to 2004-05-14 "
       "(l0508000.log to l0514300.log, and the later servers' logs of those days); stats.htm is "
       "now empty"},
      {"one day", "DaysToLog 1\r\nEOF\r\n", kToday, "",
       "no log line was found in {folder} for DaysToLog 1, the day 2004-05-14 (l0514000.log to "
       "l0514300.log, and the later servers' logs of those days); stats.htm is now empty"},
      {"across the new year",
       "DaysToLog 3\r\nEOF\r\n",
       {2005, 1, 2, 9, 0, 0},
       "",
       "no log line was found in {folder} for DaysToLog 3, the days 2004-12-31 to 2005-01-02 "
       "(l1231000.log to l0102300.log, and the later servers' logs of those days); stats.htm is "
       "now empty"},
      {"lines but no player", "DaysToLog 2\r\nEOF\r\n", kToday, quiet,
       "no player was found in the log lines in {folder} for DaysToLog 2, the days 2004-05-13 to "
       "2004-05-14 (l0513000.log to l0514300.log, and the later servers' logs of those days); "
       "stats.htm is now empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", c.settings);
    folder.Write("stats.htm", "<HTML>\r\nlast run's page\r\n");
    // The log is written under the name for 14 May whatever the case's date is, so a case that
    // brings a log must also use kToday, or the walk would not come across it.
    if (!c.log.empty()) folder.Write("l0514000.log", c.log);
    // The date is the case's own. From 2 January 2005 three days reach back to 31 December 2004,
    // so the first log name carries another month and the first date another year.
    Observed run = RunObserved(folder, c.now);
    EXPECT_EQ(run.status, 0);
    // The case is const, so the path is put into a copy. Every notice must hold the placeholder:
    // replace throws when find has given npos.
    std::string notice = c.notice;
    // 8 is the length of "{folder}". The path is resolved with weakly_canonical because the
    // program prints the resolved path, which differs from the plain one when the temporary folder
    // is reached through a link.
    notice.replace(notice.find("{folder}"), 8,
                   std::filesystem::weakly_canonical(folder.path()).string());
    EXPECT_EQ(run.messages, "fragbok: " + notice + "\n");
    EXPECT_EQ(folder.Read("stats.htm"), "");
  }
}

// A folder's name is shown as text: its escapes never reach the terminal.
TEST(RunControl, TheFolderNamedInAMessageKeepsItsControlBytesAsText) {
  FRAGBOK_SKIP_ON_WINDOWS("Windows names hold no control bytes");
  // Declared before the folder that is made inside it. Locals are destroyed in reverse order, so
  // the inner folder goes first.
  TempFolder holder;
  // The name holds the terminal sequence that clears the screen. Printed raw it would act on the
  // user's terminal, whereas the message must show it as the four characters \x1B followed by [2J.
  const std::filesystem::path odd = holder.path() / "logs\x1b[2J";
  std::filesystem::create_directory(odd);
  // The server folder is made inside the oddly named one, so the control byte stands in the middle
  // of the path. No fragbok.cfg is written there, as that failure is one whose message names the
  // folder.
  TempFolder folder(odd);
  Observed run = RunObserved(folder);
  EXPECT_EQ(run.status, 2);
  // Only the holder's path is taken from the file system. The odd part is spelled out by hand in
  // its escaped form, since resolving the whole path would give the raw byte back.
  EXPECT_EQ(run.messages, "fragbok: fragbok.cfg: File not found: no fragbok.cfg in " +
                              std::filesystem::weakly_canonical(holder.path()).string() +
                              "/logs\\x1B[2J/" + folder.path().filename().string() + "; " +
                              std::string(testing::kNoSettingsAdvice) + "\n");
}

// --- Start-up failures ------------------------------------------------------

struct StartUpCase {
  const char* what;
  // A function and not a text, because one case writes no file at all and another makes a folder
  // under the name fragbok.cfg.
  std::function<void(const TempFolder&)> config;
  std::string message;
};

// The settings must be accepted before an output is opened, the display started or a key asked
// for. A mistake in fragbok.cfg then costs the user nothing of the last run's results.
TEST(RunControl, StartUpFailuresTouchNoOutputFile) {
  // The bytes are captured by value. The returned function is called much later, when the
  // parameter of cfg no longer exists.
  auto cfg = [](std::string bytes) {
    return [bytes](const TempFolder& folder) { folder.Write("fragbok.cfg", bytes); };
  };
  // Where a case has two lines, the failure comes first and the warning after it. In the case with
  // eleven nines only ten characters are read, and 9999999999 in single precision prints as 1E+10,
  // which is the value that both lines name.
  const StartUpCase cases[] = {
      // "{folder}" stands for the test's folder.
      {"no fragbok.cfg", [](const TempFolder&) {},
       "fragbok: fragbok.cfg: File not found: no fragbok.cfg in {folder}; " +
           std::string(testing::kNoSettingsAdvice) + "\n"},
      {"an empty fragbok.cfg", cfg(""), std::string(testing::kNoEndLineMessage)},
      {"no EOF line", cfg("DaysToLog 3\r\nMaxPlayers 2000\r\n"),
       "fragbok: fragbok.cfg: Input past end of file: no line starts with EOF: end the settings "
       "with a line EOF\n"},
      // The warning that explains the failure follows it.
      {"an eof line in lower case", cfg("eof\r\n"),
       "fragbok: fragbok.cfg: Input past end of file: no line starts with EOF: end the settings "
       "with a line EOF\n"
       "fragbok: fragbok.cfg line 1: eof is not a key: letter case counts (EOF), so the line is "
       "ignored\n"},
      {"a weight beyond single precision", cfg("MaxPlayers 2000\r\nSAkill 1e39\r\nEOF\r\n"),
       "fragbok: fragbok.cfg: Overflow: line 2: SAkill 1e39 is too large: a setting holds numbers "
       "from -3.4e38 to 3.4e38\n"},
      {"a negative weight beyond single precision", cfg("SAdeath -4e38\r\nEOF\r\n"),
       "fragbok: fragbok.cfg: Overflow: line 1: SAdeath -4e38 is too large: a setting holds "
       "numbers from -3.4e38 to 3.4e38\n"},
      {"a capacity beyond single precision", cfg("\r\nMaxPlayers 1e39\r\nEOF\r\n"),
       "fragbok: fragbok.cfg: Overflow: line 2: MaxPlayers 1e39 is too large: a player table "
       "holds at most 2147483647 players\n"},
      {"a capacity beyond the 32-bit range", cfg("MaxPlayers 3e9\r\nEOF\r\n"),
       "fragbok: fragbok.cfg: Overflow: line 1: MaxPlayers 3E+09 is too large: a player table "
       "holds at most 2147483647 players\n"},
      // As a single-precision value 2147483647 is 2147483648, one too many.
      {"a capacity of 2^31 - 1 as written", cfg("MaxPlayers 2147483647\r\nEOF\r\n"),
       "fragbok: fragbok.cfg: Overflow: line 1: MaxPlayers 2.147484E+09 is too large: a player "
       "table holds at most 2147483647 players\n"},
      // The number its columns cut short is told below the failure.
      {"a capacity cut by its columns", cfg("MaxPlayers 99999999999\r\nEOF\r\n"),
       "fragbok: fragbok.cfg: Overflow: line 1: MaxPlayers 1E+10 is too large: a player table "
       "holds at most 2147483647 players\n"
       "fragbok: fragbok.cfg line 1: MaxPlayers takes 10 characters from column 12: "
       "\"99999999999\" is read as 1E+10\n"},
      {"fragbok.cfg is a folder",
       [](const TempFolder& folder) {
         std::filesystem::create_directory(folder.path() / "fragbok.cfg");
       },
       std::string("fragbok: fragbok.cfg: ") + FailureText(kPathFileAccessError) + "\n"},
  };
  for (const StartUpCase& c : cases) {
    SCOPED_TRACE(c.what);
    // With old outputs the bytes must stay the same, and in a fresh folder neither file may
    // appear. The second round catches a run that creates an output before it looks at the
    // settings.
    for (bool old_outputs : {true, false}) {
      SCOPED_TRACE(old_outputs ? "with the last run's outputs" : "in a fresh folder");
      TempFolder folder;
      c.config(folder);
      // A log for today is there, so a run that went on in spite of its settings would find
      // something to read and would leave traces.
      folder.Write("l0514000.log", Lines({LogLine("Log file closed")}));
      const std::string old_log = "Output Log Started!\r\nolder record\r\n";
      const std::string old_page = "<HTML>\r\nlast run's page\r\n";
      if (old_outputs) {
        folder.Write("fbkerr.log", old_log);
        folder.Write("stats.htm", old_page);
      }
      // Taken after all files of the case are written and just before the run, so that any
      // difference later is the run's doing.
      const std::set<std::string> before = Entries(folder);
      Observed run = RunObserved(folder);
      EXPECT_EQ(run.status, 2);
      std::string message = c.message;
      // Only the message about a missing file holds the placeholder. The test against npos is
      // needed for the others, as replace would throw.
      if (size_t at = message.find("{folder}"); at != std::string::npos) {
        message.replace(at, 8, std::filesystem::weakly_canonical(folder.path()).string());
      }
      EXPECT_EQ(run.messages, message);
      EXPECT_EQ(Entries(folder), before);
      if (old_outputs) {
        EXPECT_EQ(folder.Read("fbkerr.log"), old_log);
        EXPECT_EQ(folder.Read("stats.htm"), old_page);
      }
      EXPECT_EQ(run.starts, 0) << "nothing is drawn for a run that never started";
      EXPECT_EQ(run.finals, 0);
      EXPECT_EQ(run.keys_left, kKeys.size()) << "no closing wait";
    }
  }
}

TEST(RunControl, OddButHarmlessSettingsRun) {
  // Between 2^30 and 2^31 single-precision numbers lie 128 apart, so the largest one below
  // 2147483648 is 2147483520. It is accepted, while 2147483647 as written rounds up to 2^31 and is
  // refused in the test above.
  const std::pair<const char*, std::string> cases[] = {
      {"bare text keys give empty texts", "CTITLE\r\nCHEAD\r\nCHOME\r\nEOF\r\n"},
      {"the largest capacity below 2^31", "MaxPlayers 2147483520\r\nEOF\r\n"},
      {"a capacity that rounds down to 1000", "MaxPlayers 1000.4\r\nEOF\r\n"},
  };
  for (const auto& [what, config] : cases) {
    SCOPED_TRACE(what);
    TempFolder folder;
    folder.Write("fragbok.cfg", config);
    Observed run = RunObserved(folder);
    EXPECT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(folder.Read("fbkerr.log"),
              "Output Log Started!\r\nFragbok found no stats to process\r\n");
  }
}

// --- Capacity overflow ------------------------------------------------------

std::string JoinLines(int players) {
  // One joining line for each player from 1 up. The number serves as name, as slot and as the end
  // of the Steam id, so no two lines can be taken for the same player. With 0 players the text is
  // empty.
  std::string log;
  for (int i = 1; i <= players; ++i) {
    log += LogLine("\"P" + std::to_string(i) + "<" + std::to_string(i) +
                   "><STEAM_0:0:" + std::to_string(i) + "><>\" joined team \"TERRORIST\"") +
           "\r\n";
  }
  return log;
}

// A day whose first log brings `players` - 1 players, the last of them a
// counter-terrorist among terrorists, and whose second log,
// after a line nobody knows and a kill, brings one more, then another line
// nobody knows; the third log is read only when the walk goes on.
void WriteFullServer(const TempFolder& folder, int players) {
  // The last player of the first log. For 1001 players this is P1000, and P1001 is the newcomer of
  // the second log.
  const std::string victim = "P" + std::to_string(players - 1);
  // The joins for all but two players, then the victim's on the other team, so that the later kill
  // is one between opponents. The closing line keeps this log out of the partial-log records.
  folder.Write(
      "l0514000.log",
      JoinLines(players - 2) +
          Lines({LogLine("\"" + victim + "<" + std::to_string(players - 1) +
                         "><STEAM_0:0:" + std::to_string(players - 1) + "><>\" joined team \"CT\""),
                 LogLine("Log file closed")}));
  folder.Write(
      "l0514001.log",
      Lines({LogLine("\"P1<1><STEAM_0:0:1><TERRORIST>\" waves"),
             LogLine("\"P1<1><STEAM_0:0:1><TERRORIST>\" killed \"" + victim + "<" +
                     std::to_string(players - 1) + "><STEAM_0:0:" + std::to_string(players - 1) +
                     "><CT>\" with \"ak47\""),
             LogLine("\"P" + std::to_string(players) + "<" + std::to_string(players) +
                     "><STEAM_0:0:" + std::to_string(players) + "><>\" joined team \"CT\""),
             LogLine("\"P2<2><STEAM_0:0:2><TERRORIST>\" waves back")}));
  // An empty log gets a partial-log record as soon as the walk reaches it, so that record tells
  // whether the walk went on after the second log.
  folder.Write("l0514002.log", "");
}

// The run ends with status 3 and an empty page although it had counted players, since a ranking
// that leaves someone out would be wrong. The cases lie on both sides of the limit.
TEST(RunControl, AFullPlayerTableEndsTheWalkWithoutAReport) {
  struct Case {
    const char* what;
    std::string config;
    int players;
    bool overflows;
    // This is the setting as the user wrote it, for instance 1001.5, while the capacity below is
    // the number of players that really fit. A half goes to the even neighbour: 1000.5 gives 1000
    // and 1001.5 gives 1002.
    std::string max_players;  // as the overflow's message and the Players field name it
    int capacity;
  };
  const Case cases[] = {
      {"1000 players fit the default table", "DaysToLog 1\r\nEOF\r\n", 1000, false, "1000", 1000},
      {"the 1001st player overflows it", "DaysToLog 1\r\nEOF\r\n", 1001, true, "1000", 1000},
      {"1000.5 rounds to a capacity of 1000", "DaysToLog 1\r\nMaxPlayers 1000.5\r\nEOF\r\n", 1001,
       true, "1000.5", 1000},
      {"1001.5 rounds to a capacity of 1002", "DaysToLog 1\r\nMaxPlayers 1001.5\r\nEOF\r\n", 1002,
       false, "1001.5", 1002},
      {"1001.5 rounds to a capacity of 1002, and no more",
       "DaysToLog 1\r\nMaxPlayers 1001.5\r\nEOF\r\n", 1003, true, "1001.5", 1002},
  };
  const std::string waves = LogLine("\"P1<1><STEAM_0:0:1><TERRORIST>\" waves");
  const std::string waves_back = LogLine("\"P2<2><STEAM_0:0:2><TERRORIST>\" waves back");
  // Screen rows are 80 columns wide and filled up with blanks, so the expected text is filled up
  // too. Bytes and columns agree here because the texts are plain ASCII.
  auto padded = [](std::string text) {
    text.resize(80, ' ');
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", c.config);
    WriteFullServer(folder, c.players);
    Observed run = RunObserved(folder);
    if (c.overflows) {
      EXPECT_EQ(run.status, 3);
      // Records written before the overflow stay; the line after the newcomer
      // and the next log are never handled.
      EXPECT_EQ(folder.Read("fbkerr.log"),
                Lines({"Output Log Started!", "l0514001.log - Unknown Entry At Line  1",
                       "***" + waves + "***", "Players exceeded MaxPlayers - Please set higher"}));
      // The page is emptied, not left as it was, so a reader cannot take an old ranking for the
      // result of this run.
      EXPECT_EQ(folder.Read("stats.htm"), "");
      EXPECT_EQ(Field(run.screen, 11), NumberString(3)) << "the line that overflowed";
      EXPECT_EQ(Field(run.screen, 14), NumberString(c.capacity) + " / " + c.max_players)
          << "the full table";
      EXPECT_EQ(run.screen.Row(17),
                padded("PLAYERS EXCEEDED MAXPLAYERS - PLEASE SET HIGHER IN FRAGBOK.CFG"));
      EXPECT_EQ(run.screen.Row(18), padded("Press T to end"));
      // The rest of the screen must be blank, so that nothing of the usual closing lines stands
      // below the overflow message.
      for (int row = 19; row <= 25; ++row) EXPECT_EQ(run.screen.Row(row), padded("")) << row;
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(folder.Read("fbkerr.log"),
                Lines({"Output Log Started!", "l0514001.log - Unknown Entry At Line  1",
                       "***" + waves + "***", "l0514001.log - Unknown Entry At Line  4",
                       "***" + waves_back + "***", "l0514001.log was only a partial log",
                       "l0514002.log was only a partial log"}));
      // P1 killed the last player of the first log: 102 and 98 around the
      // others at 100, so each end of the table is known.
      std::string page = folder.Read("stats.htm");
      // Place, name and kills of the top row. Checking them together as neighbouring lines ties
      // the one kill to P1 and to the first place.
      EXPECT_NE(page.find(Lines({"<td> 1 </td>", "<td>P1</td>", "<td> 1 </td>"})),
                std::string::npos);
      // The victim has the lowest score, so its place equals the number of players: with 1000
      // players the page says " ( 1000  / 1000 )" behind P999.
      const std::string last = std::to_string(c.players);
      const std::string victim = "P" + std::to_string(c.players - 1);
      EXPECT_NE(page.find("Dead Man Walking : " + victim + " ( " + last + "  / " + last + " )"),
                std::string::npos);
      // A capacity of 1001.5 shows 1001 rows: the last row is shown with 1000.
      if (c.players == 1000) {
        EXPECT_NE(page.find(Lines({"<td> " + last + " </td>", "<td>" + victim + "</td>",
                                   "<td> 0 </td>", "<td> 1 </td>"})),
                  std::string::npos);
      }
      EXPECT_EQ(Field(run.screen, 14), NumberString(c.players) + " / " + c.max_players);
    }
    // One line on standard error says why the page is empty.
    EXPECT_EQ(run.messages, c.overflows ? "fragbok: the logs hold more players than MaxPlayers " +
                                              c.max_players +
                                              "; stats.htm is now empty: raise MaxPlayers in "
                                              "fragbok.cfg\n"
                                        : "");
    // An overflow ends the run in an orderly way, so the user gets the same closing wait as after
    // a complete run. After a crash stop there is none.
    ExpectWaitedForT(run);
  }
}

// The counts are drawn only now and then during a log, but what the screen
// is left with is what every line showing them would leave: the last line's
// number, and the players met before it.
TEST(RunControl, TheScreenKeepsTheLastLinesCounts) {
  // The numbers of lines are chosen so that the last one is not a round count. A screen refreshed
  // only at intervals would be left with older numbers unless the end of the log draws them once
  // more.
  struct Case {
    const char* what;
    std::string log;
    int lines;
    int players;  // before the last line
  };
  const Case cases[] = {
      {"the 1001st player overflows the table on line 1001", JoinLines(1001), 1001, 1000},
      {"the log is closed on line 70, after 69 joins",
       JoinLines(69) + LogLine("Log file closed") + "\r\n", 70, 69},
      {"a log of 130 lines ends without its closing line", JoinLines(130), 130, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
    folder.Write("l0514000.log", c.log);
    Observed run = RunObserved(folder);
    // A printed count is followed by a blank.
    EXPECT_EQ(Field(run.screen, 11), NumberString(c.lines));
    // The settings name no MaxPlayers, so the limit shown is the default of 1000.
    EXPECT_EQ(Field(run.screen, 14), NumberString(c.players) + " /" + NumberString(1000));
  }
}

// --- Crash stop -------------------------------------------------------------

struct CrashCase {
  // One way for a run to break off with status 1. The message has a code in brackets where the
  // failure was also recorded as a crash in fbkerr.log, and none where the output itself could not
  // be used.
  const char* what;
  std::function<void(const TempFolder&)> setup;
  std::string error_log;  // "<folder>" or "<device>" for what is not a plain file
  std::string page;
  std::string message;       // exact; after a crash line, the stop notice
  bool full_device = false;  // needs /dev/full, which Windows lacks
};

// A crash record is made of the fixed opening, the last log line read and the error code. If no
// line was read before, the space between them is just the blanks in front of ERR CODE.
TEST(RunControl, CrashStopRecordsTheLineAndEndsAtOnce) {
  // One Latin-1 byte, one bare control byte and one terminal sequence in a line the server could
  // log. The record quotes the line, so it has to make the last two harmless to look at and still
  // leave the first as it is.
  const std::string odd_line = LogLine("Server say \"caf\xe9\x01\" \x1b[2J");
  // A folder under the name of a file makes opening it fail on every platform and for every user,
  // root included, which file permissions would not do. The name is captured by value, as the
  // function outlives this call.
  auto folder_named = [](std::string name) {
    return [name](const TempFolder& folder) {
      folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
      std::filesystem::create_directory(folder.path() / name);
    };
  };
  const CrashCase cases[] = {
      {"a log name that is a folder, before any line was read", folder_named("l0514000.log"),
       // No page before the run, none after it.
       "Output Log Started!\r\nPROGRAM CRASH :   ERR CODE 75 \r\n", "<absent>",
       "fragbok: l0514000.log: Path/File access error (code 75)\n"},
      {"a log name that is a folder, after a log was read",
       [&](const TempFolder& folder) {
         folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
         folder.Write("l0514000.log", odd_line + "\r\n");
         // The folder has the next log's name, so the first log is read to its end and gets its
         // partial-log record before the failure comes.
         std::filesystem::create_directory(folder.path() / "l0514001.log");
         folder.Write("stats.htm", "last run's page");
       },
       // Control bytes are quoted as \xHH; the Latin-1 byte stays as read.
       "Output Log Started!\r\nl0514000.log was only a partial log\r\nPROGRAM CRASH :" +
           LogLine("Server say \"caf\xe9\\x01\" \\x1B[2J") + "   ERR CODE 75 \r\n",
       // The last good page stays as it was.
       "last run's page", "fragbok: l0514001.log: Path/File access error (code 75)\n"},
      // Refused before either file is cut: nothing is written.
      {"stats.htm is a folder: only a message", folder_named("stats.htm"), "<absent>", "<folder>",
       "fragbok: stats.htm: Path/File access error\n"},
      {"fbkerr.log cannot be created: only a message, stats.htm untouched",
       [](const TempFolder& folder) {
         folder.Write("fragbok.cfg", "EOF\r\n");
         folder.Write("stats.htm", "last run's page");
         std::filesystem::create_directory(folder.path() / "fbkerr.log");
       },
       "<folder>", "last run's page",
       std::string("fragbok: fbkerr.log: ") + FailureText(kPathFileAccessError) + "\n"},
      {"the page meets a full disk: the crash record quotes the last line of the last log",
       [](const TempFolder& folder) {
         folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
         // The closing line has a time of its own, so that the quoted line can be recognised as
         // the last one. It is still remembered after the log is finished, though it is the
         // writing of the page that fails.
         folder.Write("l0514000.log",
                      Lines({LogLine("\"Bob<2><STEAM_0:1:7><>\" joined team \"CT\""),
                             LogLine("Log file closed", "05/14/2004 - 23:59:59")}));
         // Opening /dev/full succeeds and each write to it fails for lack of space. The failure
         // therefore comes only when the page is written, after the logs were read.
         std::filesystem::create_symlink("/dev/full", folder.path() / "stats.htm");
       },
       "Output Log Started!\r\nPROGRAM CRASH :L 05/14/2004 - 23:59:59: Log file closed   ERR CODE "
       "61 \r\n",
       "<device>", "fragbok: stats.htm: Disk full (code 61)\n", true},
      {"fbkerr.log on a full disk: only a message",
       [](const TempFolder& folder) {
         folder.Write("fragbok.cfg", "EOF\r\n");
         // Here the first write to the error log already fails, so there is no place for a crash
         // record. The page must not have been created by then.
         std::filesystem::create_symlink("/dev/full", folder.path() / "fbkerr.log");
       },
       "<device>", "<absent>", std::string("fragbok: fbkerr.log: ") + FailureText(kDiskFull) + "\n",
       true},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Windows has no device that is always full; the other cases run there.
    if (c.full_device && testing::kOnWindows) continue;
    TempFolder folder;
    c.setup(folder);
    Observed run = RunObserved(folder);
    EXPECT_EQ(run.status, 1);
    // Says what stands under a name without reading what cannot be read as a file. The link is
    // tested first: /dev/full gives zero bytes without end, so reading through it would never
    // finish.
    auto contents = [&](const char* name) -> std::string {
      if (std::filesystem::is_symlink(folder.path() / name)) return "<device>";
      return std::filesystem::is_directory(folder.path() / name) ? "<folder>" : folder.Read(name);
    };
    EXPECT_EQ(contents("fbkerr.log"), c.error_log);
    EXPECT_EQ(contents("stats.htm"), c.page);
    EXPECT_EQ(run.keys_left, kKeys.size()) << "no closing wait after a crash";
    // This holds for the cases that only print a message too. Whatever stops the run, the user's
    // terminal must be usable afterwards.
    EXPECT_EQ(run.stops, 1) << "the terminal is given back";
    EXPECT_EQ(run.messages, c.message);
    // Only a failure with a code has a crash line to show on the screen. The cases without one
    // make no demand on the final screen.
    if (c.message.find("(code") != std::string::npos) {
      EXPECT_EQ(run.finals, 1) << "the crash line is shown";
    }
    EXPECT_EQ(PlainText(run.screen.Rows()).find("Processing finished"), std::string::npos)
        << "no closing lines after a crash";
  }
}

// --- Warnings about fragbok.cfg -----------------------------------------------

struct Ended {
  // The results of a run that two runs can be compared by. The folder's path is taken out of the
  // messages, as it differs between them.
  int status;
  std::string messages;
  size_t messages_at_stop;
  std::string error_log, page;
};

// Makes a fresh folder for each call, so that one run cannot influence the next. The settings are
// written after the setup and must bring their own end line.
Ended RunWithSettings(const std::function<void(const TempFolder&)>& setup,
                      const std::string& settings) {
  TempFolder folder;
  setup(folder);
  folder.Write("fragbok.cfg", settings);
  FixedClock clock(kToday);
  testing::ScriptedKeyboard keyboard;
  std::ostringstream messages;
  // How much had gone to standard error when the terminal was given back.
  size_t messages_at_stop = 0;
  testing::RecordingView display;
  // The display calls this when it is stopped. The length of the text so far is enough, because a
  // message stream only grows.
  display.on_stop = [&] { messages_at_stop = messages.str().size(); };
  RunPlatform platform{folder.path(), clock, keyboard, display, messages};
  ScreenModel screen;
  // The braces hold the run itself, and the other members are placeholders until it has ended.
  // They are filled in before the function returns, while the folder still exists.
  Ended run{RunProgram(platform, screen), "", 0, "", ""};
  // Every run has a folder of its own: the notices name it as "{folder}".
  run.messages = messages.str();
  const std::string shown = std::filesystem::weakly_canonical(folder.path()).string();
  // Replaces each occurrence of the path. The loop ends because the placeholder does not contain
  // the path, so every turn leaves one fewer.
  for (size_t at; (at = run.messages.find(shown)) != std::string::npos;) {
    run.messages.replace(at, shown.size(), "{folder}");
  }
  run.messages_at_stop = messages_at_stop;
  run.error_log = folder.Read("fbkerr.log");
  run.page = folder.Read("stats.htm");
  return run;
}

// Whichever way the run ends, the warnings come last on standard error, after
// the terminal is given back, and the run is the one the same settings
// without the mistaken lines give: same files, same status, same messages.
TEST(RunControl, SettingsWarningsFollowEveryEnd) {
  // The log is captured by value, because the returned function is called twice later, once for
  // the plain and once for the mistaken settings.
  auto logs = [](std::string log) {
    return [log](const TempFolder& folder) { folder.Write("l0514000.log", log); };
  };
  const std::string players =
      Lines({LogLine("\"Al<1><STEAM_0:1><>\" joined team \"CT\""), LogLine("Log file closed")});
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> setup;
    std::string settings;  // before the end line
    int status;
  };
  // One case for each way to end, with statuses 0, 0, 3, 1 and 2. A new way to end a run should
  // get its case here, since each has to print the warnings itself or share the code that does.
  const Case cases[] = {
      {"a page", logs(players), "DaysToLog 1\r\n", 0},
      {"no stats", logs(""), "DaysToLog 1\r\n", 0},
      {"a capacity overflow", logs(JoinLines(1001)), "DaysToLog 1\r\n", 3},
      {"a crash stop",
       [](const TempFolder& folder) {
         std::filesystem::create_directory(folder.path() / "l0514000.log");
       },
       "DaysToLog 1\r\n", 1},
      {"a start-up failure", logs(players), "DaysToLog 1\r\nMaxPlayers 3e9\r\n", 2},
  };
  // Ignored lines, and a minimum that its limit sets to what the plain file says.
  const std::string mistaken = "  SAkill 9\r\nMaxplayers 5000\r\nMinAKill 0\r\n";
  const std::string warnings =
      "fragbok: fragbok.cfg line 1: blanks before SAkill: a key starts in column 1, so the line "
      "is ignored\n"
      "fragbok: fragbok.cfg line 2: Maxplayers is not a key: letter case counts (MaxPlayers), "
      "so the line is ignored\n"
      "fragbok: fragbok.cfg line 3: MinAKill 0 is read as 1 (at least 1)\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // As many lines before the settings: a start-up failure names the same line.
    Ended plain = RunWithSettings(c.setup, "\r\n\r\nMinAKill 1\r\n" + c.settings + "EOF\r\n");
    Ended warned = RunWithSettings(c.setup, mistaken + c.settings + "EOF\r\n");
    EXPECT_EQ(plain.status, c.status) << plain.messages;
    EXPECT_EQ(warned.status, plain.status);
    // Comparing with the two texts joined checks two things at once: the warnings stand last, and
    // the run's own messages did not change.
    EXPECT_EQ(warned.messages, plain.messages + warnings);
    // When the terminal was given back, no more than the plain run's messages may have been
    // printed. For a run that never started the display the length stays 0, and the check holds.
    EXPECT_LE(warned.messages_at_stop, plain.messages.size())
        << "a warning before the terminal was given back";
    EXPECT_EQ(warned.error_log, plain.error_log);
    EXPECT_EQ(warned.page, plain.page);
  }
}

// --- The settings check ---------------------------------------------------------

TEST(SettingsCheck, ListsTheSettingsOrEndsAsTheRunWouldAndWritesNothing) {
  // One call of CheckSettings. Where the settings cannot be used, the listing must be empty and
  // the message the one that a run would print.
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> setup;
    int status;
    std::string out;
    std::string messages;
  };
  auto cfg = [](std::string bytes) {
    return [bytes](const TempFolder& folder) { folder.Write("fragbok.cfg", bytes); };
  };
  const Case cases[] = {
      {"every setting, where it came from, then the warnings",
       cfg("# our server\r\nMaxPlayers 500\r\nDisplayTop 25\r\nSAkill 3\r\nCCTB #003366\r\n"
           "CTITLE Wolves\r\nDaysToLog 14\r\nBotBlock 1\r\nBotBlock 0\r\nEOF\r\nSAkill 9\r\n"),
       0,
       testing::ListingWith({"MaxPlayers   line 2     1000", "DisplayTop   line 3     25",
                             "SAkill       line 4     3", "CCTB         line 5     \"003366\"",
                             "CTITLE       line 6     \"Wolves\"", "DaysToLog    line 7     14",
                             "BotBlock     line 9     0"}),
       "fragbok: fragbok.cfg line 2: MaxPlayers 500 is read as 1000 (at least 1000)\n"
       "fragbok: fragbok.cfg line 5: CCTB is read as \"003366\": write a colour after two blanks, "
       "as # and six hexadecimal digits\n"},
      {"every place, as DisplayTop below 1 asks",
       cfg("MaxPlayers 2500\r\nDisplayTop -3\r\nEOF\r\n"), 0,
       testing::ListingWith(
           {"MaxPlayers   line 1     2500", "DisplayTop   line 2     -3 (every place, 2500)"}),
       ""},
      {"no fragbok.cfg", [](const TempFolder&) {}, 2, "",
       "fragbok: fragbok.cfg: File not found: no fragbok.cfg in {folder}; " +
           std::string(testing::kNoSettingsAdvice) + "\n"},
      {"no end line: the message, then the warning that explains it",
       cfg("DaysToLog 3\r\n EOF\r\n"), 2, "",
       "fragbok: fragbok.cfg: Input past end of file: no line starts with EOF: end the settings "
       "with a line EOF\n"
       "fragbok: fragbok.cfg line 2: blanks before EOF: a key starts in column 1, so the line is "
       "ignored\n"},
      {"a capacity the player table cannot take", cfg("MaxPlayers 3e9\r\nEOF\r\n"), 2, "",
       "fragbok: fragbok.cfg: Overflow: line 1: MaxPlayers 3E+09 is too large: a player table "
       "holds at most 2147483647 players\n"},
      {"fragbok.cfg is a folder",
       [](const TempFolder& folder) {
         std::filesystem::create_directory(folder.path() / "fragbok.cfg");
       },
       2, "", std::string("fragbok: fragbok.cfg: ") + FailureText(kPathFileAccessError) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    c.setup(folder);
    // Old outputs and a log for today are present, so a check that went on to a real run would be
    // seen in the files.
    folder.Write("fbkerr.log", "last run's log");
    folder.Write("stats.htm", "last run's page");
    folder.Write("l0514000.log", Lines({LogLine("Log file closed")}));
    const std::set<std::string> before = Entries(folder);
    // Two streams, so that the listing can be told from the warnings, and a listing sent to a file
    // stays free of them.
    std::ostringstream out, messages;
    EXPECT_EQ(CheckSettings(folder.path(), out, messages), c.status);
    EXPECT_EQ(out.str(), c.out);
    std::string expected = c.messages;
    if (size_t at = expected.find("{folder}"); at != std::string::npos) {
      expected.replace(at, 8, std::filesystem::weakly_canonical(folder.path()).string());
    }
    EXPECT_EQ(messages.str(), expected);
    // The same names and the same bytes below: the check may be used at any time without losing
    // the last run's page or its records.
    EXPECT_EQ(Entries(folder), before);
    EXPECT_EQ(folder.Read("fbkerr.log"), "last run's log");
    EXPECT_EQ(folder.Read("stats.htm"), "last run's page");
  }
}

}  // namespace
}  // namespace fragbok
