#include "base/line_cap.h"

#include <cstring>
#include <string_view>

#include "base/line_ends.h"

namespace fragbok {
namespace {

// The index of the last CR or LF in bytes[from, to), or `to` when there is
// none. A server's line is short, so from the far end one is met at once.
size_t LastLineEndIn(const char* bytes, size_t from, size_t to) {
  for (size_t at = to; at > from; --at) {
    char c = bytes[at - 1];
    if (c == '\n' || c == '\r') return at - 1;
  }
  return to;
}

}  // namespace

size_t LineCap::Cap(char* bytes, size_t size) {
  const std::string_view all(bytes, size);
  size_t kept = 0;  // bytes kept so far, moved to the front
  size_t keep = 0;  // where the stretch of bytes being kept began
  size_t from = 0;  // the first byte not looked at
  while (from < size) {
    if (length_ > longest_) {
      // The rest of a cut line: dropped up to its line end.
      size_t stop = FindLineEnd(all, from, size);
      if (stop == size) return kept;
      length_ = 0;
      keep = from = stop;
      continue;
    }
    // Only a line end among the next bytes the line may still take keeps it
    // under the cap; the last one there starts the line that the bytes after
    // it belong to.
    size_t reach = size - from < longest_ + 1 - length_ ? size : from + (longest_ + 1 - length_);
    size_t last = LastLineEndIn(bytes, from, reach);
    length_ = last == reach ? length_ + (reach - from) : reach - (last + 1);
    from = reach;
    if (length_ > longest_) {
      if (kept != keep) std::memmove(bytes + kept, bytes + keep, reach - keep);
      kept += reach - keep;
      keep = reach;
    }
  }
  if (length_ > longest_) return kept;
  if (kept != keep) std::memmove(bytes + kept, bytes + keep, size - keep);
  return kept + (size - keep);
}

}  // namespace fragbok
