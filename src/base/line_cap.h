#pragma once
// A line that goes on without end (a server's runaway line, a file of zeros)
// is never held whole: the bytes of a file pass through a cap that keeps the
// first `longest` bytes of every line and one more, which tells a longer line
// from one of exactly `longest` bytes, and drops the rest of such a line up
// to its line end. The line end itself and everything after it pass as they
// are, so a line's end (LF, CR LF or a lone CR) is never changed.

#include <cstddef>

namespace fragbok {

class LineCap {
 public:
  explicit LineCap(size_t longest) : longest_(longest) {}

  /// Back to a file's first byte, at a line's start.
  void Reset() { length_ = 0; }
  /// Caps the file's next `size` bytes in place and returns how many of them
  /// are kept, at the front. A kept line of `longest` + 1 bytes stands for a
  /// longer one, cut. Each byte is looked at once at most.
  size_t Cap(char* bytes, size_t size);

 private:
  size_t longest_;
  // Bytes of the line being read that have been kept; longest_ + 1 once the
  // line is over the cap and its rest is being dropped.
  size_t length_ = 0;
};

}  // namespace fragbok
