#pragma once
// The painter: draws the status screen's rows on a terminal a few times a
// second, sending only the rows that changed since the last frame, and the
// plain text of the rows for output that is no terminal.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/terminal.h"

namespace fragbok {

/// A terminal as the painter sees it: bytes out, and whether what it shows
/// is still what was sent.
class Terminal {
 public:
  virtual ~Terminal() = default;
  /// Takes the terminal for the screen: keys one by one, and the cursor is
  /// the program's until the terminal is given back, when it is left on row 1
  /// until LeaveOn says otherwise. Any earlier loss is forgotten. False, and
  /// nothing taken, while the program is in the terminal's background: the
  /// painter asks again at its next frame.
  virtual bool Take() = 0;
  virtual void Send(std::string_view bytes) = 0;
  /// True once after the terminal was resized, or the program continued after
  /// a stop: what it shows may then be anything, and the painter takes it again.
  virtual bool TakeLost() = 0;
  /// The row the cursor is put on, column 1, whenever the terminal is given back.
  virtual void LeaveOn(int row) = 0;
  /// Gives the terminal back as it was found.
  virtual void Restore() = 0;
};

class Painter : public ScreenView {
 public:
  /// About 30 frames a second is all an eye can follow.
  static constexpr std::chrono::milliseconds kFrameGap{33};

  Painter(Terminal& terminal, MonotonicClock& clock) : terminal_(terminal), clock_(clock) {}

  void Start() override;
  bool FrameDue() override;
  void Update(const ScreenRows& rows) override;
  /// Sent whole: whatever another program wrote meanwhile is covered.
  void Final(const ScreenRows& rows) override;
  void Refresh() override;
  void Stop() override;

 private:
  void Paint(const ScreenRows& rows, bool whole);

  Terminal& terminal_;
  MonotonicClock& clock_;
  ScreenRows sent_;  // what the terminal shows, as far as the painter knows
  std::optional<std::chrono::milliseconds> last_frame_;
  bool painting_ = false;
  bool taken_ = false;  // drawn on since the start or the last loss
};

/// The rows as text: each without its trailing blanks, ended by a line feed.
std::string PlainText(const ScreenRows& rows);

}  // namespace fragbok
