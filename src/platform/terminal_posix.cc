#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace fragbok {
namespace {

// What a signal handler needs to give the terminal back: set up before the
// handlers are installed, read only with async-signal-safe calls.
struct TerminalModes {
  termios saved{};
  volatile sig_atomic_t have_saved = 0;
  volatile sig_atomic_t painting = 0;
  char leave[48] = {};  // cursor below the screen, cursor shown
  volatile sig_atomic_t leave_length = 0;
};
TerminalModes g_modes;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    data += put;
    size -= static_cast<size_t>(put);
  }
}

void SetLeaveRow(int row) {
  int length = std::snprintf(g_modes.leave, sizeof g_modes.leave, "\x1b[%d;1H\x1b[?25h", row);
  g_modes.leave_length = length;
}

void RestoreTerminal() {
  if (g_modes.painting) {
    WriteAll(STDOUT_FILENO, g_modes.leave, static_cast<size_t>(g_modes.leave_length));
    g_modes.painting = 0;
  }
  if (g_modes.have_saved) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_modes.saved);
    g_modes.have_saved = 0;
  }
}

extern "C" void OnStopSignal(int signal_number) {
  RestoreTerminal();
  ::_exit(128 + signal_number);
}

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Key presses one by one, without echo; Ctrl-C still stops the program.
void EnterKeyMode() {
  if (g_modes.have_saved || !::isatty(STDIN_FILENO)) return;
  termios modes;
  if (::tcgetattr(STDIN_FILENO, &modes) != 0) return;
  g_modes.saved = modes;
  g_modes.have_saved = 1;
  InstallStopHandlers();
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

bool IsPaintableTerminal() {
  if (!::isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

class TerminalDisplay : public Display {
 public:
  void Start() override {
    EnterKeyMode();
    InstallStopHandlers();
    SetLeaveRow(1);
    g_modes.painting = 1;
    painted_.assign(StatusScreen::kRows, std::string());
    Send("\x1b[?25l\x1b[H\x1b[2J");
  }

  void Update(const StatusScreen& screen) override {
    if (screen.version() == painted_version_) return;
    auto now = std::chrono::steady_clock::now();
    // About 30 frames a second is all an eye can follow.
    if (now - last_paint_ < std::chrono::milliseconds(33)) return;
    Paint(screen);
  }

  void Final(const StatusScreen& screen) override { Paint(screen); }

  void Stop() override { RestoreTerminal(); }

 private:
  void Paint(const StatusScreen& screen) {
    std::string frame;
    int last_text_row = 1;
    for (int row = 1; row <= StatusScreen::kRows; ++row) {
      std::string text = screen.Row(row);
      if (text.find_first_not_of(' ') != std::string::npos) last_text_row = row;
      if (text == painted_[static_cast<size_t>(row - 1)]) continue;
      frame += "\x1b[" + std::to_string(row) + ";1H" + text;
      painted_[static_cast<size_t>(row - 1)] = std::move(text);
    }
    // The shell prompt comes on the row after the last one holding text, the
    // frame's bottom included, so it covers nothing of the screen.
    int leave = last_text_row + 1;
    SetLeaveRow(leave > StatusScreen::kRows ? StatusScreen::kRows : leave);
    Send(frame);
    painted_version_ = screen.version();
    last_paint_ = std::chrono::steady_clock::now();
  }

  void Send(const std::string& bytes) { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

  std::vector<std::string> painted_;
  uint64_t painted_version_ = ~uint64_t{0};
  std::chrono::steady_clock::time_point last_paint_{};
};

// Not a terminal: no control byte at all, only the final screen as text.
class PlainDisplay : public Display {
 public:
  void Final(const StatusScreen& screen) override {
    std::string dump = screen.PlainDump();
    WriteAll(STDOUT_FILENO, dump.data(), dump.size());
  }
};

class ConsoleKeyboard : public Keyboard {
 public:
  ~ConsoleKeyboard() override { RestoreTerminal(); }

  int NextKey(int timeout_ms) override {
    EnterKeyMode();
    for (;;) {
      pollfd ready{STDIN_FILENO, POLLIN, 0};
      int polled = ::poll(&ready, 1, timeout_ms);
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) return kNoKey;
      unsigned char key;
      ssize_t got = ::read(STDIN_FILENO, &key, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return kEndOfKeys;
      return key;
    }
  }
};

// A daemon or a crontab may start the program with standard input, output or
// error closed. The next file opened would take that number, and the screen or
// the stop notice would land in fbkerr.log: such a stream becomes /dev/null.
void KeepStandardStreamsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

}  // namespace

std::unique_ptr<Display> MakeConsoleDisplay() {
  KeepStandardStreamsOpen();
  if (IsPaintableTerminal()) return std::make_unique<TerminalDisplay>();
  return std::make_unique<PlainDisplay>();
}

std::unique_ptr<Keyboard> MakeConsoleKeyboard() {
  KeepStandardStreamsOpen();
  return std::make_unique<ConsoleKeyboard>();
}

}  // namespace fragbok
