#include "base/line_ends.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fragbok {

// The index of the first CR or LF in buffer[from, to), or `to` when there is
// none: one pass for both line-end bytes, sixteen bytes at a time. Bytes of
// the buffer past `to` may be read but never count.
size_t FindLineEnd(std::string_view buffer, size_t from, size_t to) {
  const char* data = buffer.data();
  size_t at = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  auto ends_in = [&](size_t block) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + block));
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
  };
  // Two blocks a step: a log line is a hundred bytes or so.
  for (; at < to && at + 32 <= buffer.size(); at += 32) {
    __m128i low = ends_in(at);
    __m128i high = ends_in(at + 16);
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
    uint32_t ends = static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                    static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
    size_t stop = at + static_cast<size_t>(std::countr_zero(ends));
    return stop < to ? stop : to;
  }
#endif
  for (; at < to; ++at) {
    if (data[at] == '\n' || data[at] == '\r') return at;
  }
  return to;
}

// Bit i: the byte at block + i is a CR or an LF and lies before `end`. The
// 64 bytes from `block` are read even past `end`: a window keeps bytes after
// its end for that.
uint64_t LineEnds64(std::string_view buffer, size_t block, size_t end) {
  const char* data = buffer.data() + block;
  uint64_t ends = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (int k = 0; k < 4; ++k) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
    __m128i either = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
    ends |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(either))) << (16 * k);
  }
#else
  for (size_t i = 0; i < 64; ++i) {
    ends |= static_cast<uint64_t>(data[i] == '\n' || data[i] == '\r') << i;
  }
#endif
  if (end - block < 64) ends &= (uint64_t{1} << (end - block)) - 1;
  return ends;
}

// The end of the last whole line among the first `size` bytes, 0 when there
// is none. More bytes are to come: a CR at the very end may have its LF in them.
size_t LastLineEnd(std::string_view bytes, size_t size) {
  for (size_t i = size; i > 0; --i) {
    char c = bytes[i - 1];
    if (c == '\n' || (c == '\r' && i != size)) return i;
  }
  return 0;
}

// Just after the line end at `stop`, a CR LF taken whole.
size_t AfterLineEnd(std::string_view bytes, size_t stop, size_t to) {
  size_t after = stop + 1;
  if (bytes[stop] == '\r' && after < to && bytes[after] == '\n') ++after;
  return after;
}

bool LineSplitter::Next(std::string_view& line) {
  if (pos_ >= bytes_.size()) return false;
  size_t stop = FindLineEnd(bytes_, pos_, bytes_.size());
  line = bytes_.substr(pos_, stop - pos_);
  // A last line without a line end is a line.
  pos_ = stop == bytes_.size() ? stop : AfterLineEnd(bytes_, stop, bytes_.size());
  return true;
}

}  // namespace fragbok
