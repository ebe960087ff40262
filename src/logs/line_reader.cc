#include "logs/line_reader.h"

#include <cstring>

namespace fragbok {
namespace {

constexpr size_t kBlockSize = 1 << 20;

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

// Position of the next `c` at or after pos_, or end_ when there is none in the
// block; each byte is searched once per character, however short the lines.
size_t LogLineReader::Find(char c, size_t& next, size_t& searched_to) {
  if (next != kNone && next >= pos_) return next;
  size_t from = next == kNone && searched_to > pos_ ? searched_to : pos_;
  const void* hit = std::memchr(buffer_.data() + from, c, end_ - from);
  if (hit != nullptr) {
    next = static_cast<size_t>(static_cast<const char*>(hit) - buffer_.data());
    return next;
  }
  next = kNone;
  searched_to = end_;
  return end_;
}

bool LogLineReader::Refill() {
  if (at_end_) return false;
  if (pos_ > 0) {
    size_t shift = pos_;
    std::memmove(buffer_.data(), buffer_.data() + shift, end_ - shift);
    end_ -= shift;
    for (size_t* next : {&next_lf_, &next_cr_}) {
      *next = *next != kNone && *next >= shift ? *next - shift : kNone;
    }
    for (size_t* searched : {&lf_searched_, &cr_searched_}) {
      *searched = *searched > shift ? *searched - shift : 0;
    }
    pos_ = 0;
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
  for (;;) {
    size_t lf = Find('\n', next_lf_, lf_searched_);
    size_t cr = Find('\r', next_cr_, cr_searched_);
    size_t stop = lf < cr ? lf : cr;
    if (stop < end_) {
      if (buffer_[stop] == '\r' && stop + 1 == end_ && !at_end_) {
        // Whether an LF follows this CR is in the next block: read it first.
        Refill();
        continue;
      }
      line = std::string_view(buffer_.data() + pos_, stop - pos_);
      pos_ = stop + 1;
      if (buffer_[stop] == '\r' && pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
      return true;
    }
    if (!Refill()) {
      if (pos_ >= end_) return false;
      line = std::string_view(buffer_.data() + pos_, end_ - pos_);
      pos_ = end_;
      return true;
    }
  }
}

}  // namespace fragbok
