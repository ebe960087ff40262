// The painter: one write per frame with only the rows that changed, at most
// one frame per 33 ms, the final screen always sent whole, everything sent
// again after the terminal lost its picture, and where the cursor is left.

#include "platform/painter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "run/screen_model.h"
#include "test_support.h"

namespace fragbok {
namespace {

using std::chrono::milliseconds;
using testing::RecordingTerminal;
using testing::SteppedClock;

constexpr char kHideAndClear[] = "\x1b[?25l\x1b[H\x1b[2J";

// The bytes that place row `row` and write its text.
std::string RowBytes(const ScreenRows& rows, int row) {
  return "\x1b[" + std::to_string(row) + ";1H" + rows[static_cast<size_t>(row - 1)];
}

std::string WholeBytes(const ScreenRows& rows) {
  std::string bytes;
  for (int row = 1; row <= 25; ++row) bytes += RowBytes(rows, row);
  return bytes;
}

ScreenRows DrawnRows() {
  ScreenModel screen;
  screen.DrawStatusScreen();
  return screen.Rows();
}

ScreenRows BlankRows() {
  ScreenRows rows;
  rows.fill(std::string(80, ' '));
  return rows;
}

// A painter on a recording terminal, started, with its first frame sent.
class PainterTest : public ::testing::Test {
 protected:
  PainterTest() {
    painter_.Start();
    painter_.Update(drawn_);
    terminal_.writes.clear();
  }
  RecordingTerminal terminal_;
  SteppedClock clock_;
  Painter painter_{terminal_, clock_};
  ScreenRows drawn_ = DrawnRows();
};

TEST(Painter, StartTakesTheTerminalAndClearsItInOneWrite) {
  RecordingTerminal terminal;
  SteppedClock clock;
  Painter painter(terminal, clock);
  EXPECT_FALSE(painter.FrameDue()) << "nothing is drawn before the start";
  painter.Start();
  EXPECT_EQ(terminal.takes, 1);
  EXPECT_EQ(terminal.writes, std::vector<std::string>{kHideAndClear});
  EXPECT_TRUE(painter.FrameDue()) << "the first frame is due at once";

  // The first frame sends every row that differs from the cleared terminal.
  ScreenRows rows = DrawnRows();
  painter.Update(rows);
  ASSERT_EQ(terminal.writes.size(), 2u);
  EXPECT_EQ(terminal.writes[1], WholeBytes(rows));
}

TEST_F(PainterTest, FramesComeAtMostEvery33Milliseconds) {
  EXPECT_FALSE(painter_.FrameDue());
  clock_.now += milliseconds(32);
  EXPECT_FALSE(painter_.FrameDue());
  clock_.now += milliseconds(1);
  EXPECT_TRUE(painter_.FrameDue());
  painter_.Update(drawn_);
  EXPECT_FALSE(painter_.FrameDue()) << "a frame without changes counts as a frame";
  clock_.now += milliseconds(33);
  EXPECT_TRUE(painter_.FrameDue());
  // The clock is read, never guessed: a clock that stands keeps the next frame off.
  painter_.Update(drawn_);
  EXPECT_FALSE(painter_.FrameDue());
}

TEST_F(PainterTest, OnlyTheRowsThatChangedAreSentInOneWrite) {
  struct Case {
    const char* what;
    std::vector<int> changed;  // rows given new text
  };
  const Case cases[] = {
      {"nothing changed: nothing is written", {}},
      {"one field", {11}},
      {"two fields and a message row", {11, 14, 17}},
      {"the last row", {25}},
  };
  ScreenRows shown = drawn_;
  char mark = 'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    terminal_.writes.clear();
    ScreenRows rows = shown;
    std::string expected;
    ++mark;
    for (int row : c.changed) {
      rows[static_cast<size_t>(row - 1)].replace(20, 3, std::string(3, mark));
      expected += RowBytes(rows, row);
    }
    clock_.now += Painter::kFrameGap;
    ASSERT_TRUE(painter_.FrameDue());
    painter_.Update(rows);
    if (c.changed.empty()) {
      EXPECT_TRUE(terminal_.writes.empty());
    } else {
      EXPECT_EQ(terminal_.writes, std::vector<std::string>{expected});
    }
    shown = rows;
  }
}

TEST_F(PainterTest, FinalScreenIsSentWholeWhateverTheClockSays) {
  ScreenRows rows = drawn_;
  rows[21].replace(0, 14, "Press T to end");
  // Straight after a frame: the final state does not wait for the clock.
  painter_.Final(rows);
  EXPECT_EQ(terminal_.writes, std::vector<std::string>{WholeBytes(rows)});
  EXPECT_EQ(terminal_.leave_row, 23) << "the prompt comes below the last row of text";
}

TEST_F(PainterTest, AfterTheTerminalLostItsPictureEveryRowIsSentAgain) {
  struct Case {
    const char* what;
    bool final;
  };
  const Case cases[] = {{"the next frame in the walk", false}, {"the final screen", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    terminal_.writes.clear();
    terminal_.lost = true;  // a resize, or a continue after Ctrl-Z
    clock_.now += Painter::kFrameGap;
    ASSERT_TRUE(painter_.FrameDue());
    if (c.final) {
      painter_.Final(drawn_);
    } else {
      painter_.Update(drawn_);
    }
    EXPECT_EQ(terminal_.writes,
              std::vector<std::string>{std::string(kHideAndClear) + WholeBytes(drawn_)});
    // The loss is made good once: the frame after sends only changes.
    terminal_.writes.clear();
    clock_.now += Painter::kFrameGap;
    painter_.Update(drawn_);
    EXPECT_TRUE(terminal_.writes.empty());
  }
}

TEST_F(PainterTest, RefreshAtTheClosingWaitSendsWhatWasLastSentOnlyAfterALoss) {
  ScreenRows final_rows = drawn_;
  final_rows[21].replace(0, 14, "Press T to end");
  painter_.Final(final_rows);
  terminal_.writes.clear();

  painter_.Refresh();
  EXPECT_TRUE(terminal_.writes.empty()) << "nothing lost, nothing sent";

  terminal_.lost = true;
  painter_.Refresh();
  EXPECT_EQ(terminal_.writes,
            std::vector<std::string>{std::string(kHideAndClear) + WholeBytes(final_rows)});
  terminal_.writes.clear();
  painter_.Refresh();
  EXPECT_TRUE(terminal_.writes.empty()) << "sent once per loss";

  painter_.Stop();
  EXPECT_EQ(terminal_.restores, 1);
  terminal_.lost = true;
  painter_.Refresh();
  clock_.now += Painter::kFrameGap;
  EXPECT_FALSE(painter_.FrameDue());
  EXPECT_TRUE(terminal_.writes.empty()) << "a terminal given back is not drawn on";
}

// A run in the terminal's background draws nothing, however many frames and
// the final screen come; the first paint in the foreground takes the terminal
// and sends the latest rows whole, whether a frame or the closing wait's
// refresh brings it.
TEST(Painter, NothingIsSentInTheBackgroundAndAllOnceInTheForeground) {
  struct Case {
    const char* what;
    bool final;  // the final screen came in the background; the closing wait refreshes
  };
  const Case cases[] = {{"a frame in the walk", false}, {"the closing wait's refresh", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingTerminal terminal;
    terminal.foreground = false;
    SteppedClock clock;
    Painter painter(terminal, clock);
    painter.Start();
    ScreenRows rows = DrawnRows();
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_TRUE(painter.FrameDue()) << "frames keep coming, to look for the foreground";
      rows[10].replace(20, 1, std::to_string(frame));
      painter.Update(rows);
      clock.now += Painter::kFrameGap;
    }
    if (c.final) {
      rows[21].replace(0, 14, "Press T to end");
      painter.Final(rows);
    }
    painter.Refresh();
    EXPECT_TRUE(terminal.writes.empty()) << ::testing::PrintToString(terminal.writes);
    EXPECT_EQ(terminal.takes, 0);

    terminal.foreground = true;
    if (c.final) {
      painter.Refresh();
    } else {
      painter.Update(rows);
    }
    EXPECT_EQ(terminal.takes, 1);
    EXPECT_EQ(terminal.writes,
              std::vector<std::string>{std::string(kHideAndClear) + WholeBytes(rows)});
    EXPECT_EQ(terminal.leave_row, c.final ? 23 : 17);
    terminal.writes.clear();
    painter.Refresh();
    clock.now += Painter::kFrameGap;
    painter.Update(rows);
    EXPECT_TRUE(terminal.writes.empty()) << "taken once: only changes from here on";
  }
}

// With bots left out, the report's note stands on row 20 until the closing
// line takes the row: the terminal must show none of the note afterwards.
TEST_F(PainterTest, ClosingLineClearsTheBotsNoteOnTheTerminal) {
  ScreenModel screen;
  screen.DrawStatusScreen();
  screen.ShowFinishLines();
  screen.ReportRowsDone();
  screen.ShowBotsNote();
  clock_.now += Painter::kFrameGap;
  painter_.Update(screen.Rows());
  screen.ShowClosingLines({2004, 12, 31}, true);
  screen.ShowEndPrompt();
  terminal_.writes.clear();
  painter_.Final(screen.Rows());
  ASSERT_EQ(terminal_.writes.size(), 1u);
  const std::string row20 = "\x1b[20;1HProcessing finished" + std::string(61, ' ');
  EXPECT_NE(terminal_.writes[0].find(row20 + "\x1b[21;1H"), std::string::npos)
      << terminal_.writes[0];
  EXPECT_EQ(terminal_.writes[0].find("in the rankings"), std::string::npos);
}

TEST(Painter, CursorIsLeftBelowTheLastRowHoldingText) {
  struct Case {
    const char* what;
    std::vector<int> text_rows;
    int leave_row;
  };
  const Case cases[] = {
      {"nothing but the first row", {1}, 2},
      {"the frame, ending on row 16", {1, 16}, 17},
      {"a message below a gap", {1, 16, 20}, 21},
      {"row 24", {24}, 25},
      {"row 25 holds text: the cursor stays on it", {3, 25}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingTerminal terminal;
    SteppedClock clock;
    Painter painter(terminal, clock);
    painter.Start();
    EXPECT_EQ(terminal.leave_row, 1) << "taken: row 1 until a frame says otherwise";
    ScreenRows rows = BlankRows();
    for (int row : c.text_rows) rows[static_cast<size_t>(row - 1)].replace(0, 4, "text");
    painter.Update(rows);
    EXPECT_EQ(terminal.leave_row, c.leave_row);
  }
}

// A whole run on the painter: the screen it ends with is sent whole, last,
// and is the run's final screen.
TEST(Painter, RunEndsWithItsFinalScreenSentWhole) {
  testing::TempFolder folder;
  folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
  std::string log;
  for (int i = 0; i < 1000; ++i)
    log += testing::LogLine("Server cvar \"mp_timelimit\" = \"30\"") + "\r\n";
  folder.Write("l0514000.log", log + testing::LogLine("Log file closed") + "\r\n");
  testing::FixedClock clock({2004, 5, 14, 10, 0, 0});
  testing::ScriptedKeyboard keyboard("t");
  RecordingTerminal terminal;
  SteppedClock steady;
  Painter painter(terminal, steady);
  std::ostringstream messages;
  RunPlatform platform{folder.path(), clock, keyboard, painter, messages};
  ScreenModel screen;
  EXPECT_EQ(RunProgram(platform, screen), 0) << messages.str();
  // The steady clock stood still: the first frame, then only the final one.
  ASSERT_EQ(terminal.writes.size(), 3u);
  EXPECT_EQ(terminal.writes[0], kHideAndClear);
  EXPECT_EQ(terminal.writes[2], WholeBytes(screen.Rows()));
  EXPECT_NE(terminal.writes[2].find(" 1001 "), std::string::npos) << "the closing line's number";
  EXPECT_EQ(terminal.takes, 1);
  EXPECT_GE(terminal.restores, 1);
  EXPECT_EQ(terminal.leave_row, 22) << "below \"Press T to end\" on row 21";
}

}  // namespace
}  // namespace fragbok
