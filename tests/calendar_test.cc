// Which server logs are read, and in which order: the start date counted
// back from today, the walk over 301 names a day with every month running to
// day 31, and the names as the run opens them.

#include "logs/calendar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal.h"
#include "run/run_program.h"
#include "run/screen_model.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::FixedClock;
using testing::Lines;
using testing::LogLine;
using testing::RecordingView;
using testing::ScriptedKeyboard;
using testing::TempFolder;

struct StartCase {
  int today_month, today_day;
  float days_to_log;
  int month, day;
};

const StartCase kStartCases[] = {
    {5, 23, 7, 5, 17},   {3, 2, 5, 2, 26},     {1, 3, 5, 12, 30},    {5, 23, 1, 5, 23},
    {1, 1, 3, 12, 30},   {3, 1, 2, 2, 28},     {5, 2, 5, 4, 28},     {7, 1, 2, 6, 30},
    {12, 31, 28, 12, 4}, {3, 28, 28, 3, 1},    {3, 27, 28, 2, 28},   {1, 1, 28, 12, 5},
    {1, 1, 1, 1, 1},     {5, 23, 2.5f, 5, 22}, {5, 23, 1.9f, 5, 23},
};

TEST(LogCalendar, StartsDaysToLogMinusOneDaysBeforeToday) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.today_month << "/" << c.today_day << " back " << c.days_to_log);
    LogCalendar calendar;
    calendar.Start({2004, c.today_month, c.today_day}, c.days_to_log);
    // A start in a later month than today's lies in the year before.
    Date start{c.month > c.today_month ? 2003 : 2004, c.month, c.day};
    EXPECT_EQ(calendar.date(), start);
    EXPECT_EQ(calendar.file_number(), 0);
    EXPECT_EQ(calendar.today(), (Date{2004, c.today_month, c.today_day}));
  }
}

struct Day {
  int month, day;
};

// The 301 names of each day, month before day, file numbers 000 to 300.
std::vector<std::string> NamesOf(const std::vector<Day>& days) {
  std::vector<std::string> names;
  for (const Day& day : days) {
    for (int number = 0; number <= 300; ++number) {
      char name[32];
      std::snprintf(name, sizeof name, "l%02d%02d%03d.log", day.month, day.day, number);
      names.emplace_back(name);
    }
  }
  return names;
}

// Every name the walk tries, from the start to its end.
std::vector<std::string> Walk(LogCalendar& calendar, int month, int day, float days_to_log) {
  calendar.Start({2004, month, day}, days_to_log);
  std::vector<std::string> names;
  do {
    names.push_back(calendar.FileName());
  } while (calendar.Advance());
  return names;
}

struct WalkCase {
  int today_month, today_day;
  float days_to_log;
  std::vector<Day> days;
};

const WalkCase kWalkCases[] = {
    {1, 1, 3, {{12, 30}, {12, 31}, {1, 1}}},
    // February 28 back, then forward through days February never has.
    {3, 1, 2, {{2, 28}, {2, 29}, {2, 30}, {2, 31}, {3, 1}}},
    {5, 2, 5, {{4, 28}, {4, 29}, {4, 30}, {4, 31}, {5, 1}, {5, 2}}},
    {5, 23, 1, {{5, 23}}},
    {12, 31, 2, {{12, 30}, {12, 31}}},
    {10, 2, 3, {{9, 30}, {9, 31}, {10, 1}, {10, 2}}},
};

TEST(LogCalendar, WalksEveryFileNumberOfEveryDayUpToToday) {
  for (const WalkCase& c : kWalkCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.today_month << "/" << c.today_day << " back " << c.days_to_log);
    LogCalendar calendar;
    std::vector<std::string> names = Walk(calendar, c.today_month, c.today_day, c.days_to_log);
    EXPECT_EQ(names, NamesOf(c.days));
    // The walk stays on today's last name once it is over.
    EXPECT_EQ(calendar.date().month, c.today_month);
    EXPECT_EQ(calendar.date().day, c.today_day);
    EXPECT_EQ(calendar.file_number(), 300);
    EXPECT_FALSE(calendar.Advance());
    EXPECT_EQ(calendar.FileName(), names.back());
  }
}

TEST(LogCalendar, NamesAreTwelveCharactersMonthBeforeDay) {
  LogCalendar calendar;
  std::vector<std::string> names = Walk(calendar, 5, 23, 1);
  ASSERT_EQ(names.size(), 301u);
  EXPECT_EQ(names[0], "l0523000.log");
  EXPECT_EQ(names[7], "l0523007.log");
  EXPECT_EQ(names[42], "l0523042.log");
  EXPECT_EQ(names[300], "l0523300.log");
  calendar.Start({2004, 11, 3}, 1);
  EXPECT_EQ(calendar.FileName(), "l1103000.log");
}

TEST(LogCalendar, FileNumberZeroOncePerDay) {
  LogCalendar calendar;
  calendar.Start({2004, 5, 2}, 5);
  std::vector<std::string> first_of_day;
  do {
    if (calendar.file_number() == 0) {
      first_of_day.push_back(std::string(TwoDigit(calendar.date().day)) + "/" +
                             std::string(TwoDigit(calendar.date().month)));
    }
  } while (calendar.Advance());
  EXPECT_EQ(first_of_day,
            (std::vector<std::string>{"28/04", "29/04", "30/04", "31/04", "01/05", "02/05"}));
}

TEST(LogWalk, EveryDayIsShownWhetherOrNotItHasLogs) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "DaysToLog 2\r\nEOF\r\n");
  folder.Write("l0229150.log", Lines({LogLine("Log file closed")}));
  FixedClock clock({2004, 3, 1, 23, 59, 0});
  ScriptedKeyboard keyboard;
  RecordingView display(true);
  std::ostringstream messages;
  RunPlatform platform{folder.path(), clock, keyboard, display, messages};
  ScreenModel screen;
  EXPECT_EQ(RunProgram(platform, screen), 0);
  // The Logging Date field: columns 16 to 20 of row 5.
  EXPECT_EQ(display.FieldsShown(5, 16, 5),
            (std::vector<std::string>{"Beans", "28/02", "29/02", "30/02", "31/02", "01/03"}));
}

// Which files of a folder the run reads: every file without its closing line
// leaves a partial-log record, so the error log lists them in reading order.
TEST(LogWalk, ReadsTheFilesOfTheWalkAndNoOthers) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "DaysToLog 2\r\nEOF\r\n");
  auto log = [&](const std::string& name, const std::string& player) {
    folder.Write(name, Lines({LogLine("\"" + player + "<1><STEAM_0:1:1><>\" joined team \"CT\"")}));
  };
  log("l0227300.log", "BeforeTheStart");
  log("l0228000.log", "Feb28");
  log("l0228301.log", "Number301");
  log("l0229000.log", "Feb29");
  log("l0230001.log", "Feb30");
  log("l0231300.log", "Feb31");
  log("l0301000.log", "Mar1First");
  // Numbers 001 to 004 missing do not end the day.
  log("l0301005.log", "Mar1Fifth");
  log("l0301301.log", "Mar1Number301");
  log("l0302000.log", "Tomorrow");
  // A server on a case-sensitive system may write its names in capitals.
  log("L0301006.log", "Capital");
  log("L0301007.LOG", "AllCapitals");
  // With the exact name present, only that file is read.
  log("l0301008.log", "ExactName");
  // Among several other spellings, the first in byte order.
  log("L0301009.LOG", "FirstInByteOrder");
  // Two spellings of one name stand side by side only where case matters;
  // in a Windows folder the second would be the first file again.
  if (!testing::kOnWindows) {
    log("L0301008.log", "OtherCase");
    log("l0301009.LOG", "LaterInByteOrder");
  }
  testing::RunResult run = testing::RunIn(folder, {2004, 3, 1, 8, 0, 0});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(folder.Read("fbkerr.log"),
            Lines({"Output Log Started!", "l0228000.log was only a partial log",
                   "l0229000.log was only a partial log", "l0230001.log was only a partial log",
                   "l0231300.log was only a partial log", "l0301000.log was only a partial log",
                   "l0301005.log was only a partial log", "l0301006.log was only a partial log",
                   "l0301007.log was only a partial log", "l0301008.log was only a partial log",
                   "l0301009.log was only a partial log"}));
  std::string page = folder.Read("stats.htm");
  for (const char* read : {"Feb28", "Feb29", "Feb30", "Feb31", "Mar1First", "Mar1Fifth", "Capital",
                           "AllCapitals", "ExactName", "FirstInByteOrder"}) {
    EXPECT_NE(page.find(std::string("<td>") + read + "</td>"), std::string::npos) << read;
  }
  for (const char* unread : {"BeforeTheStart", "Number301", "Mar1Number301", "Tomorrow",
                             "OtherCase", "LaterInByteOrder"}) {
    EXPECT_EQ(page.find(unread), std::string::npos) << unread;
  }
  // The Current Log field shows the name the walk built, not the one on disk.
  EXPECT_NE(run.screen.Row(8).find("l0301009.log"), std::string::npos);
}

}  // namespace
}  // namespace fragbok
