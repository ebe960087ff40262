#pragma once
// A player's name as a line's facts hold it: where it stands in the line and
// its hash, found from the line alone ahead of the player table, so that the
// rules take the name with one call and never look at the line's layout.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/name_hash.h"

namespace fragbok {

struct NameSpan {
  uint32_t start = 0;  // 0-based; 0 for no usable name, since a name never opens a line
  uint32_t size = 0;
  uint64_t hash = 0;  // under this run's key

  /// Whether the line holds a usable name here (an empty one may be usable).
  bool usable() const { return start != 0; }
  /// The name in `line`, the line whose facts hold the span.
  std::string_view In(std::string_view line) const {
    return std::string_view(line.data() + start, size);
  }
};

/// The span of the `size` bytes of `line` from the 0-based `at` (never 0),
/// which lie inside the line, with their hash.
inline NameSpan SpanOf(std::string_view line, size_t at, size_t size) {
  return {static_cast<uint32_t>(at), static_cast<uint32_t>(size),
          HashName(std::string_view(line.data() + at, size))};
}

}  // namespace fragbok
