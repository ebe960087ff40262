#pragma once
// A player identity is "name<field><field><field>": the name ends just before
// the third "<" counted backwards from the identity's end, so a name may hold
// "<" itself. Positions here count from 1, as in the log line.

#include <cstddef>
#include <string_view>

#include "base/keyword_scan.h"

namespace fragbok {

inline constexpr size_t kNameStart = 27;  // first character after the opening quote at 26

/// Scans positions q, q - 1, ... counting "<"; returns the position of the
/// third, or 0 when the line's start comes first.
inline size_t ThirdMarkBack(std::string_view line, size_t q) {
  return NthMarkBack(line, q, '<', 3);
}

/// The `size` bytes of `line` from the 0-based `at`, which lie inside the
/// line: a name whose place the line's facts have found already, taken
/// without a second check on the per-line path.
inline std::string_view PartOf(std::string_view line, size_t at, size_t size) {
  return std::string_view(line.data() + at, size);
}

/// The name of the player whose identity opens the event text and ends before
/// the mark found from q; false when the line holds no usable name there.
inline bool NameBefore(std::string_view line, size_t q, std::string_view& name) {
  size_t mark = ThirdMarkBack(line, q);
  if (mark < kNameStart) return false;
  name = PartOf(line, kNameStart - 1, mark - kNameStart);
  return true;
}

}  // namespace fragbok
