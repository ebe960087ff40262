#include "logs/log_window.h"

#include <cstring>

#include "base/line_ends.h"

namespace fragbok {
namespace {

// The end of the last whole line among bytes[from, size), 0 when none ends
// there; a CR as the very last byte may have its LF in the next read.
size_t LastLineEndFrom(const char* bytes, size_t from, size_t size) {
  for (size_t i = size; i > from; --i) {
    char c = bytes[i - 1];
    if (c == '\n' || (c == '\r' && i != size)) return i;
  }
  return 0;
}

}  // namespace

void FillWindow(LogWindow& window, const LogWindow* before, size_t target, const ReadBytes& read,
                LineCap& cap) {
  constexpr size_t kReadable = LogWindow::kReadable;
  window.size = 0;
  window.complete = 0;
  window.at_end = false;
  window.failure.Clear();
  try {
    size_t carry = before != nullptr ? before->size - before->complete : 0;
    size_t limit = carry * 2 > target ? carry * 2 : target;
    if (window.bytes.size() < limit + kReadable) window.bytes.resize(limit + kReadable);
    if (carry > 0) std::memcpy(window.bytes.data(), before->bytes.data() + before->complete, carry);
    window.size = carry;
    // The bytes before `looked` hold no line end, but for a CR as their last
    // byte whose LF was still to come: a long line read in short reads is
    // looked through once, not once a read.
    size_t looked = carry > 0 ? carry - 1 : 0;
    auto find_complete = [&] {
      window.complete = LastLineEndFrom(window.bytes.data(), looked, window.size);
      looked = window.size > 0 ? window.size - 1 : 0;
      return window.complete > 0;
    };
    for (;;) {
      if (window.size == limit) {
        if (find_complete()) return;
        // A line longer than the window: grow it.
        limit *= 2;
        window.bytes.resize(limit + kReadable);
      }
      size_t wanted = limit - window.size;
      size_t got = read(window.bytes.data() + window.size, wanted);
      if (got == 0) {
        window.at_end = true;
        window.complete = window.size;
        return;
      }
      // The rest of a line over the cap is dropped as it comes.
      window.size += cap.Cap(window.bytes.data() + window.size, got);
      // A log still being written: its lines so far are not kept waiting.
      if (got < wanted && find_complete()) return;
    }
  } catch (...) {
    window.failure.CatchCurrent();
    window.complete = LastLineEnd(window.held(), window.size);
  }
}

size_t PieceEnd(const LogWindow& window, size_t begin, size_t piece) {
  if (window.complete - begin <= piece) return window.complete;
  const std::string_view bytes = window.held();
  size_t stop = FindLineEnd(bytes, begin + piece, window.complete);
  return stop < window.complete ? AfterLineEnd(bytes, stop, window.complete) : window.complete;
}

void SplitPiece(const LogWindow& window, size_t begin, size_t end, bool with_facts,
                std::vector<WindowLine>& lines) {
  const std::string_view bytes = window.held();
  LineSplitter splitter(bytes, begin, end);
  for (std::string_view text; splitter.Next(text);) {
    // Copied from a blank record: a few wide moves, where making it in
    // place took a string instruction that is slow to start.
    static constexpr WindowLine kBlank{0, 0, LineFacts{}};
    WindowLine& line = lines.emplace_back(kBlank);
    line.start = static_cast<size_t>(text.data() - bytes.data());
    if (text.size() > kLongestLine) {
      // The cap kept one byte more than the line handed over.
      line.size = kLongestLine;
      line.facts.classified = {kStepTooLong, 0};
      continue;
    }
    line.size = text.size();
    if (with_facts) ReadLineFacts(text, line.facts, bytes.size() - line.start - line.size);
  }
}

}  // namespace fragbok
