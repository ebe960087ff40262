// The program on a real terminal: tmux gives it a pane of 80 x 25 (or less),
// the test reads back what the pane shows, presses keys, sends Ctrl-C, and
// compares the terminal's modes before and after. A small shell wrapper in
// the pane records the modes and the exit status in files.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace fragbok::testing {
namespace {

using std::chrono::milliseconds;

bool Installed(const char* tool) {
  std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  ::pclose(pipe);
  return out;
}

bool WaitUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(20000)) {
  auto stop_at = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > stop_at) return false;
    std::this_thread::sleep_for(milliseconds(40));
  }
  return true;
}

struct Day {
  int year, month, day;
};

// Today by the system clock; the runs that cannot have their date fixed read
// two days, so a run across midnight still finds the log named for today.
Day Today() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

std::string LogName(const Day& day, int file_number) {
  char name[16];
  std::snprintf(name, sizeof name, "l%02d%02d%03d.log", day.month % 100, day.day % 100,
                file_number % 1000);
  return name;
}

// One tmux server of its own, with one pane running `command` through a
// wrapper that records the terminal's modes and the exit status.
class Pane {
 public:
  Pane(const TempFolder& folder, int columns, int rows, const std::string& command)
      : folder_(folder), socket_((folder.path() / "tmux.sock").string()) {
    std::string wrapper =
        "cd " + folder.path().string() +
        "\n"
        "export ASAN_OPTIONS=\"verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}\"\n"
        // Ctrl-C goes to the whole pane; the wrapper waits on for the program.
        "trap : INT\n"
        "stty -g > stty.part && mv stty.part stty.before\n" +
        command +
        "\n"
        "echo $? > status.part && mv status.part status\n"
        "stty -g > stty.part && mv stty.part stty.after\n"
        "echo tty-ok\n"
        "exec sleep 600\n";
    folder.Write("pane.sh", wrapper);
    Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " -s fragbok 'sh " + (folder.path() / "pane.sh").string() + "'");
  }
  ~Pane() { Tmux("kill-server"); }

  /// The pane's rows as tmux shows them, trailing blanks removed.
  std::vector<std::string> Rows() const {
    std::string text = Output(Command("capture-pane -p -t fragbok"));
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      rows.push_back(text.substr(start, end - start));
    }
    return rows;
  }
  bool Shows(const std::string& text) const {
    for (const std::string& row : Rows()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void Keys(const std::string& keys) const { Tmux("send-keys -t fragbok " + keys); }
  /// A tmux format of the pane, such as #{cursor_flag}.
  std::string Format(const std::string& format) const {
    std::string value = Output(Command("display-message -p -t fragbok '" + format + "'"));
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  bool Ended() const { return folder_.Exists("status"); }
  /// The exit status the wrapper recorded, or -1 when the program did not end.
  int Status() const {
    if (!WaitUntil([this] { return Ended(); })) return -1;
    return std::stoi(folder_.Read("status"));
  }

 private:
  std::string Command(const std::string& arguments) const {
    return "tmux -u -f /dev/null -S " + socket_ + " " + arguments;
  }
  void Tmux(const std::string& arguments) const {
    std::string command = Command(arguments) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "failed: " << command;
  }

  const TempFolder& folder_;
  std::string socket_;
};

// ---- The screen as the rules lay it out -----------------------------------------

class Grid {
 public:
  Grid() {
    for (auto& row : cells_) row.assign(80, U' ');
    for (int row = 2; row <= 15; ++row) Set(row, {1, 15, 80}, U'│');
    Rule(1, U'┌', U'┬', U'┐');
    for (int row : {4, 7, 10, 13}) Rule(row, U'├', U'┼', U'┤');
    Rule(16, U'└', U'┴', U'┘');
    Text(2, 30, "FragBok v0.4");
    Text(5, 2, "Logging Date");
    Text(8, 2, "Current Log");
    Text(11, 2, "Lines Read");
    Text(14, 2, "Players");
  }
  void Text(int row, int column, const std::string& text) {
    for (char c : text) cells_[row - 1][column++ - 1] = static_cast<unsigned char>(c);
  }
  /// Row `row` in UTF-8 without its trailing blanks, as tmux shows it.
  std::string Row(int row) const {
    std::string out;
    for (char32_t c : cells_[row - 1]) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out.erase(out.find_last_not_of(' ') + 1);
  }

 private:
  void Set(int row, std::initializer_list<int> columns, char32_t glyph) {
    for (int column : columns) cells_[row - 1][column - 1] = glyph;
  }
  void Rule(int row, char32_t left, char32_t middle, char32_t right) {
    for (auto& cell : cells_[row - 1]) cell = U'─';
    Set(row, {1}, left);
    Set(row, {15}, middle);
    Set(row, {80}, right);
  }
  std::vector<std::u32string> cells_ = std::vector<std::u32string>(25);
};

// A known run: one log of today with two joins, one kill and the closing line.
struct KnownRun {
  Day day;
  std::string command;  // the program, with its date fixed when faketime is there
};

KnownRun WriteKnownRun(const TempFolder& folder) {
  KnownRun run{Today(), FRAGBOK_BINARY};
  if (Installed("faketime")) {
    run.day = {2004, 5, 23};
    run.command = std::string("faketime '2004-05-23 12:00:00' ") + FRAGBOK_BINARY;
  }
  folder.Write("fragbok.cfg", Lines({"DaysToLog 2", "EOF"}));
  std::string alf = "\"Alf<2><STEAM_0:1:2><CT>\"";
  folder.Write(LogName(run.day, 0),
               Lines({LogLine("\"Alf<2><STEAM_0:1:2><>\" joined team \"CT\""),
                      LogLine("\"Bea<3><STEAM_0:1:3><>\" joined team \"TERRORIST\""),
                      LogLine(alf + " killed \"Bea<3><STEAM_0:1:3><TERRORIST>\" with \"ak47\""),
                      LogLine("Log file closed")}));
  return run;
}

// The screen of the known run at its closing wait.
Grid KnownRunScreen(const Day& day) {
  Grid grid;
  char date[8];
  std::snprintf(date, sizeof date, "%02d/%02d", day.day % 100, day.month % 100);
  grid.Text(5, 16, date);
  grid.Text(8, 16, LogName(day, 0));
  grid.Text(11, 16, " 4 ");
  grid.Text(14, 16, " 2 / 1000 ");  // counted before the closing line was handled
  grid.Text(17, 1, "FINISHED LOG ANALYSIS");
  grid.Text(18, 1, "BUILDING STATS.HTM please wait...");
  grid.Text(19, 1,
            "Month " + std::to_string(day.month) + "   Day " + std::to_string(day.day) + " ");
  grid.Text(20, 1, "Processing finished");
  grid.Text(21, 1, "Your rankings can be found in stats.htm");
  grid.Text(22, 1, "Press T to end");
  return grid;
}

#define NEED_TMUX()                                                  \
  do {                                                               \
    if (!Installed("tmux")) GTEST_SKIP() << "tmux is not installed"; \
  } while (0)

void ExpectModesRestored(const TempFolder& folder, const Pane& pane) {
  EXPECT_TRUE(WaitUntil([&] { return folder.Exists("stty.after"); }));
  std::string before = folder.Read("stty.before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(folder.Read("stty.after"), before);
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1") << "the cursor is shown again";
}

TEST(RealTerminal, PaneShowsTheScreenOfAKnownRunAndTheTerminalComesBack) {
  NEED_TMUX();
  TempFolder folder;
  KnownRun run = WriteKnownRun(folder);
  Pane pane(folder, 80, 25, run.command);
  ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); })) << folder.path();

  Grid expected = KnownRunScreen(run.day);
  std::vector<std::string> rows = pane.Rows();
  ASSERT_EQ(rows.size(), 25u);
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(rows[static_cast<size_t>(row - 1)], expected.Row(row));
  }
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "0") << "the cursor is hidden while the program runs";

  pane.Keys("T");
  EXPECT_EQ(pane.Status(), 0);
  ExpectModesRestored(folder, pane);
  ASSERT_TRUE(WaitUntil([&] { return pane.Shows("tty-ok"); }));
  // The prompt comes on the row after "Press T to end", over nothing of the screen.
  rows = pane.Rows();
  EXPECT_EQ(rows[22], "tty-ok");
  EXPECT_EQ(rows[21], "Press T to end");
}

TEST(RealTerminal, OnlyTEndsTheClosingWait) {
  NEED_TMUX();
  TempFolder folder;
  KnownRun run = WriteKnownRun(folder);
  Pane pane(folder, 80, 25, run.command);
  ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); })) << folder.path();

  // Arrow, function and editing keys send escape sequences; letters, digits,
  // Enter and Ctrl-D are single bytes. None ends the wait, none is echoed.
  const char* keys[] = {"Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown", "IC",
                        "DC", "F1",   "F4",   "F5",    "F10",  "F12", "BSpace", "Enter",    "Space",
                        "a",  "x",    "q",    "Q",     "1",    "C-d", "Escape"};
  for (const char* key : keys) {
    pane.Keys(key);
    std::this_thread::sleep_for(milliseconds(15));
  }
  std::this_thread::sleep_for(milliseconds(400));
  EXPECT_FALSE(pane.Ended()) << "a key other than T ended the run";
  Grid expected = KnownRunScreen(run.day);
  std::vector<std::string> rows = pane.Rows();
  ASSERT_EQ(rows.size(), 25u);
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(rows[static_cast<size_t>(row - 1)], expected.Row(row));
  }

  pane.Keys("t");
  EXPECT_EQ(pane.Status(), 0);
  ExpectModesRestored(folder, pane);
}

TEST(RealTerminal, StopSignalDuringALongRunRestoresTheTerminal) {
  NEED_TMUX();
  struct Case {
    const char* what;
    int signal_number;  // 0: Ctrl-C typed in the pane
    int status;
  };
  const Case cases[] = {{"Ctrl-C", 0, 130}, {"SIGTERM", SIGTERM, 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", Lines({"DaysToLog 2", "EOF"}));
    // The error log goes to a terminal that nobody reads: once its buffer
    // is full the run waits in a write for as long as the test wants.
    int server = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(server, 0);
    ASSERT_EQ(::grantpt(server), 0);
    ASSERT_EQ(::unlockpt(server), 0);
    std::filesystem::create_symlink(::ptsname(server), folder.path() / "fbkerr.log");
    std::string lines;
    for (int i = 0; i < 200; ++i) {
      lines +=
          LogLine("\"P" + std::to_string(i) + "<2><STEAM_0:1:2><>\" joined team \"CT\"") + "\r\n";
    }
    for (int i = 0; i < 20000; ++i) lines += LogLine("a line nobody knows " + std::to_string(i)) + "\r\n";
    folder.Write(LogName(Today(), 0), lines);

    Pane pane(folder, 80, 25,
              std::string("sh -c 'echo $$ > fragbok.pid; exec \"$0\"' ") + FRAGBOK_BINARY);
    // The screen is painted a few times a second, not for every line.
    ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Lines Read"); })) << folder.path();
    EXPECT_FALSE(pane.Ended());
    if (c.signal_number == 0) {
      pane.Keys("C-c");
    } else {
      ::kill(std::stoi(folder.Read("fragbok.pid")), c.signal_number);
    }
    EXPECT_EQ(pane.Status(), c.status);
    std::string head(19, '\0');
    EXPECT_EQ(::read(server, head.data(), head.size()), 19);
    EXPECT_EQ(head, "Output Log Started!");
    ::close(server);
    ExpectModesRestored(folder, pane);
    // The prompt comes below the frame, which ends on row 16.
    ASSERT_TRUE(WaitUntil([&] { return pane.Shows("tty-ok"); }));
    std::vector<std::string> rows = pane.Rows();
    EXPECT_TRUE(rows[15].starts_with("└")) << rows[15];
    EXPECT_EQ(rows[16], "tty-ok");
    // The files stay as the run left them.
    EXPECT_EQ(folder.Read("stats.htm"), "");
  }
}

TEST(RealTerminal, EveryWayOutGivesTheTerminalBack) {
  NEED_TMUX();
  struct Case {
    const char* what;
    int setup;  // 0 crash stop, 1 full table, 2 no fragbok.cfg, 3 screen into a file,
                // 4 keys from /dev/null, 5 a plain run
    const char* keys;
    int status;
  };
  const Case cases[] = {
      {"crash stop: the next log is a folder", 0, "", 1},
      {"more players than MaxPlayers", 1, "t", 3},
      {"fragbok.cfg missing", 2, "", 2},
      {"screen into a file, keys from the terminal", 3, "t", 0},
      {"screen on the terminal, keys from /dev/null", 4, "", 0},
      {"Ctrl-C at the closing wait", 5, "C-c", 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Day today = Today();
    std::string command = FRAGBOK_BINARY;
    if (c.setup != 2) folder.Write("fragbok.cfg", Lines({"DaysToLog 2", "EOF"}));
    std::string log;
    for (int i = 1; i <= (c.setup == 1 ? 1001 : 2); ++i) {
      log +=
          LogLine("\"P" + std::to_string(i) + "<2><STEAM_0:1:2><>\" joined team \"CT\"") + "\r\n";
    }
    folder.Write(LogName(today, 0), log);
    if (c.setup == 0) std::filesystem::create_directory(folder.path() / LogName(today, 1));
    if (c.setup == 3) command += " > screen.txt";
    if (c.setup == 4) command += " < /dev/null";

    Pane pane(folder, 80, 25, command);
    if (c.setup == 5) {
      ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); }));
    }
    if (*c.keys != 0) {
      // The key waits in the terminal until the closing wait reads it.
      ASSERT_TRUE(WaitUntil([&] { return folder.Exists("fbkerr.log"); }));
      pane.Keys(c.keys);
    }
    EXPECT_EQ(pane.Status(), c.status);
    ExpectModesRestored(folder, pane);
    EXPECT_TRUE(WaitUntil([&] { return pane.Shows("tty-ok"); }));
    std::vector<std::string> rows = pane.Rows();
    if (c.setup == 0) {
      // The crash line stays where it was drawn, after the last log's row.
      EXPECT_TRUE(rows[15].starts_with("PROGRAM CRASH :")) << rows[15];
    }
    if (c.setup == 3) {
      // Not a terminal: the final screen as plain text, without a control byte.
      std::string screen = folder.Read("screen.txt");
      EXPECT_NE(screen.find("Press T to end"), std::string::npos);
      EXPECT_EQ(screen.find('\x1b'), std::string::npos);
      EXPECT_EQ(screen.find('\r'), std::string::npos);
    }
  }
}

TEST(RealTerminal, SmallTerminalNeitherCrashesNorStaysBroken) {
  NEED_TMUX();
  struct Case {
    int columns, rows;
  };
  const Case cases[] = {{40, 10}, {80, 12}, {20, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    TempFolder folder;
    KnownRun run = WriteKnownRun(folder);
    Pane pane(folder, c.columns, c.rows, run.command);
    // The page is written before the closing wait begins; a key pressed
    // earlier waits in the terminal until the program reads it.
    ASSERT_TRUE(WaitUntil([&] { return folder.Read("stats.htm").ends_with("</HTML>\r\n"); }))
        << folder.path();
    EXPECT_EQ(pane.Format("#{pane_width}x#{pane_height}"),
              std::to_string(c.columns) + "x" + std::to_string(c.rows));
    pane.Keys("t");
    EXPECT_EQ(pane.Status(), 0);
    ExpectModesRestored(folder, pane);
    EXPECT_TRUE(WaitUntil([&] { return pane.Shows("tty-ok"); }));
  }
}

}  // namespace
}  // namespace fragbok::testing
