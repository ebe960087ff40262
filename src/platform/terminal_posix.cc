#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/painter.h"
#include "platform/terminal.h"

namespace fragbok {
namespace {

// What the signal handlers need to give the terminal back and to take it
// again: changed by the run's thread with those signals held, except for
// leave_row and the clearing of lost, which are single whole writes; read by
// the handlers only with async-signal-safe calls.
struct TerminalState {
  termios found{};                       // the modes as the program found them
  termios keys{};                        // key presses one by one, without echo
  volatile sig_atomic_t keys_owned = 0;  // the modes are ours to give back
  volatile sig_atomic_t keys_set = 0;    // the terminal is in key mode now
  volatile sig_atomic_t painting = 0;    // the cursor is hidden, the screen is ours
  volatile sig_atomic_t leave_row = 1;   // where the cursor goes when the screen is left
  // Resized, or continued after a stop: what the terminal shows is not what
  // was last sent, so the next paint sends every row.
  volatile sig_atomic_t lost = 0;
};
TerminalState g_terminal;

// The signals whose handlers read or change g_terminal.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// Held while g_terminal changes and while a handler runs. SIGTTOU too: the
// shell may already have taken the terminal back (a job of several processes
// is seen stopped before this one is), and giving the modes back must not
// stop the program halfway.
sigset_t TerminalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndSignals) sigaddset(&set, signal_number);
  for (int signal_number : kJobSignals) sigaddset(&set, signal_number);
  sigaddset(&set, SIGTTOU);
  return set;
}

// Holds the terminal's signals while the run's thread changes g_terminal.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held = TerminalSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    data += put;
    size -= static_cast<size_t>(put);
  }
}

// Cursor to column 1 of the leave row, cursor shown; safe in a handler.
void WriteLeave() {
  char bytes[32] = "\x1b[";
  size_t length = 2;
  char digits[12];
  size_t count = 0;
  for (long row = g_terminal.leave_row; count == 0 || row > 0; row /= 10) {
    digits[count++] = static_cast<char>('0' + row % 10);
  }
  while (count > 0) bytes[length++] = digits[--count];
  for (char c : std::string_view(";1H\x1b[?25h")) bytes[length++] = c;
  WriteAll(STDOUT_FILENO, bytes, length);
}

bool InForeground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

// The terminal as it was found, for a while: the screen and the modes stay ours.
void GiveBack() {
  if (g_terminal.painting) WriteLeave();
  if (g_terminal.keys_set) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.found);
    g_terminal.keys_set = 0;
  }
}

// After a stop: key mode again, unless the shell continued the program in the
// background, where changing the modes would stop it once more.
void TakeBack() {
  g_terminal.lost = 1;
  if (g_terminal.keys_owned && !g_terminal.keys_set && InForeground()) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.keys);
    g_terminal.keys_set = 1;
  }
}

// The terminal as it was found, for good.
void RestoreTerminal() {
  GiveBack();
  g_terminal.painting = 0;
  g_terminal.keys_owned = 0;
}

extern "C" void OnEndSignal(int signal_number) {
  RestoreTerminal();
  // The last good page stays; a new one half written goes.
  RemoveUnfinishedReplacement();
  ::_exit(128 + signal_number);
}

void SetHandler(int signal_number, void (*handler)(int), int flags, bool keep_ignored);

// Ctrl-Z: the shell gets its terminal back before the program stops, and the
// program takes it again when it is continued.
extern "C" void OnSuspend(int) {
  int saved_errno = errno;
  GiveBack();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, nullptr);
  ::raise(SIGTSTP);  // stops here, until continued
  SetHandler(SIGTSTP, OnSuspend, SA_RESTART | SA_NODEFER, false);
  TakeBack();
  errno = saved_errno;
}

// Also after a stop that could not be caught (SIGSTOP).
extern "C" void OnContinue(int) {
  int saved_errno = errno;
  TakeBack();
  errno = saved_errno;
}

extern "C" void OnResize(int) { g_terminal.lost = 1; }

// A signal that the program was started with ignored (nohup, a background
// job of a shell without job control) stays ignored.
void SetHandler(int signal_number, void (*handler)(int), int flags, bool keep_ignored) {
  struct sigaction action {};
  if (keep_ignored && ::sigaction(signal_number, nullptr, &action) == 0 &&
      action.sa_handler == SIG_IGN) {
    return;
  }
  action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  // No handler of the terminal runs inside another; Ctrl-Z alone must be
  // able to stop the program from within its own handler.
  action.sa_mask = TerminalSignals();
  if (signal_number == SIGTSTP) sigdelset(&action.sa_mask, SIGTSTP);
  ::sigaction(signal_number, &action, nullptr);
}

// Key presses one by one, without echo; Ctrl-C still stops the program.
void EnterKeyMode() {
  if (g_terminal.keys_owned || !::isatty(STDIN_FILENO)) return;
  termios modes;
  if (::tcgetattr(STDIN_FILENO, &modes) != 0) return;
  SignalsHeld held;
  g_terminal.found = modes;
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  g_terminal.keys = modes;
  g_terminal.keys_owned = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.keys);
  g_terminal.keys_set = 1;
}

bool IsPaintableTerminal() {
  if (!::isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

// The process's terminal: its modes, the cursor it is left with, and the
// loss that the signal handlers note.
class PosixTerminal : public TerminalScreen {
 public:
  void Take() override {
    EnterKeyMode();
    SignalsHeld held;
    g_terminal.leave_row = 1;
    g_terminal.painting = 1;
    g_terminal.lost = 0;
  }
  void Send(std::string_view bytes) override {
    WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
  }
  bool TakeLost() override {
    if (!g_terminal.lost) return false;
    g_terminal.lost = 0;
    return true;
  }
  void LeaveOn(int row) override { g_terminal.leave_row = row; }
  void Restore() override {
    SignalsHeld held;
    RestoreTerminal();
  }
};

// The painter with the process's terminal and the system's steady clock.
struct ConsoleParts {
  PosixTerminal terminal;
  SteadyClock clock;
};
class ConsolePainter : private ConsoleParts, public Painter {
 public:
  ConsolePainter() : Painter(terminal, clock) {}
};

// Not a terminal: no control byte at all, only the final screen as text.
class PlainDisplay : public Display {
 public:
  void Final(const ScreenRows& rows) override {
    std::string text = PlainText(rows);
    WriteAll(STDOUT_FILENO, text.data(), text.size());
  }
};

class ConsoleKeyboard : public Keyboard {
 public:
  explicit ConsoleKeyboard(Display& screen) : screen_(screen) {}
  ~ConsoleKeyboard() override {
    SignalsHeld held;
    RestoreTerminal();
  }

  int NextKey(int timeout_ms) override {
    EnterKeyMode();
    for (;;) {
      int polled = WaitForKey(timeout_ms);
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) return kNoKey;
      unsigned char key;
      ssize_t got = ::read(STDIN_FILENO, &key, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return kEndOfKeys;
      return key;
    }
  }

 private:
  // A resize or a continue ends the wait, and the screen is drawn again
  // before it goes on. The signals are held from the look at the screen
  // until the wait has begun, so that none slips in between.
  int WaitForKey(int timeout_ms) {
    SignalsHeld held;
    sigset_t during;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &during);
    for (int signal_number : kJobSignals) sigdelset(&during, signal_number);
    for (int signal_number : kEndSignals) sigdelset(&during, signal_number);
    screen_.Refresh();
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    return ::ppoll(&ready, 1, timeout_ms < 0 ? nullptr : &limit, &during);
  }

  Display& screen_;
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

void SetUpSignals() {
  // A reader of the screen that went away, or a file-size limit, is met as a
  // failed write: the run decides what follows, not the signal.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (int signal_number : kEndSignals) SetHandler(signal_number, OnEndSignal, 0, true);
  SetHandler(SIGTSTP, OnSuspend, SA_RESTART | SA_NODEFER, true);
  SetHandler(SIGCONT, OnContinue, SA_RESTART, false);
  SetHandler(SIGWINCH, OnResize, SA_RESTART, false);
}

std::unique_ptr<Display> MakeConsoleDisplay() {
  KeepStandardStreamsOpen();
  if (IsPaintableTerminal()) return std::make_unique<ConsolePainter>();
  return std::make_unique<PlainDisplay>();
}

std::unique_ptr<Keyboard> MakeConsoleKeyboard(Display& screen) {
  KeepStandardStreamsOpen();
  return std::make_unique<ConsoleKeyboard>(screen);
}

}  // namespace fragbok
