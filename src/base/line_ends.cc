#include "base/line_ends.h"

#include "base/byte_blocks.h"

namespace fragbok {
namespace {

// The CR and LF bytes of the 16 bytes at `at`, one mark each.
ByteBlock LineEndsIn(const char* at) {
  ByteBlock bytes = LoadBlock(at);
  return EitherOf(SameBytesOf(bytes, FillBlock('\r')), SameBytesOf(bytes, FillBlock('\n')));
}

}  // namespace

// One pass for both line-end bytes, thirty-two bytes a step: a log line is a
// hundred bytes or so.
size_t FindLineEnd(std::string_view buffer, size_t from, size_t to) {
  const char* data = buffer.data();
  size_t at = from;
  for (; at < to && at + 2 * kBlockBytes <= buffer.size(); at += 2 * kBlockBytes) {
    ByteBlock low = LineEndsIn(data + at);
    ByteBlock high = LineEndsIn(data + at + kBlockBytes);
    if (!AnyMarked(EitherOf(low, high))) continue;
    uint32_t ends = MarksOf(low) | MarksOf(high) << kBlockBytes;
    size_t stop = at + static_cast<size_t>(std::countr_zero(ends));
    return stop < to ? stop : to;
  }
  for (; at < to; ++at) {
    if (data[at] == '\n' || data[at] == '\r') return at;
  }
  return to;
}

uint64_t LineEnds64(std::string_view buffer, size_t block, size_t end) {
  const char* data = buffer.data() + block;
  uint64_t ends = 0;
  if (buffer.size() - block >= 64) {
    for (size_t k = 0; k < 4; ++k) {
      ends |= static_cast<uint64_t>(MarksOf(LineEndsIn(data + kBlockBytes * k)))
              << (kBlockBytes * k);
    }
  } else {
    // The last bytes of a buffer that keeps none after its end.
    for (size_t i = 0; i < buffer.size() - block; ++i) {
      ends |= static_cast<uint64_t>(data[i] == '\n' || data[i] == '\r') << i;
    }
  }
  if (end - block < 64) ends &= (uint64_t{1} << (end - block)) - 1;
  return ends;
}

size_t LastLineEnd(std::string_view bytes, size_t size) {
  for (size_t i = size; i > 0; --i) {
    char c = bytes[i - 1];
    if (c == '\n' || (c == '\r' && i != size)) return i;
  }
  return 0;
}

size_t AfterLineEnd(std::string_view bytes, size_t stop, size_t to) {
  size_t after = stop + 1;
  if (bytes[stop] == '\r' && after < to && bytes[after] == '\n') ++after;
  return after;
}

}  // namespace fragbok
