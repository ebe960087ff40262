#pragma once
// The fixed positions of a log line, and the player identity that opens its
// event text. A line is "L MM/DD/YYYY - HH:MM:SS: " (25 bytes), then the
// event text. An identity is "name<field><field><field>": the name ends just
// before the third "<" counted backwards from the identity's end, so a name
// may hold "<" itself. Positions here count from 1, as in the log line.

#include <cstddef>
#include <string_view>

#include "base/keyword_scan.h"

namespace fragbok {

/// Where the event text starts, after the time stamp.
inline constexpr size_t kEventStart = 26;
/// The first character of a name whose identity opens the event text, after
/// the opening quote at kEventStart.
inline constexpr size_t kNameStart = kEventStart + 1;

/// Scans positions `from`, `from` - 1, ... counting "<"; returns the position
/// of the third, or 0 when the line's start comes first.
inline size_t ThirdMarkBack(std::string_view line, size_t from) {
  return NthMarkBack(line, from, '<', 3);
}
/// The same, and the position of the first "<" met into `first` (0 for none):
/// the one that opens the identity's team field.
inline size_t ThirdMarkBack(std::string_view line, size_t from, size_t& first) {
  return NthMarkBack(line, from, '<', 3, &first);
}

}  // namespace fragbok
