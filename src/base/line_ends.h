#pragma once
// Where lines end, for the logs and for fragbok.cfg alike: a line ends at LF,
// at CR LF, or at a CR not followed by LF; the line end is not part of the
// line, and a last line without one is a line. `buffer` is the whole buffer:
// its bytes past the range asked about may be read, but never count.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fragbok {

/// The index of the first CR or LF in buffer[from, to), or `to` when there is none.
size_t FindLineEnd(std::string_view buffer, size_t from, size_t to);

/// Bit i: the byte at block + i is a CR or an LF and lies before `end`. The
/// 64 bytes from `block` are read where they lie inside `buffer`, even past
/// `end`: a log's window keeps bytes after its end for that.
uint64_t LineEnds64(std::string_view buffer, size_t block, size_t end);

/// The end of the last whole line among the first `size` bytes, 0 when there
/// is none. More bytes are to come: a CR at the very end may have its LF in them.
size_t LastLineEnd(std::string_view buffer, size_t size);

/// Just after the line end at `stop`, a CR LF taken whole; `to` ends the bytes.
size_t AfterLineEnd(std::string_view buffer, size_t stop, size_t to);

/// The lines of a range of bytes in turn: the configuration file, or a piece
/// of a log's window.
class LineSplitter {
 public:
  /// The lines of `bytes`, all in memory.
  explicit LineSplitter(std::string_view bytes) : LineSplitter(bytes, 0, bytes.size()) {}
  /// The lines of buffer[begin, end), `begin` at a line's start.
  LineSplitter(std::string_view buffer, size_t begin, size_t end)
      : buffer_(buffer), pos_(begin), next_block_(begin), end_(end) {}

  /// The next line, without its line end; false after the last one.
  bool Next(std::string_view& line) {
    for (;;) {
      if (ends_ != 0) {
        size_t stop = block_ + static_cast<size_t>(std::countr_zero(ends_));
        ends_ &= ends_ - 1;
        if (stop < pos_) continue;  // the LF of a CR LF
        line = std::string_view(buffer_.data() + pos_, stop - pos_);
        pos_ = AfterLineEnd(buffer_, stop, end_);
        return true;
      }
      if (next_block_ >= end_) {
        // A last line without a line end is a line.
        if (pos_ >= end_) return false;
        line = std::string_view(buffer_.data() + pos_, end_ - pos_);
        pos_ = end_;
        return true;
      }
      block_ = next_block_;
      ends_ = LineEnds64(buffer_, block_, end_);
      next_block_ += 64;
    }
  }

 private:
  std::string_view buffer_;
  size_t pos_;         // where the next line starts
  size_t next_block_;  // the next 64 bytes whose line ends are to be found
  size_t end_;
  size_t block_ = 0;  // the line ends at hand, of the 64 bytes from block_
  uint64_t ends_ = 0;
};

}  // namespace fragbok
