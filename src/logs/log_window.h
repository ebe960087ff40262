#pragma once
// A window of a log's bytes and what the reader does with it, all on one
// thread: fill it from the file after the part line that the window before
// ended with, and cut it at its last whole line; cut its whole lines into
// pieces; split a piece into its lines and their facts.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "base/carried_failure.h"
#include "base/line_cap.h"
#include "logs/classifier.h"

namespace fragbok {

/// Where the bytes of a log come from: up to `size` bytes into `buffer`, 0 at
/// the end of the file. A failed read throws.
using ReadBytes = std::function<size_t(char* buffer, size_t size)>;

struct LogWindow {
  /// Bytes kept after a window's end, never read into: a line's scans may
  /// read on past its end instead of taking its last bytes apart.
  static constexpr size_t kReadable = 64;

  std::vector<char> bytes;
  size_t size = 0;         // bytes read into it
  size_t complete = 0;     // the end of its last whole line
  bool at_end = false;     // the file ends with these bytes
  CarriedFailure failure;  // the read after these bytes failed

  /// No window of the file comes after this one.
  bool final() const { return at_end || static_cast<bool>(failure); }
  /// Every byte held, those kept after the end too.
  std::string_view held() const { return {bytes.data(), bytes.size()}; }
};

/// Fills `window` with about `target` bytes of `read`, after the part line
/// that `before` (the window before it, if any) ended with, and cuts it at
/// its last whole line. A read that gives less than was asked for ends the
/// window at its last whole line so far (a log still being written); a line
/// longer than the window makes it grow. Every byte passes through `cap`. A
/// failed read is kept in the window, to be thrown when its lines before
/// have been carried out: a log can end with "Log file closed" before its
/// bytes fail.
void FillWindow(LogWindow& window, const LogWindow* before, size_t target, const ReadBytes& read,
                LineCap& cap);

/// The end of the piece of the window's whole lines that begins at `begin`:
/// the end of the first line that ends `piece` bytes or more after it, or of
/// the window's last whole line.
size_t PieceEnd(const LogWindow& window, size_t begin, size_t piece);

/// A line of a window: where it starts, how long it is, and its facts.
struct WindowLine {
  size_t start;
  size_t size;
  LineFacts facts;
};

/// Appends the lines of the window's bytes [begin, end), a piece of whole
/// lines, to `lines`, with their facts when `with_facts`. A line longer than
/// the longest classified (the cap kept one byte more) is handed over cut,
/// its facts saying so.
void SplitPiece(const LogWindow& window, size_t begin, size_t end, bool with_facts,
                std::vector<WindowLine>& lines);

}  // namespace fragbok
