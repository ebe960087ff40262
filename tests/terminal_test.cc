// The program on a real terminal: the screen of a known run, the closing
// wait's keys, every stop signal, Ctrl-Z and fg, a resize and another
// program's text, every way out, and terminals smaller than the screen.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal_harness.h"

namespace fragbok::testing {
namespace {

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

// ---- A run held in the middle of its walk --------------------------------------

// Two days of busy server logs: a walk long enough to be held in, for many
// steps, on any machine.
void WriteLongRun(const TempFolder& folder) {
  std::string command = std::string(SAMPLE_LOGS_BINARY) + " --dir '" + folder.path().string() +
                        "' --days 2 --lines-per-day 400000 --files-per-day 20 --seed 11 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  folder.Write("fragbok.cfg", Lines({"DaysToLog 2", "EOF"}));
}

// Whether process `pid` has a log open: its walk is under way.
bool HasLogOpen(pid_t pid) {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::string target = std::filesystem::read_symlink(entry.path(), error).filename().string();
    if (target.ends_with(".log") && target != "fbkerr.log") return true;
  }
  return false;
}

// The fields of /proc/<pid>/stat after the command's name: the state letter
// first, then the parent, the process group, the session, the terminal and
// the terminal's foreground group. Empty once the process is gone.
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t name_end = text.rfind(')');
  std::vector<std::string> fields;
  if (name_end == std::string::npos) return fields;
  std::istringstream rest(text.substr(name_end + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// The state letter of process `pid` ('T' when stopped), or 0 once it is gone.
char ProcessState(pid_t pid) {
  std::vector<std::string> fields = StatFields(pid);
  return fields.empty() ? 0 : fields[0][0];
}

// Whether process `pid` is in its terminal's foreground group.
bool InForeground(pid_t pid) {
  std::vector<std::string> fields = StatFields(pid);
  return fields.size() > 5 && fields[2] == fields[5];
}

// The program, started stopped, so that the test lets it run in short steps
// and holds it (SIGSTOP) in between: a signal or a resize then comes at a
// known place of the walk, however loaded the machine is.
std::string HeldCommand() {
  return std::string(
             "sh -c 'echo $$ > fragbok.part && mv fragbok.part fragbok.pid; kill -STOP $$; "
             "exec \"$0\"' ") +
         FRAGBOK_BINARY;
}

class HeldProgram {
 public:
  explicit HeldProgram(const TempFolder& folder) : folder_(folder) {}

  /// Waits until the program has started and stopped itself.
  bool Started() {
    if (!WaitUntil([&] { return folder_.Exists("fragbok.pid"); })) return false;
    pid_ = std::stoi(folder_.Read("fragbok.pid"));
    return WaitUntil([&] { return State() == 'T'; });
  }
  pid_t pid() const { return pid_; }
  void Go() const { ::kill(pid_, SIGCONT); }
  void Hold() const {
    ::kill(pid_, SIGSTOP);
    EXPECT_TRUE(WaitUntil([&] {
      char state = State();
      return state == 'T' || state == 0;
    }));
  }
  /// Lets the program run for about half a millisecond, then holds it again.
  void Step() const {
    Go();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    Hold();
  }
  /// Whether the program has a log open: the walk is under way.
  bool InWalk() const { return HasLogOpen(pid_); }
  /// The process state letter from /proc ('T' when stopped), or 0 once it is gone.
  char State() const { return ProcessState(pid_); }

 private:
  const TempFolder& folder_;
  pid_t pid_ = -1;
};

// Steps the program until it is held in its walk with a log open and the
// pane shows the whole screen with a log's name. False when the walk ended first.
bool HoldInWalk(const Pane& pane, const HeldProgram& program) {
  for (int step = 0; step < 2000; ++step) {
    program.Step();
    std::vector<std::string> rows = pane.Rows();
    bool painted =
        rows.size() == 25 && rows[7].find(".log") != std::string::npos && rows[15].starts_with("└");
    if (program.InWalk() && painted) return true;
    if (program.State() == 0 || pane.Shows("FINISHED LOG ANALYSIS")) return false;
    // Long enough for the screen to be painted again in the next step.
    std::this_thread::sleep_for(milliseconds(40));
  }
  return false;
}

// Steps the program until it has a log open, then for several frames' time in
// its walk, however little of it is shown. False when the walk ended first.
bool StepIntoWalk(const HeldProgram& program) {
  for (int step = 0; step < 2000 && !program.InWalk(); ++step) {
    program.Step();
    if (program.State() == 0) return false;
  }
  for (int frame = 0; frame < 5 && program.InWalk(); ++frame) {
    // A frame is due again after this pause.
    std::this_thread::sleep_for(milliseconds(40));
    program.Step();
  }
  return program.InWalk();
}

// The same folder run again with the screen into a file: the plain dump, row by row.
std::vector<std::string> PlainDumpRows(const TempFolder& folder) {
  std::string command = "cd '" + folder.path().string() + "' && " + FRAGBOK_BINARY +
                        " < /dev/null > plain.txt 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> rows;
  std::istringstream dump(folder.Read("plain.txt"));
  for (std::string row; std::getline(dump, row);) rows.push_back(row);
  EXPECT_EQ(rows.size(), 25u);
  return rows;
}

void ExpectRows(const std::vector<std::string>& shown, const std::vector<std::string>& expected) {
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t row = 0; row < shown.size(); ++row) {
    SCOPED_TRACE(row + 1);
    EXPECT_EQ(shown[row], expected[row]);
  }
}

// The modes the wrapper found before the program started, as `stty -g` prints them.
std::string ModesBefore(const TempFolder& folder) {
  std::string modes = folder.Read("stty.before");
  if (!modes.empty() && modes.back() == '\n') modes.pop_back();
  return modes;
}

// While the program runs: key mode, cursor hidden.
void ExpectTerminalTaken(const TempFolder& folder, const Pane& pane) {
  EXPECT_NE(pane.Modes(), ModesBefore(folder)) << "keys are read one by one";
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "0") << "the cursor is hidden";
}

// While the program is stopped: as the shell had it.
void ExpectTerminalGivenBack(const TempFolder& folder, const Pane& pane) {
  // The shell may see the job stopped a moment before the program is, and
  // tmux may read the bytes that show the cursor after the modes changed:
  // until it has, it shows the cursor where the last paint left it.
  WaitUntil(
      [&] { return pane.Modes() == ModesBefore(folder) && pane.Format("#{cursor_flag}") == "1"; },
      milliseconds(3000));
  EXPECT_EQ(pane.Modes(), ModesBefore(folder));
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1") << "the cursor is shown";
}

const char* const kShells[] = {"dash", "bash"};

TEST(RealTerminal, StopSignalDuringALongRunRestoresTheTerminal) {
  NEED_TMUX();
  struct Case {
    const char* what;
    const char* keys;   // typed in the pane, or
    int signal_number;  // sent to the program
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C", "C-c", 0, 130},
      {"Ctrl-\\", "'C-\\'", 0, 131},
      {"SIGTERM", "", SIGTERM, 143},
      {"SIGHUP", "", SIGHUP, 129},
      {"SIGQUIT", "", SIGQUIT, 131},
      // Signals that other tools send to end a job: a supervisor's abort, a
      // timer, an operator's own signals, a CPU-time limit.
      {"SIGABRT", "", SIGABRT, 128 + SIGABRT},
      {"SIGALRM", "", SIGALRM, 128 + SIGALRM},
      {"SIGUSR1", "", SIGUSR1, 128 + SIGUSR1},
      {"SIGUSR2", "", SIGUSR2, 128 + SIGUSR2},
      {"SIGXCPU", "", SIGXCPU, 128 + SIGXCPU},
      {"SIGVTALRM", "", SIGVTALRM, 128 + SIGVTALRM},
  };
  for (const char* shell : kShells) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " under " + shell);
      TempFolder folder;
      WriteLongRun(folder);
      Pane pane(folder, 80, 25, HeldCommand(), {shell, false});
      HeldProgram program(folder);
      ASSERT_TRUE(program.Started()) << folder.path();
      ASSERT_TRUE(HoldInWalk(pane, program)) << "the walk ended before it could be held";
      ExpectTerminalTaken(folder, pane);
      // A signal that comes while the program is held waits for it to go on.
      if (*c.keys != 0) {
        pane.Keys(c.keys);
      } else {
        ::kill(program.pid(), c.signal_number);
      }
      program.Go();
      EXPECT_EQ(pane.Status(), c.status);
      ExpectModesRestored(folder, pane);
      // The prompt comes below the frame, which ends on row 16.
      ASSERT_TRUE(WaitUntil([&] { return pane.Shows("tty-ok"); }));
      std::vector<std::string> rows = pane.Rows();
      EXPECT_TRUE(rows[15].starts_with("└")) << ::testing::PrintToString(rows);
      EXPECT_EQ(rows[16], "tty-ok");
      // The files stay as the run left them: no page, as before the run, the
      // error log the start of a whole run's.
      std::string records = folder.Read("fbkerr.log");
      EXPECT_EQ(folder.Read("stats.htm"), "<absent>");
      EXPECT_TRUE(records.starts_with("Output Log Started!\r\n")) << records.substr(0, 200);
      PlainDumpRows(folder);
      EXPECT_TRUE(folder.Read("fbkerr.log").starts_with(records));
    }
  }
}

TEST(RealTerminal, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
  NEED_TMUX();
  struct Case {
    const char* what;
    bool in_walk;  // held in the walk; otherwise Ctrl-Z typed at the closing wait
  };
  const Case cases[] = {{"in the walk", true}, {"at the closing wait", false}};
  for (const char* shell : kShells) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " under " + shell);
      TempFolder folder;
      WriteLongRun(folder);
      Pane pane(folder, 80, 25, c.in_walk ? HeldCommand() : std::string(FRAGBOK_BINARY),
                {shell, true});
      HeldProgram program(folder);
      if (c.in_walk) {
        ASSERT_TRUE(program.Started()) << folder.path();
        ASSERT_TRUE(HoldInWalk(pane, program)) << "the walk ended before it could be held";
        ExpectTerminalTaken(folder, pane);
        // Ctrl-Z sends SIGTSTP to the job's process group; sent here the
        // moment the program goes on, it reaches the program in its walk.
        pid_t job = ::getpgid(program.pid());
        program.Go();
        ::kill(-job, SIGTSTP);
      } else {
        ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); })) << folder.path();
        ExpectTerminalTaken(folder, pane);
        pane.Keys("C-z");
      }
      ASSERT_TRUE(WaitUntil([&] { return folder.Exists("stopped"); })) << "the job did not stop";
      if (c.in_walk) {
        EXPECT_TRUE(WaitUntil([&] { return program.State() == 'T'; }));
        EXPECT_TRUE(program.InWalk()) << "stopped in the walk";
      }
      ExpectTerminalGivenBack(folder, pane);
      // The cursor was left below the screen for the shell. The shell may
      // print its job notice before the program has stopped (the job is two
      // processes, and the wrapper stops at once): the screen may then have
      // moved up a row, or the notice stand over the frame where the cursor
      // was. The modes and the cursor's state above are what must hold.
      // The pane is read again until it holds still: the rows and the
      // cursor are two questions to tmux, and a loaded machine can let the
      // shell's notice land between them.
      std::string last_row = c.in_walk ? "└" : "Press T to end";
      std::vector<std::string> rows;
      int cursor_y = -1;
      bool cursor_below = WaitUntil(
          [&] {
            rows = pane.Rows();
            cursor_y = std::stoi(pane.Format("#{cursor_y}"));
            auto last = std::find_if(rows.begin(), rows.end(), [&](const std::string& row) {
              return row.starts_with(last_row);
            });
            if (last != rows.end()) return cursor_y > last - rows.begin();
            return std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
              return row.find("Stopped") != std::string::npos;
            });
          },
          std::chrono::milliseconds(5000));
      EXPECT_TRUE(cursor_below) << "cursor on row " << cursor_y << " of "
                                << ::testing::PrintToString(rows);

      folder.Write("fg", "");
      ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); }));
      ASSERT_TRUE(WaitUntil([&] { return pane.Format("#{cursor_flag}") == "0"; }));
      ExpectTerminalTaken(folder, pane);
      // Keys are neither echoed nor kept for Enter: a stray key changes
      // nothing on the screen, and T alone ends the wait.
      pane.Keys("x");
      std::this_thread::sleep_for(milliseconds(300));
      rows = pane.Rows();
      pane.Keys("T");
      EXPECT_EQ(pane.Status(), 0);
      ExpectModesRestored(folder, pane);
      ExpectRows(rows, PlainDumpRows(folder));
    }
  }
}

// A stop and a continue, thousands of times, as fast as a script sends them,
// or Ctrl-Z repeated and then one continue: the stop's handler never runs
// inside itself, the program neither crashes nor stays stopped after the last
// continue, and runs on, its terminal taken again, to an ordinary end.
TEST(RealTerminal, BackToBackStopsAndContinuesLeaveTheProgramRunning) {
  NEED_TMUX();
  constexpr int kPairs = 5000;
  struct Case {
    const char* what;
    bool in_walk;        // sent as the walk goes on; otherwise at the closing wait
    bool continue_each;  // a continue after each stop; otherwise one after the last
  };
  const Case cases[] = {{"in the walk", true, true},
                        {"at the closing wait", false, true},
                        {"stops in a row in the walk", true, false}};
  for (const char* shell : kShells) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " under " + shell);
      TempFolder folder;
      WriteLongRun(folder);
      Pane pane(folder, 80, 25, c.in_walk ? HeldCommand() : PidCommand(), {shell, true});
      HeldProgram program(folder);
      pid_t pid;
      if (c.in_walk) {
        ASSERT_TRUE(program.Started()) << folder.path();
        ASSERT_TRUE(HoldInWalk(pane, program)) << "the walk ended before it could be held";
        pid = program.pid();
        program.Go();
      } else {
        pid = pane.ProgramPid();
        ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); })) << folder.path();
      }
      ExpectTerminalTaken(folder, pane);
      for (int pair = 0; pair < kPairs; ++pair) {
        ::kill(pid, SIGTSTP);
        if (c.continue_each) ::kill(pid, SIGCONT);
      }
      if (!c.continue_each) ::kill(pid, SIGCONT);
      // The last signal was a continue: running, and staying so, not
      // stopped, not gone, with no other continue sent.
      bool running = WaitUntil([&] { return ProcessState(pid) != 'T'; }, milliseconds(2000));
      for (int look = 0; running && look < 10; ++look) {
        std::this_thread::sleep_for(milliseconds(30));
        running = ProcessState(pid) != 'T';
      }
      if (!running) {
        ADD_FAILURE() << "left stopped after the last continue";
        ::kill(pid, SIGKILL);
        continue;
      }
      ASSERT_NE(ProcessState(pid), 0) << "the program is gone: " << pane.Status();
      ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); }));
      ASSERT_TRUE(WaitUntil([&] { return pane.Format("#{cursor_flag}") == "0"; }));
      ExpectTerminalTaken(folder, pane);
      std::vector<std::string> rows = pane.Rows();
      pane.Keys("T");
      EXPECT_EQ(pane.Status(), 0);
      ExpectModesRestored(folder, pane);
      ExpectRows(rows, PlainDumpRows(folder));
    }
  }
}

// Started in the background of the shell (`fragbok &`), the program leaves
// the terminal to the shell: its modes stay as they are and nothing is drawn
// on it until `fg`, which brings the whole screen and key mode.
TEST(RealTerminal, ARunStartedInTheBackgroundLeavesTheTerminalAloneUntilFg) {
  NEED_TMUX();
  struct Case {
    const char* what;
    bool in_walk;  // brought to the foreground in the walk; otherwise at the closing wait
  };
  const Case cases[] = {{"fg in the walk", true}, {"fg at the closing wait", false}};
  for (const char* shell : kShells) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " under " + shell);
      TempFolder folder;
      WriteLongRun(folder);
      Pane pane(folder, 80, 25, c.in_walk ? HeldCommand() : PidCommand(), {shell, true, true});
      HeldProgram program(folder);
      pid_t pid;
      if (c.in_walk) {
        ASSERT_TRUE(program.Started()) << folder.path();
        ASSERT_TRUE(StepIntoWalk(program)) << "the walk ended before it could be held";
        pid = program.pid();
      } else {
        pid = pane.ProgramPid();
        // The page is written just before the closing wait begins.
        ASSERT_TRUE(WaitUntil([&] { return folder.Read("stats.htm").ends_with("</HTML>\r\n"); }))
            << folder.path();
        // Several frames' time.
        std::this_thread::sleep_for(milliseconds(300));
      }
      std::string bytes = pane.Bytes();
      EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << "a control byte in the background";
      EXPECT_EQ(bytes.find("FragBok"), std::string::npos) << "the screen drawn in the background";
      EXPECT_EQ(pane.Modes(), ModesBefore(folder)) << "the modes changed in the background";
      if (!c.in_walk) {
        EXPECT_NE(ProcessState(pid), 'T') << "stopped in the background";
      }
      ASSERT_FALSE(pane.Ended()) << pane.Status();

      folder.Write("fg", "");
      ASSERT_TRUE(WaitUntil([&] { return InForeground(pid); })) << "fg did not come";
      // bash's fg continues only a job that it saw stopped: the test lets
      // its own hold go.
      if (c.in_walk) program.Go();
      ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); }));
      ASSERT_TRUE(WaitUntil([&] { return pane.Format("#{cursor_flag}") == "0"; }));
      ExpectTerminalTaken(folder, pane);
      std::vector<std::string> rows = pane.Rows();
      pane.Keys("T");
      EXPECT_EQ(pane.Status(), 0);
      ExpectModesRestored(folder, pane);
      ExpectRows(rows, PlainDumpRows(folder));
    }
  }
}

// Ctrl-Z, then bg: the job runs on in the background, and leaves the
// terminal alone there. bash's fg then brings it back without a continue;
// the program sees that it is in the foreground again and takes the terminal.
TEST(RealTerminal, AJobLetRunInTheBackgroundTakesTheTerminalOnlyAtFg) {
  NEED_TMUX();
  for (const char* shell : kShells) {
    SCOPED_TRACE(shell);
    TempFolder folder;
    WriteLongRun(folder);
    Pane pane(folder, 80, 25, PidCommand(), {shell, true});
    pid_t pid = pane.ProgramPid();
    ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); })) << folder.path();
    pane.Keys("C-z");
    ASSERT_TRUE(WaitUntil([&] { return folder.Exists("stopped"); })) << "the job did not stop";
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; }));
    ExpectTerminalGivenBack(folder, pane);
    size_t given_back = pane.Bytes().size();

    folder.Write("bg", "");
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) != 'T'; })) << "bg did not come";
    std::this_thread::sleep_for(milliseconds(300));
    std::string bytes = pane.Bytes().substr(given_back);
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << "a control byte in the background";
    EXPECT_EQ(pane.Modes(), ModesBefore(folder)) << "the modes changed in the background";
    EXPECT_NE(ProcessState(pid), 'T') << "stopped in the background";

    folder.Write("fg", "");
    ASSERT_TRUE(WaitUntil([&] { return InForeground(pid); })) << "fg did not come";
    ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); }));
    ASSERT_TRUE(WaitUntil([&] { return pane.Format("#{cursor_flag}") == "0"; }));
    ExpectTerminalTaken(folder, pane);
    std::vector<std::string> rows = pane.Rows();
    pane.Keys("T");
    EXPECT_EQ(pane.Status(), 0);
    ExpectModesRestored(folder, pane);
    ExpectRows(rows, PlainDumpRows(folder));
  }
}

// Output held with Ctrl-S: the terminal takes no byte, and the program waits
// on its next frame. A stop signal still ends the run within a second, the
// modes given back; the bytes that would show the cursor are dropped.
TEST(RealTerminal, AStopSignalEndsTheRunWhileTheTerminalHoldsItsOutput) {
  NEED_TMUX();
  struct Case {
    const char* what;
    bool in_walk;  // held while the walk paints; otherwise at the closing wait
  };
  const Case cases[] = {{"in the walk", true}, {"at the closing wait", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteLongRun(folder);
    Pane pane(folder, 80, 25, c.in_walk ? HeldCommand() : PidCommand());
    HeldProgram program(folder);
    pid_t pid;
    if (c.in_walk) {
      ASSERT_TRUE(program.Started()) << folder.path();
      ASSERT_TRUE(HoldInWalk(pane, program)) << "the walk ended before it could be held";
      pid = program.pid();
      pane.Keys("C-s");
      program.Go();
      // The next frame cannot be written: the walk stands still.
      std::this_thread::sleep_for(milliseconds(300));
      EXPECT_TRUE(program.InWalk()) << "the walk went on with its output held";
    } else {
      pid = pane.ProgramPid();
      ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); })) << folder.path();
      pane.Keys("C-s");
      std::this_thread::sleep_for(milliseconds(100));
    }
    ExpectTerminalTaken(folder, pane);
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return pane.Ended(); }, milliseconds(1000)))
        << "still running a second after SIGTERM";
    pane.Keys("C-q");
    EXPECT_EQ(pane.Status(), 143);
    ASSERT_TRUE(WaitUntil([&] { return folder.Exists("stty.after"); }));
    EXPECT_EQ(folder.Read("stty.after"), folder.Read("stty.before"));
  }
}

TEST(RealTerminal, FinalScreenIsDrawnWholeAfterAResizeOrAnotherProgramsText) {
  NEED_TMUX();
  enum class Event { kResize, kForeignText };
  struct Case {
    const char* what;
    Event event;
  };
  const Case cases[] = {{"80x25 -> 40x10 -> 80x25", Event::kResize},
                        {"another program writes to the terminal", Event::kForeignText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteLongRun(folder);
    Pane pane(folder, 80, 25, HeldCommand());
    HeldProgram program(folder);
    ASSERT_TRUE(program.Started()) << folder.path();
    ASSERT_TRUE(HoldInWalk(pane, program)) << "the walk ended before it could be held";
    if (c.event == Event::kResize) {
      pane.Resize(40, 10);
      // The program paints the small terminal once or twice, in its walk.
      for (int step = 0; step < 3; ++step) {
        program.Step();
        std::this_thread::sleep_for(milliseconds(40));
      }
      pane.Resize(80, 25);
      // The next paint in the walk sends every row, those that did not
      // change included: the frame is whole again before the walk ends.
      Grid frame;
      auto frame_whole = [&] {
        std::vector<std::string> rows = pane.Rows();
        if (rows.size() != 25) return false;
        for (int row : {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16}) {
          if (rows[static_cast<size_t>(row - 1)] != frame.Row(row)) return false;
        }
        return true;
      };
      bool whole = false;
      for (int step = 0; step < 200 && !whole && program.InWalk(); ++step) {
        program.Step();
        std::this_thread::sleep_for(milliseconds(40));
        whole = frame_whole();
      }
      EXPECT_TRUE(whole) << "no whole paint in the walk after the resize";
      EXPECT_TRUE(program.InWalk()) << "the walk ended before the check";
    } else {
      // On rows that stay the same from here to the end.
      pane.WriteToTerminal("\x1b[3;20Hwritten by another program\x1b[24;5Hand here");
      ASSERT_TRUE(WaitUntil([&] { return pane.Shows("written by another program"); }));
    }
    program.Go();
    ASSERT_TRUE(WaitUntil([&] { return pane.Shows("Press T to end"); })) << folder.path();
    std::vector<std::string> rows = pane.Rows();
    pane.Keys("T");
    EXPECT_EQ(pane.Status(), 0);
    ExpectModesRestored(folder, pane);
    ExpectRows(rows, PlainDumpRows(folder));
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
