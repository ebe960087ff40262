#include "logs/line_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fragbok {
namespace {

constexpr size_t kBlockSize = 1 << 20;

// The index of the first CR or LF in buffer[from, to), or `to` when there is
// none: one pass for both line-end bytes, sixteen bytes at a time. Bytes of
// the buffer past `to` may be read but never count.
size_t FindLineEnd(const std::vector<char>& buffer, size_t from, size_t to) {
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

size_t NextLineEnd(std::string_view bytes, size_t from) {
  for (size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || bytes[i] == '\r') return i;
  }
  return bytes.size();
}

}  // namespace

bool LineSplitter::Next(std::string_view& line) {
  if (pos_ >= bytes_.size()) return false;
  size_t stop = NextLineEnd(bytes_, pos_);
  line = bytes_.substr(pos_, stop - pos_);
  pos_ = stop + 1;
  if (stop + 1 < bytes_.size() && bytes_[stop] == '\r' && bytes_[stop + 1] == '\n') ++pos_;
  return true;
}

LogLineReader::LogLineReader(InputFile& file) : file_(file), buffer_(kBlockSize) {}

bool LogLineReader::Refill() {
  if (at_end_) return false;
  // The last line returned moves along with the bytes not yet split, so that
  // it is still there to be quoted if this read fails.
  size_t shift = have_last_ ? last_start_ : pos_;
  if (shift > 0) {
    std::memmove(buffer_.data(), buffer_.data() + shift, end_ - shift);
    end_ -= shift;
    pos_ -= shift;
    searched_ = searched_ > shift ? searched_ - shift : 0;
    last_start_ -= have_last_ ? shift : 0;
  }
  // A line longer than the block: grow it.
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  size_t got = file_.Read(buffer_.data() + end_, buffer_.size() - end_);
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool LogLineReader::ReadLine(std::string_view& line) {
  auto refill = [&] {
    try {
      return Refill();
    } catch (...) {
      if (have_last_) line = std::string_view(buffer_.data() + last_start_, last_size_);
      throw;
    }
  };
  for (;;) {
    // A long line that arrives in many blocks is searched only once.
    size_t from = searched_ > pos_ ? searched_ : pos_;
    size_t stop = FindLineEnd(buffer_, from, end_);
    if (stop < end_) {
      if (buffer_[stop] == '\r' && stop + 1 == end_ && !at_end_) {
        // Whether an LF follows this CR is in the next block: read it first.
        searched_ = stop;
        refill();
        continue;
      }
      last_start_ = pos_;
      last_size_ = stop - pos_;
      have_last_ = true;
      line = std::string_view(buffer_.data() + last_start_, last_size_);
      pos_ = stop + 1;
      if (buffer_[stop] == '\r' && pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
      searched_ = pos_;
      return true;
    }
    searched_ = end_;
    if (!refill()) {
      if (pos_ >= end_) return false;
      last_start_ = pos_;
      last_size_ = end_ - pos_;
      have_last_ = true;
      line = std::string_view(buffer_.data() + last_start_, last_size_);
      pos_ = end_;
      return true;
    }
  }
}

}  // namespace fragbok
