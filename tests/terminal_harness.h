#pragma once
// The program on a real terminal: tmux gives it a pane of 80 x 25 (or less),
// the test reads back what the pane shows and every byte written to it,
// presses keys, sends signals, resizes the pane, and compares the terminal's
// modes before and after. A small shell wrapper in the pane records the modes
// and the exit status in files; with job control it stops at Ctrl-Z and runs
// `fg` when told to.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_support.h"

namespace fragbok::testing {

using std::chrono::milliseconds;

inline bool Installed(const char* tool) {
  std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  ::pclose(pipe);
  return out;
}

inline bool WaitUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(20000)) {
  auto stop_at = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > stop_at) return false;
    std::this_thread::sleep_for(milliseconds(40));
  }
  return true;
}

// The shell that runs the wrapper in the pane. Neither dash nor bash
// restores the terminal's modes after a program that left them changed.
struct PaneShell {
  std::string name = "sh";
  // With job control (set -m) Ctrl-Z stops the program's job and the
  // wrapper waits for the test to say `fg` (or `bg` first).
  bool job_control = false;
  // With job control: the job starts in the background (`&`), and the
  // wrapper waits in the foreground for the test to say `fg`.
  bool background = false;
};

// One tmux server of its own, with one pane running `command` through a
// wrapper that records the terminal's modes and the exit status.
class Pane {
 public:
  Pane(const TempFolder& folder, int columns, int rows, const std::string& command,
       const PaneShell& shell = {})
      : folder_(folder), socket_((folder.path() / "tmux.sock").string()) {
    std::string run = command + "\n";
    if (shell.job_control) {
      // The program's job is a shell of its own, so that only Ctrl-Z, and
      // not the test holding the program, stops the job.
      folder.Write("job.sh", command + "\necho $? > status.part && mv status.part status\n");
      run = std::string("set -m\n") + (shell.background ? "sh job.sh &\n" : "sh job.sh\n") +
            "while [ ! -e status ]; do\n"
            "  touch stopped\n"
            "  while [ ! -e fg ]; do\n"
            "    if [ -e bg ]; then rm -f bg; bg; fi\n"
            "    sleep 0.02\n"
            "  done\n"
            "  rm -f fg stopped\n"
            "  fg\n"
            "done\n";
    } else {
      run += "echo $? > status.part && mv status.part status\n";
    }
    std::string wrapper =
        "cd " + folder.path().string() +
        "\n"
        // Every byte the program writes is recorded: it starts once the
        // recording runs.
        "while [ ! -e pane.go ]; do sleep 0.01; done\n"
        "export ASAN_OPTIONS=\"verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}\"\n"
        // Ctrl-C and Ctrl-\ go to the whole pane; the wrapper waits on for the program.
        "trap : INT QUIT\n"
        "stty -g > stty.part && mv stty.part stty.before\n" +
        run +
        "stty -g > stty.part && mv stty.part stty.after\n"
        "echo tty-ok\n"
        "exec sleep 600\n";
    folder.Write("pane.sh", wrapper);
    Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " -s fragbok '" + shell.name + " " + (folder.path() / "pane.sh").string() + "'");
    Tmux("pipe-pane -O -t fragbok 'cat > " + (folder.path() / "pane.bytes").string() + "'");
    folder.Write("pane.go", "");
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
  /// Keys by tmux's names ("T", "Up", "C-c").
  void Keys(const std::string& keys) const { Tmux("send-keys -t fragbok " + keys); }
  /// Keys as the bytes a terminal sends for them ("\x1b[A").
  void KeyBytes(std::string_view bytes) const {
    std::string hex;
    for (char c : bytes) {
      char digits[4];
      std::snprintf(digits, sizeof digits, " %02x", static_cast<unsigned char>(c));
      hex += digits;
    }
    Tmux("send-keys -t fragbok -H" + hex);
  }
  /// Every byte written to the pane's terminal so far, line ends as the
  /// terminal passes them on (a line feed written comes as CR LF).
  std::string Bytes() const { return folder_.Read("pane.bytes"); }
  /// Waits until `text` has been written at or after `from`.
  bool BytesShow(std::string_view text, size_t from = 0,
                 milliseconds limit = milliseconds(20000)) const {
    return WaitUntil([&] { return Bytes().find(text, from) != std::string::npos; }, limit);
  }
  /// Once the program has ended: the bytes it wrote, up to the wrapper's own.
  std::string ProgramBytes() const {
    EXPECT_TRUE(BytesShow(kEndMark)) << "the wrapper did not finish";
    std::string bytes = Bytes();
    return bytes.substr(0, bytes.rfind(kEndMark));
  }
  /// A tmux format of the pane, such as #{cursor_flag}.
  std::string Format(const std::string& format) const {
    std::string value = Output(Command("display-message -p -t fragbok '" + format + "'"));
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  /// The terminal's modes now, as `stty -g` prints them.
  std::string Modes() const {
    std::string modes = Output("stty -g -F " + Format("#{pane_tty}") + " 2>&1");
    if (!modes.empty() && modes.back() == '\n') modes.pop_back();
    return modes;
  }
  void Resize(int columns, int rows) const {
    std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    Tmux("resize-window -t fragbok -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    EXPECT_TRUE(WaitUntil([&] { return Format("#{pane_width}x#{pane_height}") == size; }));
  }
  /// Writes `bytes` to the pane's terminal, as another program would.
  void WriteToTerminal(const std::string& bytes) const {
    std::ofstream tty(Format("#{pane_tty}"), std::ios::binary);
    tty << bytes;
  }
  bool Ended() const { return folder_.Exists("status"); }
  /// The program's process, once a command made by PidCommand has started it.
  pid_t ProgramPid() const {
    if (!WaitUntil([this] { return folder_.Exists("fragbok.pid"); })) return -1;
    return std::stoi(folder_.Read("fragbok.pid"));
  }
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

  static constexpr std::string_view kEndMark = "tty-ok\r\n";
  const TempFolder& folder_;
  std::string socket_;
};

/// `program` run so that its process id is written first (see ProgramPid).
inline std::string PidCommand(const std::string& program = FRAGBOK_BINARY) {
  return "sh -c 'echo $$ > fragbok.part && mv fragbok.part fragbok.pid; exec \"$0\"' " + program;
}

/// The terminal's modes as the wrapper found them, and the cursor shown.
inline void ExpectModesRestored(const TempFolder& folder, const Pane& pane) {
  EXPECT_TRUE(WaitUntil([&] { return folder.Exists("stty.after"); }));
  std::string before = folder.Read("stty.before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(folder.Read("stty.after"), before);
  // tmux reads the program's last bytes in its own time, even after the program ended.
  WaitUntil([&] { return pane.Format("#{cursor_flag}") == "1"; }, milliseconds(3000));
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1") << "the cursor is shown again";
}

#define NEED_TMUX()                                                                      \
  do {                                                                                   \
    if (!::fragbok::testing::Installed("tmux")) GTEST_SKIP() << "tmux is not installed"; \
  } while (0)

}  // namespace fragbok::testing
