#include "run/config_file.h"

#include <string_view>

#include "base/line_ends.h"

namespace fragbok {
namespace {

constexpr size_t kChunk = 1 << 16;
constexpr size_t kMostEndLine = 1 << 16;
constexpr std::string_view kEndMarker = "EOF";

bool IsEndLine(std::string_view text, size_t start) {
  return text.substr(start).starts_with(kEndMarker);
}

}  // namespace

std::string ReadUpToEndLine(InputFile& file) {
  std::string text;
  size_t line_start = 0;  // the first line not yet looked at
  for (;;) {
    size_t before = text.size();
    text.resize(before + kChunk);
    size_t got = file.Read(text.data() + before, kChunk);
    text.resize(before + got);
    const bool all = got == 0;
    const std::string_view bytes(text);
    // Whole lines only, while more bytes may come: a CR at the very end may
    // have its LF in them.
    const size_t complete = all ? bytes.size() : LastLineEnd(bytes, bytes.size());
    while (line_start < complete) {
      size_t stop = FindLineEnd(bytes, line_start, bytes.size());
      size_t after = stop == bytes.size() ? stop : AfterLineEnd(bytes, stop, bytes.size());
      if (IsEndLine(bytes, line_start)) {
        text.resize(after);
        return text;
      }
      line_start = after;
    }
    // Only its first three bytes count: an EOF line is not read on for ever.
    if (IsEndLine(bytes, line_start) && bytes.size() - line_start >= kMostEndLine) {
      text.resize(line_start + kMostEndLine);
      return text;
    }
    if (all) return text;
  }
}

}  // namespace fragbok
