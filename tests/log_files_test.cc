// Log files as the server leaves them: empty files, lines after the closing
// line, a last line without its line end, the three kinds of line end, long
// lines, and a folder that bears a log's name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logs/line_reader.h"
#include "platform/files.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::Lines;
using testing::LogLine;
using testing::RunIn;
using testing::RunResult;
using testing::TempFolder;

// 23 May, the day every run here reads, DaysToLog 1.
constexpr LocalTime kToday = {2004, 5, 23, 21, 0, 0};

const std::string kJoinAl = LogLine("\"Al<2><STEAM_0:1:1><>\" joined team \"CT\"");
const std::string kJoinBo = LogLine("\"Bo<3><STEAM_0:1:2><>\" joined team \"TERRORIST\"");
const std::string kJoinCy = LogLine("\"Cy<4><STEAM_0:1:3><>\" joined team \"TERRORIST\"");
const std::string kAlKillsBo =
    LogLine("\"Al<2><STEAM_0:1:1><CT>\" killed \"Bo<3><STEAM_0:1:2><TERRORIST>\" with \"m4a1\"");
const std::string kUnknown = LogLine("\"Al<2><STEAM_0:1:1><CT>\" picked up a defuse kit");
const std::string kClosed = LogLine("Log file closed");

void WriteConfig(const TempFolder& folder) {
  folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
}

// `width` cells of a field, from column 16 on (right after the frame glyph in
// column 15).
std::string Field(const ScreenModel& screen, int row, size_t width) {
  std::string text = screen.Row(row);
  size_t glyph = text.find("\xe2\x94\x82", 3);
  return text.substr(glyph + 3, width);
}
std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// The row of the page that holds a player's name, or nothing when absent.
bool OnPage(const TempFolder& folder, const std::string& name) {
  return folder.Read("stats.htm").find("<td>" + name + "</td>") != std::string::npos;
}

TEST(LogFiles, AZeroByteFileIsShownAndRecordedAsPartial) {
  TempFolder folder;
  WriteConfig(folder);
  folder.Write("l0523000.log", Lines({kJoinAl, kJoinBo, kAlKillsBo, kClosed}));
  folder.Write("l0523001.log", "");
  RunResult run = RunIn(folder, kToday);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(folder.Read("fbkerr.log"),
            Lines({"Output Log Started!", "l0523001.log was only a partial log"}));
  EXPECT_EQ(Field(run.screen, 8, 12), "l0523001.log");
  // Lines Read and Players keep what the previous log's last line showed.
  EXPECT_EQ(Field(run.screen, 11, 13), Padded(" 4 ", 13));
  EXPECT_EQ(Field(run.screen, 14, 27), Padded(" 2 / 1000 ", 27));
}

TEST(LogFiles, NothingAfterTheClosingLineIsRead) {
  TempFolder folder;
  WriteConfig(folder);
  folder.Write("l0523000.log", Lines({kJoinCy, kClosed}));
  folder.Write("l0523001.log", Lines({kJoinAl, kClosed, kUnknown, kJoinBo, kAlKillsBo}));
  RunResult run = RunIn(folder, kToday);
  EXPECT_EQ(run.status, 0);
  // No unknown entry and no partial-log record: the file ended at line 2.
  EXPECT_EQ(folder.Read("fbkerr.log"), Lines({"Output Log Started!"}));
  EXPECT_EQ(Field(run.screen, 11, 13), Padded(" 2 ", 13));
  EXPECT_TRUE(OnPage(folder, "Al"));
  EXPECT_TRUE(OnPage(folder, "Cy"));
  EXPECT_FALSE(OnPage(folder, "Bo"));
}

TEST(LogFiles, ALastLineWithoutLineEndIsALine) {
  TempFolder folder;
  WriteConfig(folder);
  // A closing line without its line end still closes the file.
  folder.Write("l0523000.log", kJoinAl + "\r\n" + kClosed);
  // A kill without its line end is counted; the file then ends unclosed.
  folder.Write("l0523001.log", kJoinBo + "\r\n" + kAlKillsBo);
  // So is an unknown entry, recorded with its number.
  folder.Write("l0523002.log", kJoinCy + "\n" + kUnknown);
  RunResult run = RunIn(folder, kToday);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(folder.Read("fbkerr.log"),
            Lines({"Output Log Started!", "l0523001.log was only a partial log",
                   "l0523002.log - Unknown Entry At Line  2", "***" + kUnknown + "***",
                   "l0523002.log was only a partial log"}));
  EXPECT_NE(folder.Read("stats.htm").find("<td>Al</td>\r\n<td> 1 </td>"), std::string::npos);
  EXPECT_EQ(Field(run.screen, 11, 13), Padded(" 2 ", 13));
}

struct LineEndCase {
  const char* what;
  std::string bytes;
};

// The same log written with each kind of line end: join, join, two empty
// lines, kill, unknown entry, empty line, a line that is no log line, and
// the closing line.
std::string Joined(const std::vector<std::string>& ends) {
  const std::vector<std::string> lines = {
      kJoinAl, kJoinBo, "", "", kAlKillsBo, kUnknown, "", "-- restart --", kClosed};
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + ends[i % ends.size()];
  return bytes;
}

TEST(LogFiles, EveryKindOfLineEndGivesTheSameLines) {
  const LineEndCase cases[] = {
      {"CR LF", Joined({"\r\n"})},
      {"LF", Joined({"\n"})},
      {"CR", Joined({"\r"})},
      {"mixed", Joined({"\r\n", "\n", "\r"})},
      {"mixed, other order", Joined({"\r", "\r\n", "\n", "\n", "\r"})},
      {"no line end after the last line", Joined({"\n"}).substr(0, Joined({"\n"}).size() - 1)},
  };
  // The closing line is found whatever ends it: no partial-log record.
  const std::string expected_records = Lines(
      {"Output Log Started!", "l0523000.log - Unknown Entry At Line  6", "***" + kUnknown + "***"});
  std::string first_page;
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteConfig(folder);
    folder.Write("l0523000.log", c.bytes);
    RunResult run = RunIn(folder, kToday);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.Read("fbkerr.log"), expected_records);
    EXPECT_EQ(Field(run.screen, 11, 13), Padded(" 9 ", 13));
    std::string page = folder.Read("stats.htm");
    EXPECT_NE(page.find("<td>Al</td>\r\n<td> 1 </td>\r\n<td> 0 </td>"), std::string::npos);
    if (first_page.empty()) first_page = page;
    EXPECT_EQ(page, first_page);
  }
}

// Two line ends in a row make an empty line between them: "\n\r" is not one
// line end, nor is "\r\r\n".
TEST(LogFiles, LineEndsInARowMakeEmptyLines) {
  TempFolder folder;
  WriteConfig(folder);
  folder.Write("l0523000.log", kJoinAl + "\n\r" + kJoinBo + "\r\r\n" + kUnknown + "\r\n");
  RunResult run = RunIn(folder, kToday);
  EXPECT_EQ(folder.Read("fbkerr.log"),
            Lines({"Output Log Started!", "l0523000.log - Unknown Entry At Line  5",
                   "***" + kUnknown + "***", "l0523000.log was only a partial log"}));
  EXPECT_EQ(Field(run.screen, 11, 13), Padded(" 5 ", 13));
}

// NUL and Ctrl-Z are bytes of the line like any other; nothing ends a file
// but its physical end or its closing line.
TEST(LogFiles, ControlBytesBelongToTheLine) {
  TempFolder folder;
  WriteConfig(folder);
  std::string odd = LogLine(std::string("odd\0bytes\x1a here\xff", 16));
  // A Ctrl-Z line is no log line: skipped, and the join after it is read.
  folder.Write("l0523000.log", Lines({odd, "\x1a", kJoinAl}));
  RunResult run = RunIn(folder, kToday);
  EXPECT_EQ(folder.Read("fbkerr.log"),
            Lines({"Output Log Started!", "l0523000.log - Unknown Entry At Line  1",
                   "***" + LogLine("odd\\x00bytes\\x1A here\xff") + "***",
                   "l0523000.log was only a partial log"}));
  EXPECT_EQ(Field(run.screen, 11, 13), Padded(" 3 ", 13));
  EXPECT_TRUE(OnPage(folder, "Al"));
}

// The reader on its own: lines split wherever the file's blocks fall.
std::vector<std::string> ReadAll(const TempFolder& folder, const std::string& bytes) {
  folder.Write("l0523000.log", bytes);
  InputFile file;
  EXPECT_TRUE(file.Open(folder.path() / "l0523000.log", 0));
  LogLineReader reader(file);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.ReadLine(line)) lines.emplace_back(line);
  EXPECT_FALSE(reader.ReadLine(line));
  return lines;
}

TEST(LogLineReader, SplitsLinesAcrossBlocksOfAnySize) {
  TempFolder folder;
  EXPECT_EQ(ReadAll(folder, ""), std::vector<std::string>{});
  EXPECT_EQ(ReadAll(folder, "\r\n"), std::vector<std::string>{""});
  EXPECT_EQ(ReadAll(folder, "z\r"), std::vector<std::string>{"z"});
  // A CR as the last byte of a power-of-two block, with and without an LF
  // after it; a line longer than the longest classified comes cut.
  for (size_t size = 4096; size <= (size_t{1} << 22); size *= 2) {
    SCOPED_TRACE(size);
    std::string head(size - 1, 'a');
    std::string read = head.substr(0, kLongestLine);
    EXPECT_EQ(ReadAll(folder, head + "\r\nb\rc"), (std::vector<std::string>{read, "b", "c"}));
    EXPECT_EQ(ReadAll(folder, head + "\rb\n"), (std::vector<std::string>{read, "b"}));
    EXPECT_EQ(ReadAll(folder, head + "\r"), (std::vector<std::string>{read}));
    if (HasFailure()) break;
  }
}

TEST(LogLineReader, ReadsALineLongerThanItsBlock) {
  TempFolder folder;
  std::string longest(kLongestLine, 'x');
  longest[kLongestLine - 1] = 'y';
  EXPECT_EQ(ReadAll(folder, "first\r\n" + longest + "\r\nlast"),
            (std::vector<std::string>{"first", longest, "last"}));
  // Five million bytes: the first mebibyte comes, the rest is dropped.
  std::string endless(5'000'000, 'z');
  EXPECT_EQ(ReadAll(folder, "first\r\n" + endless + "\r\nlast"),
            (std::vector<std::string>{"first", endless.substr(0, kLongestLine), "last"}));
}

}  // namespace
}  // namespace fragbok
