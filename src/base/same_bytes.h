#pragma once
// Comparing short runs of bytes, such as keywords and player names, without
// a call to memcmp on the per-line path.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fragbok {

/// Whether the `size` bytes at `left` and `right` are equal: a few fixed-size
/// loads, which may overlap, instead of a call to memcmp.
inline bool SameBytes(const char* left, const char* right, size_t size) {
  auto differ = [&](size_t at, auto word) {
    auto other = word;
    std::memcpy(&word, left + at, sizeof word);
    std::memcpy(&other, right + at, sizeof other);
    return word != other;
  };
  if (size >= 8) {
    for (size_t at = 0; at + 8 < size; at += 8) {
      if (differ(at, uint64_t{})) return false;
    }
    return !differ(size - 8, uint64_t{});
  }
  if (size >= 4) return !differ(0, uint32_t{}) && !differ(size - 4, uint32_t{});
  for (size_t i = 0; i < size; ++i) {
    if (left[i] != right[i]) return false;
  }
  return true;
}

/// Whether two names are the same bytes: players are told apart by every
/// byte of their names, case and all.
inline bool SameName(std::string_view left, std::string_view right) {
  return left.size() == right.size() && SameBytes(left.data(), right.data(), left.size());
}

}  // namespace fragbok
