#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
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
#include "platform/workers.h"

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
  // The screen is ours: the cursor may be hidden, and giving the terminal
  // back puts it below the screen, shown.
  volatile sig_atomic_t painting = 0;
  volatile sig_atomic_t leave_row = 1;  // where the cursor goes when the screen is left
  // Resized, or continued after a stop: what the terminal shows is not what
  // was last sent, so the next paint takes the screen again and sends every row.
  volatile sig_atomic_t lost = 0;
};
TerminalState g_terminal;

// Ctrl-Z is never caught: SIGTSTP stays blocked in every thread, with its
// default action, so a stop that was asked for waits, pending, until the
// terminal has been given back, and a continue sent meanwhile cancels it in
// the kernel, as it cancels any pending stop. A watcher thread sees the stop
// pending and asks the run's thread, with another signal, to give the
// terminal back and let the stop through. Set once, before the watcher starts.
struct StopWatch {
  pthread_t run_thread{};  // the thread that owns the terminal and handles its signals
  int ask_signal = 0;      // the watcher's request to the run's thread
  int handled_fd = -1;     // one byte per request, once the run's thread is done with it
  int handled_wait_fd = -1;
  int pending_fd = -1;     // a signalfd of SIGTSTP, only polled: it never takes the stop away
  sigset_t stop_signal{};  // SIGTSTP alone
};
StopWatch g_stop;

// The signals that give the terminal back and end the run, with 128 + their
// number as the exit status.
constexpr int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGABRT,
                               SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM};
constexpr int kJobSignals[] = {SIGCONT, SIGWINCH};

// The signals whose handlers run on the run's thread and touch the terminal.
sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndSignals) sigaddset(&set, signal_number);
  for (int signal_number : kJobSignals) sigaddset(&set, signal_number);
  if (g_stop.ask_signal != 0) sigaddset(&set, g_stop.ask_signal);
  return set;
}

// Held while g_terminal changes and while a handler runs. SIGTTOU too: the
// shell may already have taken the terminal back (a job of several processes
// is seen stopped before this one is), and giving the modes back must not
// stop the program halfway.
sigset_t TerminalSignals() {
  sigset_t set = HandledSignals();
  sigaddset(&set, SIGTSTP);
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

long MillisecondsNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000L + now.tv_nsec / 1000000L;
}

// How long giving the terminal back may wait for it to take a few bytes.
constexpr long kGiveBackWaitMs = 250;

// Writes what the terminal takes within kGiveBackWaitMs and drops the rest: a
// terminal whose output is held (Ctrl-S) or whose reader went quiet must not
// keep a stop signal from ending the run. Each write waits until the terminal
// says it has room, which it does only with room to spare for these few
// bytes; and one write keeps them together, so that the shell's job notice
// cannot cut the sequence in two. Safe in a handler.
void WriteWithoutBlocking(int fd, const char* data, size_t size) {
  long give_up_at = MillisecondsNow() + kGiveBackWaitMs;
  while (size > 0) {
    long left = give_up_at - MillisecondsNow();
    if (left <= 0) return;
    pollfd room{fd, POLLOUT, 0};
    int polled = ::poll(&room, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || (room.revents & POLLOUT) == 0) return;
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
  WriteWithoutBlocking(STDOUT_FILENO, bytes, length);
}

// Whether the program's process group is the terminal's foreground group,
// the only one that may change its modes or draw on it. A terminal that is
// not the process's controlling terminal has no foreground group to wait for.
bool InForeground(int fd) {
  pid_t foreground = ::tcgetpgrp(fd);
  return foreground == -1 || foreground == ::getpgrp();
}

// The terminal as it was found, for a while: the screen and the modes stay
// ours, and are taken again once the program is continued in the foreground.
void GiveBack() {
  if (g_terminal.painting) {
    WriteLeave();
    g_terminal.painting = 0;
  }
  if (g_terminal.keys_set) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.found);
    g_terminal.keys_set = 0;
  }
}

// After a stop: key mode again, unless the shell continued the program in the
// background, where changing the modes would stop it once more. The screen
// is taken again by the next paint.
void TakeBack() {
  g_terminal.lost = 1;
  if (g_terminal.keys_owned && !g_terminal.keys_set && InForeground(STDIN_FILENO)) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.keys);
    g_terminal.keys_set = 1;
  }
}

// The terminal as it was found, for good.
void RestoreTerminal() {
  GiveBack();
  g_terminal.keys_owned = 0;
}

extern "C" void OnEndSignal(int signal_number) {
  RestoreTerminal();
  // The last good page stays; a new one half written goes.
  RemoveUnfinishedReplacement();
  ::_exit(128 + signal_number);
}

bool StopPending() {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP) == 1;
}

// Ctrl-Z, as the watcher saw it pending: the shell gets its terminal back
// before the program stops, and the program takes it again when it is
// continued. Runs on the run's thread, the one that paints, with every
// terminal signal held: it never runs inside itself, and no frame goes out
// between the give-back and the stop. The stop that was asked for is let
// through only now: with its default action, the whole process stops here
// until continued; a continue that came in the meantime has already
// cancelled it, and the program goes on. Nothing ever sends a stop again, so
// none can come after the last continue.
extern "C" void OnStopAsked(int) {
  int saved_errno = errno;
  if (StopPending()) {
    GiveBack();
    ::pthread_sigmask(SIG_UNBLOCK, &g_stop.stop_signal, nullptr);  // stops here, until continued
    ::pthread_sigmask(SIG_BLOCK, &g_stop.stop_signal, nullptr);
    TakeBack();
  }
  char handled = 1;
  while (::write(g_stop.handled_fd, &handled, 1) < 0 && errno == EINTR) {
  }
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
bool StartedIgnored(int signal_number) {
  struct sigaction action {};
  return ::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// No handler of the terminal runs inside another, nor inside itself.
struct sigaction HandlerAction(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = TerminalSignals();
  return action;
}

void SetHandler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action = HandlerAction(handler, flags);
  ::sigaction(signal_number, &action, nullptr);
}

// The watcher: waits until a stop is pending, hands it to the run's thread,
// and waits until that is done before it looks again.
void WatchStops() {
  for (;;) {
    pollfd pending{g_stop.pending_fd, POLLIN, 0};
    int polled = ::poll(&pending, 1, -1);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return;
    if ((pending.revents & POLLIN) == 0) continue;
    if (::pthread_kill(g_stop.run_thread, g_stop.ask_signal) != 0) return;
    char handled;
    ssize_t got;
    do {
      got = ::read(g_stop.handled_wait_fd, &handled, 1);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return;
  }
}

// Ctrl-Z held back from every thread and watched. Done before any other
// thread starts: the threads started later inherit the blocked stop. Where
// the watcher cannot be set up, Ctrl-Z keeps its default action (the program
// stops without giving the terminal back).
void WatchForStops() {
  sigemptyset(&g_stop.stop_signal);
  sigaddset(&g_stop.stop_signal, SIGTSTP);
  int handled[2];
  if (::pipe2(handled, O_CLOEXEC) != 0) return;
  int flags = ::fcntl(handled[1], F_GETFL);
  int pending_fd = ::signalfd(-1, &g_stop.stop_signal, SFD_CLOEXEC);
  if (flags < 0 || ::fcntl(handled[1], F_SETFL, flags | O_NONBLOCK) != 0 || pending_fd < 0) {
    ::close(handled[0]);
    ::close(handled[1]);
    if (pending_fd >= 0) ::close(pending_fd);
    return;
  }
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &g_stop.stop_signal, &before);
  g_stop.run_thread = ::pthread_self();
  g_stop.handled_wait_fd = handled[0];
  g_stop.handled_fd = handled[1];
  g_stop.pending_fd = pending_fd;
  SetHandler(g_stop.ask_signal, OnStopAsked, SA_RESTART);
  try {
    StartQuietThread(WatchStops).detach();
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
}

// Key presses one by one, without echo; Ctrl-C still stops the program. Only
// in the terminal's foreground: a run started in the background leaves the
// modes to the shell until it is brought to the foreground, and the modes it
// gives back at the end are those the shell gave it there. Also taken again
// when the shell's fg brought back a job that it had let run in the
// background, which it does without a continue.
void EnterKeyMode() {
  if (g_terminal.keys_set || !::isatty(STDIN_FILENO)) return;
  SignalsHeld held;
  if (!InForeground(STDIN_FILENO)) return;
  if (!g_terminal.keys_owned) {
    termios modes;
    if (::tcgetattr(STDIN_FILENO, &modes) != 0) return;
    g_terminal.found = modes;
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    g_terminal.keys = modes;
    g_terminal.keys_owned = 1;
  }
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
class PosixTerminal : public Terminal {
 public:
  bool Take() override {
    if (!InForeground(STDOUT_FILENO)) return false;
    EnterKeyMode();
    SignalsHeld held;
    g_terminal.leave_row = 1;
    g_terminal.painting = 1;
    g_terminal.lost = 0;
    return true;
  }
  void Send(std::string_view bytes) override {
    // A frame made while a stop gave the screen back is dropped: the next
    // paint takes the terminal again and sends every row.
    if (g_terminal.painting) WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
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
class PlainView : public ScreenView {
 public:
  void Final(const ScreenRows& rows) override {
    std::string text = PlainText(rows);
    WriteAll(STDOUT_FILENO, text.data(), text.size());
  }
};

// How often a wait for a key in the terminal's background looks whether the
// program has been brought to the foreground (the shell's fg also sends a
// continue, which ends the wait at once).
constexpr int kBackgroundLookMs = 200;

class ConsoleKeyboard : public Keyboard {
 public:
  explicit ConsoleKeyboard(ScreenView& view) : view_(view) {}
  ~ConsoleKeyboard() override {
    SignalsHeld held;
    RestoreTerminal();
  }

  int NextKey(int timeout_ms) override {
    for (;;) {
      EnterKeyMode();
      bool keys_here = !::isatty(STDIN_FILENO) || InForeground(STDIN_FILENO);
      int polled = WaitForKey(keys_here, timeout_ms);
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0 && !keys_here && timeout_ms < 0) continue;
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
  // until the wait has begun, so that none slips in between. In the
  // terminal's background the keys are the shell's: reading one would stop
  // the program, so the wait only looks now and then for the foreground.
  int WaitForKey(bool keys_here, int timeout_ms) {
    SignalsHeld held;
    sigset_t during;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &during);
    sigset_t handled = HandledSignals();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (sigismember(&handled, signal_number) == 1) sigdelset(&during, signal_number);
    }
    view_.Refresh();
    if (!keys_here && timeout_ms < 0) timeout_ms = kBackgroundLookMs;
    pollfd ready{keys_here ? STDIN_FILENO : -1, POLLIN, 0};
    timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    return ::ppoll(&ready, 1, timeout_ms < 0 ? nullptr : &limit, &during);
  }

  ScreenView& view_;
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
  // Held by every handler of the terminal, as the others are, from the first one on.
  g_stop.ask_signal = SIGRTMIN;
  for (int signal_number : kEndSignals) {
    if (!StartedIgnored(signal_number)) SetHandler(signal_number, OnEndSignal, 0);
  }
  SetHandler(SIGCONT, OnContinue, SA_RESTART);
  SetHandler(SIGWINCH, OnResize, SA_RESTART);
  if (!StartedIgnored(SIGTSTP)) {
    ::signal(SIGTSTP, SIG_DFL);
    WatchForStops();
  }
}

std::unique_ptr<ScreenView> MakeConsoleView() {
  KeepStandardStreamsOpen();
  if (IsPaintableTerminal()) return std::make_unique<ConsolePainter>();
  return std::make_unique<PlainView>();
}

std::unique_ptr<Keyboard> MakeConsoleKeyboard(ScreenView& view) {
  KeepStandardStreamsOpen();
  return std::make_unique<ConsoleKeyboard>(view);
}

}  // namespace fragbok
