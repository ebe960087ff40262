#pragma once
// The console: where the status screen's rows are shown and where keys come from.

#include <array>
#include <memory>
#include <string>

namespace fragbok {

/// The status screen as shown: 25 rows of 80 cells each, in UTF-8, top first.
using ScreenRows = std::array<std::string, 25>;

/// The view of the status screen: where its rows are drawn, by the painter
/// on a terminal, or once as plain text otherwise. The run asks FrameDue every few lines and builds
/// the rows for Update only when it says yes, so a display that draws a few
/// times a second costs the run next to nothing. Final is called once the
/// screen will not change any more (before the closing wait, after the crash
/// line).
class ScreenView {
 public:
  virtual ~ScreenView() = default;
  /// Called once start-up has succeeded; nothing is shown before it.
  virtual void Start() {}
  /// Whether Update would draw the rows now.
  virtual bool FrameDue() { return false; }
  virtual void Update(const ScreenRows&) {}
  virtual void Final(const ScreenRows& rows) = 0;
  /// Draws the screen again if the terminal lost it (a resize, a continue
  /// after Ctrl-Z); called while the run waits for a key.
  virtual void Refresh() {}
  /// Gives the terminal back as it was found.
  virtual void Stop() {}
};

/// Keys pressed, byte by byte.
class Keyboard {
 public:
  static constexpr int kNoKey = -1;      // nothing within the time asked
  static constexpr int kEndOfKeys = -2;  // the keyboard can give no more keys
  virtual ~Keyboard() = default;
  /// The next key byte; waits at most `timeout_ms` (forever when negative).
  virtual int NextKey(int timeout_ms) = 0;
};

/// The process's own console: a painter when standard output is a terminal
/// (and TERM is not "dumb"), otherwise one plain dump of the final screen.
std::unique_ptr<ScreenView> MakeConsoleView();
/// Standard input: raw key presses from a terminal, or the bytes of a pipe or
/// file. While it waits for a key, `view` is drawn again if the terminal lost it.
std::unique_ptr<Keyboard> MakeConsoleKeyboard(ScreenView& view);

/// How the process meets signals; called once, first thing. A reader of the
/// output that went away, or a file-size limit, is met as a failed write.
/// SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGABRT, SIGALRM, SIGUSR1, SIGUSR2,
/// SIGXCPU and SIGVTALRM give the terminal back and end the run with 128 +
/// the signal's number; Ctrl-Z gives it back until the program is continued.
/// Giving the terminal back never waits long for a terminal that takes no
/// output, and a run in the terminal's background leaves it alone.
void SetUpSignals();

}  // namespace fragbok
