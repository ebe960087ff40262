// The status screen: the drawn frame and labels, every named update with its
// position and blank run, wrapping at column 80, the cut-off below row 25,
// the end-of-run messages, and the screens whole runs leave behind.

#include "run/screen_model.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/number_text.h"
#include "platform/painter.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::FixedClock;
using testing::LogLine;
using testing::RecordingView;
using testing::ScriptedKeyboard;
using testing::TempFolder;

// Reads the file in binary mode, so line ends and multi-byte glyphs arrive unchanged. A missing
// file records a failure but doesn't stop the test: the caller gets an empty string and goes on.
std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(FRAGBOK_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "missing golden file " << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The screen a test expects, cell by cell; each cell holds one UTF-8 glyph.
class Expected {
 public:
  // The freshly drawn screen: frame, banner, labels and "Beans".
  static Expected Drawn() {
    // A golden line with fewer than 80 glyphs leaves the rest of its row at the blanks the
    // constructor put there.
    Expected screen;
    std::istringstream lines(ReadData("status_screen_drawn.txt"));
    std::string line;
    for (int row = 1; row <= 25 && std::getline(lines, line); ++row) {
      int column = 1;
      // The byte index moves by a glyph's length while the column moves by one, so a three-byte
      // glyph still fills a single cell.
      for (size_t i = 0; i < line.size(); ++column) {
        auto lead = static_cast<unsigned char>(line[i]);
        // The first byte of a UTF-8 glyph tells its length: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives
        // 3 and 0xF0 gives 4. This holds only while i stands on a first byte, which stepping by
        // whole glyphs ensures.
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        screen.cells_[Index(row, column)] = line.substr(i, length);
        i += length;
      }
    }
    return screen;
  }

  // Writes plain text from (row, column) on, going on at column 1 of the
  // next row after column 80; nothing lands below row 25.
  Expected& Write(int row, int column, std::string_view text) {
    for (char c : text) {
      // Tested before each cell is touched: row 26, column 1 would be index 2000, one past the end
      // of cells_.
      if (row > 25) break;
      // One byte fills one cell, so the text must be plain ASCII; a multi-byte glyph would be
      // spread over several cells.
      cells_[Index(row, column)] = std::string(1, c);
      if (++column > 80) column = 1, ++row;
    }
    // Returning the screen itself lets writes be chained. They apply in order, so a later write
    // covers an earlier one.
    return *this;
  }

  // The result is 80 glyphs but can be more than 80 bytes, since a cell may hold a multi-byte
  // glyph.
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += cells_[Index(row, column)];
    return text;
  }

  std::string Dump() const {
    std::string dump;
    for (int row = 1; row <= 25; ++row) {
      std::string text = Row(row);
      // On a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // whole row is erased and an empty line remains.
      text.erase(text.find_last_not_of(' ') + 1);
      dump += text + "\n";
    }
    return dump;
  }

 private:
  // Private, so a test can only start from Drawn() and can't compare against a blank screen by
  // mistake.
  Expected() : cells_(25 * 80, " ") {}
  // Rows and columns count from 1: (1, 1) is index 0, (2, 1) is 80 and (25, 80) is 1999.
  static size_t Index(int row, int column) {
    return static_cast<size_t>((row - 1) * 80 + column - 1);
  }
  std::vector<std::string> cells_;
};

// Compares the whole screen through both Rows() and Row(), so the two ways of reading the model
// must agree as well. The array counts from 0, the row numbers from 1.
void ExpectRows(const ScreenModel& screen, const Expected& expected) {
  std::array<std::string, 25> rows = screen.Rows();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rows[static_cast<size_t>(row - 1)], expected.Row(row)) << "row " << row;
    EXPECT_EQ(screen.Row(row), expected.Row(row)) << "row " << row;
  }
}

ScreenModel Drawn() {
  ScreenModel screen;
  screen.DrawStatusScreen();
  return screen;
}

TEST(ScreenModel, DrawnScreenHasFrameBannerLabelsAndPlaceholder) {
  ScreenModel screen = Drawn();
  ExpectRows(screen, Expected::Drawn());
  // Compares with the golden file's own bytes, without the cell-by-cell parsing that Expected
  // does.
  EXPECT_EQ(PlainText(screen.Rows()), ReadData("status_screen_drawn.txt"));
}

// One action on the model and the matching writes on the expected screen. Both start from the
// drawn screen and all 25 rows are compared, so a cell that the expected side doesn't write must
// still look as drawn.
struct UpdateCase {
  const char* what;
  std::function<void(ScreenModel&)> updates;
  std::function<void(Expected&)> expected;
};

TEST(ScreenModel, FieldUpdates) {
  const UpdateCase cases[] = {
      {"the day replaces the placeholder, day first",
       [](ScreenModel& s) {
         // 3 November must come out as 03/11, with the day padded to two digits.
         s.ShowLoggingDate({2004, 11, 3});
       },
       [](Expected& e) { e.Write(5, 16, "03/11"); }},
      {"a later day replaces the earlier one",
       [](ScreenModel& s) {
         s.ShowLoggingDate({2004, 12, 31});
         s.ShowLoggingDate({2004, 1, 1});
       },
       [](Expected& e) { e.Write(5, 16, "01/01"); }},
      {"current log name", [](ScreenModel& s) { s.ShowCurrentLog("l0523000.log"); },
       [](Expected& e) { e.Write(8, 16, "l0523000.log"); }},
      {"a shorter name leaves nothing of a longer one",
       [](ScreenModel& s) {
         // The first name has 43 characters and the second 12, so without blanking, 31 characters
         // of the first would remain.
         s.ShowCurrentLog("L192_168_001_010_27015_202612241730_000.log");
         s.ShowCurrentLog("l0523000.log");
       },
       [](Expected& e) { e.Write(8, 16, "l0523000.log"); }},
      {"a later server's name after a classic one",
       [](ScreenModel& s) {
         s.ShowCurrentLog("l0523000.log");
         s.ShowCurrentLog("L192_168_001_010_27015_202612241730_000.log");
       },
       [](Expected& e) { e.Write(8, 16, "L192_168_001_010_27015_202612241730_000.log"); }},
      {"lines read in number text", [](ScreenModel& s) { s.ShowLinesRead(57); },
       [](Expected& e) { e.Write(11, 16, " 57 "); }},
      {"a shorter count leaves nothing of a longer one",
       [](ScreenModel& s) {
         // The number text has a blank on each side. " 7 " covers columns 16 to 18 only, so the
         // digits 34567 of the earlier count would stay in columns 19 to 23 if the field weren't
         // blanked first.
         s.ShowLinesRead(1234567);
         s.ShowLinesRead(7);
       },
       [](Expected& e) { e.Write(11, 16, " 7 "); }},
      {"players and capacity", [](ScreenModel& s) { s.ShowPlayers(12, 1000.0f); },
       [](Expected& e) { e.Write(14, 16, " 12 / 1000 "); }},
      {"a capacity with a fraction",
       [](ScreenModel& s) {
         // A capacity shows a fraction only when it has one: 1000.0f gave 1000 in the case before,
         // 1000.5f gives 1000.5 here.
         s.ShowPlayers(1234, 5000.0f);
         s.ShowPlayers(0, 1000.5f);
       },
       [](Expected& e) { e.Write(14, 16, " 0 / 1000.5 "); }},
      {"a capacity beyond seven digits", [](ScreenModel& s) { s.ShowPlayers(3, 12345678.0f); },
       [](Expected& e) { e.Write(14, 16, " 3 / 1.234568E+07 "); }},
      {"an empty line changes nothing visible", [](ScreenModel& s) { s.EndOfLogLine(); },
       [](Expected&) {}},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenModel screen = Drawn();
    c.updates(screen);
    Expected expected = Expected::Drawn();
    c.expected(expected);
    ExpectRows(screen, expected);
  }
}

// Each field is blanked over its own run of columns only, so text beyond the
// run (here a long crash line over the whole screen) stays.
TEST(ScreenModel, BlankRunsCoverTheirColumnsOnly) {
  ScreenModel screen = Drawn();
  // Rows 6 to 25 hold 1600 cells, so 2000 characters fill them all and the error code after the
  // filler falls below the screen.
  const std::string filler(2000, 'x');
  screen.ShowCrashLine(filler, 5, 1);  // from row 6 to the bottom
  screen.ShowCurrentLog("l0523000.log");
  screen.ShowLinesRead(57);
  screen.ShowPlayers(12, 1000.0f);

  Expected expected = Expected::Drawn();
  // The filler goes first and the fields over it, in the order the model got them; the other way
  // round it would cover the fields.
  expected.Write(6, 1, "PROGRAM CRASH :" + filler);
  // The 12 characters of the name and 52 blanks make 64 columns, so column 80 must keep its x.
  expected.Write(8, 16, "l0523000.log" + std::string(52, ' '));  // columns 16 to 79
  expected.Write(11, 16, " 57 " + std::string(9, ' '));          // columns 16 to 28
  expected.Write(14, 16, " 12 / 1000 " + std::string(16, ' '));  // columns 16 to 42
  ExpectRows(screen, expected);

  // Row 5 lies above the filler, so here the date must land while the rest of the drawn row stays
  // as it was.
  screen.ShowLoggingDate({2004, 5, 23});  // columns 16 to 50 of row 5
  EXPECT_EQ(screen.Row(5), expected.Write(5, 16, "23/05").Row(5));
}

TEST(ScreenModel, TextRunsOnToTheNextRowAtColumn80) {
  struct Case {
    const char* what;
    // Columns 16 to 80 are 65 cells. A name of 64 stops in column 79, one of 65 fills the row
    // exactly, and one of 70 puts its last five characters into row 9.
    size_t length;  // of a name written at row 8, column 16
    int prompt_row;
  };
  const Case cases[] = {
      {"ends in column 79", 64, 9},
      {"ends in column 80: the line end adds no row", 65, 9},
      {"goes on into row 9", 70, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenModel screen = Drawn();
    const std::string name(c.length, 'n');
    screen.ShowCurrentLog(name);
    // The prompt is written where the name left the cursor, which makes the number of rows used
    // visible.
    screen.ShowEndPrompt();
    Expected expected = Expected::Drawn();
    expected.Write(8, 16, name).Write(c.prompt_row, 1, "Press T to end");
    ExpectRows(screen, expected);
  }
}

TEST(ScreenModel, NothingIsWrittenBelowRow25) {
  ScreenModel screen = Drawn();
  // The finish lines take rows 17 and 18, the closing lines rows 19 to 21.
  screen.ShowFinishLines();
  screen.ShowClosingLines({2004, 5, 14}, true);
  screen.ShowEndPrompt();  // row 22
  // The prompt left the cursor on row 23. Each empty line end moves it down one row, so the note
  // lands on row 25, the last one.
  screen.EndOfLogLine();
  screen.EndOfLogLine();
  screen.ShowBotsNote();   // row 25
  // Neither this prompt nor the crash line may scroll the screen or overwrite row 25; the expected
  // screen has no trace of them.
  screen.ShowEndPrompt();  // would be row 26
  screen.ShowCrashLine("a line that has nowhere to go", 57, 4);
  Expected expected = Expected::Drawn();
  expected.Write(17, 1, "FINISHED LOG ANALYSIS")
      .Write(18, 1, "BUILDING STATS.HTM please wait...")
      .Write(19, 1, "Month 5   Day 14 ")
      .Write(20, 1, "Processing finished")
      .Write(21, 1, "Your rankings can be found in stats.htm")
      .Write(22, 1, "Press T to end")
      .Write(25, 1, "BOTS are not counted in the rankings");
  ExpectRows(screen, expected);
}

TEST(ScreenModel, EndOfRunMessages) {
  const UpdateCase cases[] = {
      {"nothing to report",
       [](ScreenModel& s) {
         s.ShowFinishLines();
         // With false there is no line about stats.htm, so the prompt moves up from row 22 to row
         // 21.
         s.ShowClosingLines({2004, 5, 14}, false);
         s.ShowEndPrompt();
       },
       [](Expected& e) {
         e.Write(17, 1, "FINISHED LOG ANALYSIS")
             .Write(18, 1, "BUILDING STATS.HTM please wait...")
             .Write(19, 1, "Month 5   Day 14 ")
             .Write(20, 1, "Processing finished")
             .Write(21, 1, "Press T to end");
       }},
      {"a report with bots counted",
       [](ScreenModel& s) {
         s.ShowFinishLines();
         s.ReportRowsDone();
         s.ShowClosingLines({2004, 3, 5}, true);
         s.ShowEndPrompt();
       },
       [](Expected& e) {
         e.Write(17, 1, "FINISHED LOG ANALYSIS")
             .Write(18, 1, "BUILDING STATS.HTM please wait...")
             .Write(19, 1, "Month 3   Day 5 ")
             .Write(20, 1, "Processing finished")
             .Write(21, 1, "Your rankings can be found in stats.htm")
             .Write(22, 1, "Press T to end");
       }},
      {"a report without bots: nothing of the note stays after the closing line",
       [](ScreenModel& s) {
         s.ShowFinishLines();
         s.ReportRowsDone();
         // The note is shorter-lived than the rest: the closing lines must still take rows 19 to
         // 21, with nothing of its text left beside them.
         s.ShowBotsNote();
         s.ShowClosingLines({2004, 12, 31}, true);
         s.ShowEndPrompt();
       },
       [](Expected& e) {
         e.Write(17, 1, "FINISHED LOG ANALYSIS")
             .Write(18, 1, "BUILDING STATS.HTM please wait...")
             .Write(19, 1, "Month 12   Day 31 ")
             .Write(20, 1, "Processing finished")
             .Write(21, 1, "Your rankings can be found in stats.htm")
             .Write(22, 1, "Press T to end");
       }},
      {"capacity overflow",
       [](ScreenModel& s) {
         s.ShowLinesRead(1001);
         s.ShowPlayers(1000, 1000.0f);
         // The message starts on row 17 although the last update was on row 14, so it doesn't
         // follow the cursor as a crash line does.
         s.ShowCapacityMessage();
         s.ShowEndPrompt();
       },
       [](Expected& e) {
         e.Write(11, 16, " 1001 ")
             .Write(14, 16, " 1000 / 1000 ")
             .Write(17, 1, "PLAYERS EXCEEDED MAXPLAYERS - PLEASE SET HIGHER IN FRAGBOK.CFG")
             .Write(18, 1, "Press T to end");
       }},
      {"a crash while a line is handled: row 15, bytes made safe",
       [](ScreenModel& s) {
         s.ShowLinesRead(3);
         s.ShowPlayers(1, 1000.0f);
         // The control bytes, 0x7F and the tab each become a question mark, and so does each of
         // the two bytes of the UTF-8 letter. The literal is split after \x07 because the b and e
         // of "bell" are hex digits and would be read as part of the escape.
         s.ShowCrashLine(
             "L \x1b[2J\x07"
             "bell\x7f\xc3\xa9\t.",
             57, 4);
       },
       [](Expected& e) {
         e.Write(11, 16, " 3 ")
             .Write(14, 16, " 1 / 1000 ")
             .Write(15, 1, "PROGRAM CRASH :L ?[2J?bell????.   ERR CODE 57  4 ");
       }},
      {"a long crash line runs on across the frame",
       [](ScreenModel& s) {
         s.ShowCurrentLog("l0523000.log");
         // The name leaves the cursor on row 9 and this line end moves it to row 10, where the
         // crash line starts. Its 15 characters of heading and 100 signs reach column 35 of row
         // 11.
         s.EndOfLogLine();
         s.ShowCrashLine(std::string(100, '#'), 75, 2);
       },
       [](Expected& e) {
         e.Write(8, 16, "l0523000.log")
             .Write(10, 1, "PROGRAM CRASH :" + std::string(100, '#') + "   ERR CODE 75  2 ");
       }},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenModel screen = Drawn();
    c.updates(screen);
    Expected expected = Expected::Drawn();
    c.expected(expected);
    ExpectRows(screen, expected);
  }
}

// --- Screens that whole runs leave behind ---------------------------------

struct ScreenRun {
  // What RunProgram returned: the tests below expect 0 for a finished run, 1 after a crash and 3
  // when the players exceed the capacity.
  int status;
  ScreenModel screen;
  std::vector<std::string> dates;
};

// Runs the whole program on the folder with a fixed clock and scripted keys. The default key "t"
// answers the closing prompt, "Press T to end".
ScreenRun RunWatched(const TempFolder& folder, LocalTime now, std::string keys = "t") {
  FixedClock clock(now);
  ScriptedKeyboard keyboard(std::move(keys));
  RecordingView display(true);
  std::ostringstream messages;
  RunPlatform platform{folder.path(), clock, keyboard, display, messages};
  ScreenRun run{0, ScreenModel(), {}};
  run.status = RunProgram(platform, run.screen);
  // The display must get its final screen exactly once, also when the run fails; the program's
  // messages are printed if it doesn't.
  EXPECT_EQ(display.finals, 1) << messages.str();
  // Every distinct text of the Logging Date field while the run went.
  run.dates = display.FieldsShown(5, 16, 5);
  return run;
}

TEST(ScreenModel, RunWithoutLogsShowsEveryDayThenTheClosingLines) {
  struct Case {
    const char* what;
    LocalTime today;
    std::string config;
    std::vector<std::string> dates;
    std::string closing;  // the Month and Day line
  };
  // The dates include today: seven days up to 14/05 start at 14 - 7 + 1 = 8. The list begins with
  // the placeholder, which stands in the field until the first day is shown. In the February case
  // the walk also passes 30/02 and 31/02, so eight days appear.
  const Case cases[] = {
      {"a week in May",
       {2004, 5, 14, 10, 0, 0},
       "EOF\r\n",
       {"Beans", "08/05", "09/05", "10/05", "11/05", "12/05", "13/05", "14/05"},
       "Month 5   Day 14 "},
      {"back into February, which runs to day 31 going forward",
       {2004, 3, 2, 23, 59, 59},
       "DaysToLog 5\r\nEOF\r\n",
       {"Beans", "26/02", "27/02", "28/02", "29/02", "30/02", "31/02", "01/03", "02/03"},
       "Month 3   Day 2 "},
      {"across the new year",
       {2005, 1, 1, 0, 0, 0},
       "DaysToLog 3\r\nEOF\r\n",
       {"Beans", "30/12", "31/12", "01/01"},
       "Month 1   Day 1 "},
      {"today only",
       {2004, 11, 3, 8, 0, 0},
       "DaysToLog 1\r\nEOF\r\n",
       {"Beans", "03/11"},
       "Month 11   Day 3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", c.config);
    ScreenRun run = RunWatched(folder, c.today);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.dates, c.dates);
    Expected expected = Expected::Drawn();
    // The last day walked stays in the field after the run.
    expected.Write(5, 16, c.dates.back())
        .Write(17, 1, "FINISHED LOG ANALYSIS")
        .Write(18, 1, "BUILDING STATS.HTM please wait...")
        .Write(19, 1, c.closing)
        .Write(20, 1, "Processing finished")
        .Write(21, 1, "Press T to end");
    ExpectRows(run.screen, expected);
    EXPECT_EQ(PlainText(run.screen.Rows()), expected.Dump());
  }
}

// 1001 players join on a server with room for 1000.
std::string JoinLines(int players) {
  std::string log;
  // Each player gets a name, number and Steam ID of their own, so no two lines can count as the
  // same player.
  for (int i = 1; i <= players; ++i) {
    log += LogLine("\"Player" + std::to_string(i) + "<" + std::to_string(i) +
                   "><STEAM_0:1:" + std::to_string(i) + "><>\" joined team \"CT\"") +
           "\r\n";
  }
  return log;
}

TEST(ScreenModel, CapacityOverflowEndsWithItsMessageAndThePrompt) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
  // The 1001st line is read and counted, but its player finds no room: the screen shows 1001 lines
  // and 1000 players.
  folder.Write("l0514000.log", JoinLines(1001));
  folder.Write("l0514001.log", "");  // never reached: the walk is over
  ScreenRun run = RunWatched(folder, {2004, 5, 14, 10, 0, 0});
  EXPECT_EQ(run.status, 3);
  Expected expected = Expected::Drawn();
  expected.Write(5, 16, "14/05")
      .Write(8, 16, "l0514000.log")
      .Write(11, 16, " 1001 ")
      .Write(14, 16, " 1000 / 1000 ")
      .Write(17, 1, "PLAYERS EXCEEDED MAXPLAYERS - PLEASE SET HIGHER IN FRAGBOK.CFG")
      .Write(18, 1, "Press T to end");
  ExpectRows(run.screen, expected);
}

TEST(ScreenModel, CrashLineStandsWhereTheLastUpdateLeftTheCursor) {
  // Holds a byte above 126 and an escape byte, so the quoted line shows whether both are replaced.
  const std::string odd_line =
      LogLine("Server say \"caf\xe9 \x1b[31mred\" " + std::string(40, '-'));
  struct Case {
    const char* what;
    bool log_before;  // a log is read before the broken one
    std::function<void(Expected&)> expected;
  };
  const std::string crash_text = "PROGRAM CRASH :";
  const std::string code_text = "   ERR CODE 75 " + NumberText(int64_t{kAtLogOpen});
  // The lambdas capture the strings above by reference, which is sound because the cases are used
  // only within this test.
  const Case cases[] = {
      {"the first log of the day: row 6, after the day was shown", false,
       [&](Expected& e) { e.Write(5, 16, "14/05").Write(6, 1, crash_text + code_text); }},
      {"after a log was read: row 16, quoting its last line", true,
       [&](Expected& e) {
         std::string safe = odd_line;
         for (char& c : safe) {
           auto byte = static_cast<unsigned char>(c);
           // The same rule as in the crash case above: bytes outside 32 to 126 are replaced one
           // for one, so the line keeps its length and the error code its place.
           if (byte < 32 || byte >= 127) c = '?';
         }
         e.Write(5, 16, "14/05")
             .Write(8, 16, "l0514000.log")
             .Write(11, 16, " 1 ")
             .Write(14, 16, " 0 / 1000 ")
             .Write(16, 1, crash_text + safe + code_text);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
    if (c.log_before) folder.Write("l0514000.log", odd_line + "\r\n");
    // A directory with a log's name makes the run fail at that log, also for root, whom file
    // permissions wouldn't stop. It takes the next number when a readable log must come first.
    std::filesystem::create_directory(folder.path() /
                                      (c.log_before ? "l0514001.log" : "l0514000.log"));
    ScreenRun run = RunWatched(folder, {2004, 5, 14, 10, 0, 0});
    EXPECT_EQ(run.status, 1);
    Expected expected = Expected::Drawn();
    c.expected(expected);
    ExpectRows(run.screen, expected);
  }
}

}  // namespace
}  // namespace fragbok
