// The logs of the later servers: which names are theirs and which day they
// give, the walk that reads them after each day's classic names, and a whole
// run over a folder of them: names on the screen, in the records and in the
// stop notice, the year of each log, and the refusals every log meets.

#include "logs/later_logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logs/calendar.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::Lines;
using testing::LogLine;
using testing::TempFolder;

// The name is matched as a whole: four groups of exactly three digits, a number of one to five
// digits, a twelve-digit stamp, exactly three digits and the extension. Only the leading letter
// and the extension may differ in letter case.
TEST(LaterLogDay, NamesOfTheLaterServersAndNoOthers) {
  struct Case {
    const char* name;
    std::optional<Date> day;
  };
  // The day is the first eight digits of the stamp and the last four are ignored: 202612241730
  // gives 2026-12-24. The digits are not checked against the length of the month, so 203002300959
  // gives February 30, a day the walk can pass.
  const Case cases[] = {
      {"L192_168_001_010_27015_202612241730_000.log", Date{2026, 12, 24}},
      {"l192_168_001_010_27015_202612241730_000.log", Date{2026, 12, 24}},
      {"L192_168_001_010_27015_202612241730_000.LOG", Date{2026, 12, 24}},
      {"L192_168_001_010_27015_202612241730_000.LoG", Date{2026, 12, 24}},
      {"L000_000_000_000_1_200001010000_999.log", Date{2000, 1, 1}},
      {"L010_000_000_001_99999_203002300959_001.log", Date{2030, 2, 30}},
      // Not of the form: each a byte off.
      {"X192_168_001_010_27015_202612241730_000.log", std::nullopt},
      {"L192_168_001_10_27015_202612241730_000.log", std::nullopt},
      {"L192_168_001_0100_27015_202612241730_000.log", std::nullopt},
      {"L192-168_001_010_27015_202612241730_000.log", std::nullopt},
      {"L192_168_001_010__202612241730_000.log", std::nullopt},
      {"L192_168_001_010_270150_202612241730_000.log", std::nullopt},
      {"L192_168_001_010_27015_20261224173_000.log", std::nullopt},
      {"L192_168_001_010_27015_2026122417300_000.log", std::nullopt},
      {"L192_168_001_010_27015_20261224173x_000.log", std::nullopt},
      {"L192_168_001_010_27015_202612241730_00.log", std::nullopt},
      {"L192_168_001_010_27015_202612241730_0000.log", std::nullopt},
      {"L192_168_001_010_27015_202612241730_000.txt", std::nullopt},
      {"L192_168_001_010_27015_202612241730_000.log.1", std::nullopt},
      {"L192_168_001_010_27015_202612241730_000log", std::nullopt},
      {"l1224000.log", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LaterLogDay(c.name), c.day);
  }
}

// Builds a 43-character name, while a classic one such as l1223000.log has 12. The tests below
// tell the two kinds apart by that length alone.
std::string Later(const char* stamp, const char* number = "000") {
  return std::string("L010_000_000_001_27015_") + stamp + "_" + number + ".log";
}

// Every name the walk tries, from the start to its end.
std::vector<std::string> Walk(const LaterLogs& later, Date today, float days_to_log) {
  LogCalendar calendar;
  calendar.Start(today, days_to_log);
  calendar.Include(later);
  std::vector<std::string> names;
  // The calendar already stands on a name after Start, so each name is taken before Advance; a
  // plain while loop on Advance would lose the first one.
  do {
    names.push_back(calendar.FileName());
  } while (calendar.Advance());
  return names;
}

// Only the later names of the walk, in the order it tries them, and where
// each day's first classic name stands among them.
std::vector<std::string> LaterAndFirstOfDay(const std::vector<std::string>& walked) {
  std::vector<std::string> kept;
  for (const std::string& name : walked) {
    // Names of any length but 12 are kept as later ones. The length test also guards substr(5),
    // which throws on a string shorter than five characters.
    if (name.size() != 12 || name.substr(5) == "000.log") kept.push_back(name);
  }
  return kept;
}

TEST(LaterLogs, EachDaysLogsComeAfterItsFileNumber300InNameOrder) {
  // Seven names go in out of order and five belong to later servers; the cfg file and the classic
  // name are dropped. The L999 log was started at 00:01, yet it must come last on its day, because
  // the order is by name and the address stands before the time.
  const LaterLogs later({Later("202612241730", "001"), Later("202612241730"), "fragbok.cfg",
                         Later("202612230005"), "L999_000_000_001_27015_202612240001_000.log",
                         Later("202612241200"), "l1224000.log"});
  std::vector<std::string> walked = Walk(later, {2026, 12, 24}, 2);
  // Each of the two days has the classic numbers 000 to 300, which is 301 names, so the walk has
  // 602 + 5 = 607. Had l1224000.log been taken from the list as well, it would be walked twice and
  // the total would be 608.
  EXPECT_EQ(walked.size(), 2u * 301u + 5u);
  EXPECT_EQ(LaterAndFirstOfDay(walked),
            (std::vector<std::string>{"l1223000.log", Later("202612230005"), "l1224000.log",
                                      Later("202612241200"), Later("202612241730"),
                                      Later("202612241730", "001"),
                                      "L999_000_000_001_27015_202612240001_000.log"}));
  // The day's last classic name comes right before its later ones.
  EXPECT_EQ(walked[300], "l1223300.log");
  // Index 0 is number 000, so number 300 is at index 300 and the first day's only later log at
  // 301, ahead of l1224000.log at 302.
  EXPECT_EQ(walked[301], Later("202612230005"));
}

// Classic names carry no year, but later ones do, so a log is read only if its year fits that day
// of the walk. In the new year case the window runs from 2019-12-30 to 2020-01-02: 20191231 is
// read, while 20201231 and 20190101 share a month and day with the window but not the year.
TEST(LaterLogs, TheYearOfEachDayOfTheWalk) {
  struct Case {
    const char* what;
    Date today;
    float days_to_log;
    std::vector<std::string> logs;
    std::vector<std::string> read;
  };
  const Case cases[] = {
      {"the same day last year is not read",
       {2026, 5, 23},
       2,
       {Later("202505230900"), Later("202605230900"), Later("202705230900")},
       {Later("202605230900")}},
      {"a window over the new year reads December of the year before",
       {2020, 1, 2},
       4,
       {Later("201912300100"), Later("201912310100"), Later("202012310100"), Later("202001010100"),
        Later("201901010100"), Later("202001020100")},
       {Later("201912300100"), Later("201912310100"), Later("202001010100"),
        Later("202001020100")}},
      {"days that a month lacks are walked with their year",
       {2025, 3, 1},
       2,
       {Later("202502280100"), Later("202502300100"), Later("202503010100"), Later("202402300100")},
       {Later("202502280100"), Later("202502300100"), Later("202503010100")}},
      {"the time of day plays no part",
       {2026, 12, 24},
       1,
       {Later("202612242359"), Later("202612240000"), Later("202612250000")},
       {Later("202612240000"), Later("202612242359")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> read;
    // The temporary LaterLogs may be gone before the loop body runs, depending on the language
    // standard. That does no harm here, since Walk returns a vector of strings that own their
    // text.
    for (const std::string& name : Walk(LaterLogs(c.logs), c.today, c.days_to_log)) {
      if (name.size() > 12) read.push_back(name);
    }
    EXPECT_EQ(read, c.read);
  }
}

// Both days have a later log too, and new_day() must stay false on those, or a day would be
// started twice.
TEST(LaterLogs, OnlyTheClassicFirstNameOfADayStartsIt) {
  const LaterLogs later({Later("202612240100"), Later("202612230100")});
  LogCalendar calendar;
  calendar.Start({2026, 12, 24}, 2);
  calendar.Include(later);
  std::vector<std::string> first_of_day;
  do {
    if (calendar.new_day()) first_of_day.push_back(calendar.FileName());
  } while (calendar.Advance());
  EXPECT_EQ(first_of_day, (std::vector<std::string>{"l1223000.log", "l1224000.log"}));
}

// A whole run over a later server's folder, with classic logs beside it.
class LaterServerRun : public ::testing::Test {
 protected:
  // Every event is stamped 12/24/2026, even in a log named for the 23rd. With closed false the
  // closing line is left out, and the run then records the log as partial.
  void Log(const std::string& name, const std::vector<std::string>& events, bool closed = true) {
    std::string text;
    for (const std::string& event : events)
      text += LogLine(event, "12/24/2026 - 17:30:00") + "\r\n";
    if (closed) text += Lines({LogLine("Log file closed", "12/24/2026 - 18:00:00")});
    folder_.Write(name, text);
  }
  // The clock is set to the evening of December 24, so DaysToLog 2 covers the 23rd and the 24th.
  testing::RunResult Run() { return testing::RunIn(folder_, {2026, 12, 24, 20, 0, 0}); }

  TempFolder folder_;
  const std::string anna_ = "\"Anna<2><[U:1:345]><CT>\"";
  const std::string ben_ = "\"Ben<3><[U:1:346]><TERRORIST>\"";
};

TEST_F(LaterServerRun, LogsAreReadAndNamedAsTheyStand) {
  folder_.Write("fragbok.cfg", "DaysToLog 2\r\nEOF\r\n");
  const std::string first = Later("202612231730");
  // This name is read last, after l1224000.log of the same day. At 43 characters it leaves 79 - 15
  // - 43 = 21 blanks before the closing border in the expected screen row.
  const std::string second = Later("202612241730");
  Log(first, {anna_ + " [1 2 3] killed " + ben_ + " [4 5 6] with \"awp\""});
  Log(second,
      {"\"Ben<3><[U:1:346]>\" switched from team <TERRORIST> to <CT>",
       ben_ + " [1 2 3] killed " + anna_ + " [4 5 6] with \"ak47\"", "\"Ben<3><[U:1:346]><CT>\"",
       anna_ + " killed \"\" with \"awp\""},
      false);
  Log("l1224000.log", {ben_ + " triggered \"Planted_The_Bomb\""});
  testing::RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(folder_.Read("fbkerr.log"),
            Lines({"Output Log Started!", second + " - Unknown Entry At Line  3",
                   "***" + LogLine("\"Ben<3><[U:1:346]><CT>\"", "12/24/2026 - 17:30:00") + "***",
                   second + "   corrupted log entry (" +
                       LogLine(anna_ + " killed \"\" with \"awp\"", "12/24/2026 - 17:30:00") +
                       ") ignored",
                   second + " was only a partial log"}));
  // The last log's whole name, and nothing after it in the field.
  EXPECT_EQ(run.screen.Row(8),
            "│Current Log  │" + second + std::string(79 - 15 - second.size(), ' ') + "│");
  // The three cells after a name are kills, deaths and team kills. Anna has one kill from the
  // first log and one death from the second.
  std::string page = folder_.Read("stats.htm");
  // Anna's kill counts: her team was on the line. Ben's is a team kill: his
  // switch to CT was read.
  EXPECT_NE(page.find("<td>Anna</td>\r\n<td> 1 </td>\r\n<td> 1 </td>\r\n<td> 0 </td>"),
            std::string::npos)
      << page;
  // Ben's kill line still says TERRORIST against Anna's CT, so by its fields alone it would be a
  // kill. The 1 in the third cell shows that the team set by the switch took precedence.
  EXPECT_NE(page.find("<td>Ben</td>\r\n<td> 0 </td>\r\n<td> 1 </td>\r\n<td> 1 </td>"),
            std::string::npos)
      << page;
}

TEST_F(LaterServerRun, NamesInOtherLetterCaseAreOtherLogs) {
  // Where letter case does not separate file names, the second Log call would overwrite the first
  // and only one log would be left to read.
  if (testing::kOnWindows) GTEST_SKIP() << "Windows folders hold one of two such names";
  folder_.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
  Log(Later("202612241730"), {"\"Anna<2><[U:1:345]>\" switched from team <Unassigned> to <CT>"},
      false);
  Log("l010_000_000_001_27015_202612241730_000.LOG",
      {"\"Ben<3><[U:1:345]>\" switched from team <Unassigned> to <CT>"}, false);
  testing::RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.messages;
  // Neither log is closed, so the partial record of each proves that it was read. Capital L sorts
  // before small l in byte order, which fixes the order of the two records.
  EXPECT_EQ(folder_.Read("fbkerr.log"),
            Lines({"Output Log Started!", Later("202612241730") + " was only a partial log",
                   "l010_000_000_001_27015_202612241730_000.LOG was only a partial log"}));
}

// A later server's name is a log like any other: a folder under it, or a
// link to the run's own error log, stops the run there.
TEST_F(LaterServerRun, ANameThatIsNoLogStopsTheRun) {
  struct Case {
    const char* what;
    std::function<void(TempFolder&, const std::string&)> make;
    std::string failure;
  };
  const Case cases[] = {
      {"a folder",
       [](TempFolder& f, const std::string& name) {
         std::filesystem::create_directory(f.path() / name);
       },
       "Path/File access error (code 75)"},
      {"a hard link to fbkerr.log",
       [](TempFolder& f, const std::string& name) {
         // The error log has to exist before a hard link to it can be made. Afterwards both names
         // are one file, so a run that went on would be reading its own records as a log.
         f.Write("fbkerr.log", "old\r\n");
         std::filesystem::create_hard_link(f.path() / "fbkerr.log", f.path() / name);
       },
       "Path/File access error, the same file as fbkerr.log (code 75)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh folder, so nothing made for one is found by the next. The fixture's
    // Run() works on folder_, hence the direct call of RunIn.
    TempFolder folder;
    folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
    const std::string name = Later("202612241730");
    c.make(folder, name);
    testing::RunResult run = testing::RunIn(folder, {2026, 12, 24, 20, 0, 0});
    EXPECT_EQ(run.status, 1);
    // The whole message is compared, so the notice must give the later name in full and nothing
    // else may be reported.
    EXPECT_EQ(run.messages, "fragbok: " + name + ": " + c.failure + "\n");
  }
}

}  // namespace
}  // namespace fragbok
