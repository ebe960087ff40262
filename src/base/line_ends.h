#pragma once
// Where lines end, for the logs and for fragbok.cfg alike: a line ends at LF,
// at CR LF, or at a CR not followed by LF; the line end is not part of the
// line, and a last line without one is a line. `buffer` is the whole buffer:
// its bytes past the range asked about may be read, but never count.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fragbok {

/// The index of the first CR or LF in buffer[from, to), or `to` when there is none.
size_t FindLineEnd(std::string_view buffer, size_t from, size_t to);

/// Bit i: the byte at block + i is a CR or an LF and lies before `end`. The
/// 64 bytes from `block` must lie inside `buffer`, even past `end`.
uint64_t LineEnds64(std::string_view buffer, size_t block, size_t end);

/// The end of the last whole line among the first `size` bytes, 0 when there
/// is none. More bytes are to come: a CR at the very end may have its LF in them.
size_t LastLineEnd(std::string_view buffer, size_t size);

/// Just after the line end at `stop`, a CR LF taken whole; `to` ends the bytes.
size_t AfterLineEnd(std::string_view buffer, size_t stop, size_t to);

/// Lines of bytes that are all in memory (the configuration file).
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view bytes) : bytes_(bytes) {}
  bool Next(std::string_view& line);

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

}  // namespace fragbok
