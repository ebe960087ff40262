#pragma once
// Looking for several keywords in one pass over a log line. Most lines of a
// busy server are kills, which every keyword test must read to the end; one
// pass that marks, sixteen start positions at a time, where each keyword's
// first and last byte stand costs about what a single search would. The
// marks are only candidates: every one is checked byte for byte before use.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/byte_blocks.h"
#include "base/same_bytes.h"

namespace fragbok {

/// A keyword as the pass sees it: its first byte, and one more byte at
/// `offset` (usually its last), which together make a false mark rare.
struct KeywordMark {
  char first;
  char other;
  size_t offset;
};

inline constexpr size_t kScanBlock = kBlockBytes;
/// The farthest a second marked byte may stand from the first.
inline constexpr size_t kMaxMarkOffset = 31;

inline constexpr KeywordMark MarkOf(std::string_view keyword) {
  size_t offset = keyword.size() - 1 < kMaxMarkOffset ? keyword.size() - 1 : kMaxMarkOffset;
  return {keyword.front(), keyword[offset], offset};
}

/// A keyword marked by its first byte and the byte at `offset`: a near pair
/// that is rare in log lines lets the pass read in place up to closer to the
/// line's end than a keyword's last byte would.
inline constexpr KeywordMark MarkAt(std::string_view keyword, size_t offset) {
  return {keyword.front(), keyword[offset], offset};
}

/// Whether `text` stands in `line` at the 0-based index `at`, within the line.
inline bool TextAt(std::string_view line, size_t at, std::string_view text) {
  return at <= line.size() && line.size() - at >= text.size() &&
         SameBytes(line.data() + at, text.data(), text.size());
}

/// Bit i: the byte at at + i equals `wanted`, for the 16 bytes from at.
inline uint64_t ByteMarks16(const char* at, char wanted) {
  return MarksOf(SameBytesOf(LoadBlock(at), FillBlock(wanted)));
}

/// Scans the 1-based positions `from`, `from` - 1, ... 1 of `line` (`from`
/// cut to the line's length) counting the byte `mark`; returns the position
/// where the count reaches `count`, or 0 when the line's start comes first.
/// Sixteen bytes are looked at together, so a long identity costs little.
/// `nearest`, when given, receives the position of the first mark met (0
/// for none): an identity's team field and its name's end in one scan.
inline size_t NthMarkBack(std::string_view line, size_t from, char mark, int count,
                          size_t* nearest = nullptr) {
  size_t at = from > line.size() ? line.size() : from;
  const char* data = line.data();
  const ByteBlock wanted = FillBlock(mark);
  const int all = count;
  auto met = [&](size_t position) {
    if (nearest != nullptr && count == all) *nearest = position;
    return --count == 0;
  };
  if (nearest != nullptr) *nearest = 0;
  for (; at >= kScanBlock; at -= kScanBlock) {
    uint32_t mask = MarksOf(SameBytesOf(LoadBlock(data + at - kScanBlock), wanted));
    while (mask != 0) {
      int top = 31 - std::countl_zero(mask);
      size_t position = at - kScanBlock + static_cast<size_t>(top) + 1;
      if (met(position)) return position;
      mask &= ~(uint32_t{1} << top);
    }
  }
  for (; at >= 1; --at) {
    if (data[at - 1] == mark && met(at)) return at;
  }
  return 0;
}

/// Calls `visit(base, masks)` for stretches of start indices from `from` up
/// to the end of the line, in order, that hold any mark; bit i of masks[k] is
/// set when keyword k's two marked bytes stand at base + i and
/// base + i + offset (offsets up to kMaxMarkOffset), both inside the line.
/// Bits for start indices before `from` or at or past the line's end are
/// clear. `visit` returns false to stop the pass. The marks are a constant
/// table, so that every comparison is made against a constant.
/// `readable_after` bytes after the line's end may be read, and never count:
/// with enough of them, the line's last blocks are read in place too.
template <const auto& kMarks, typename Visit>
void ScanBlocks(std::string_view line, size_t from, Visit&& visit, size_t readable_after = 0) {
  constexpr size_t N = std::tuple_size_v<std::remove_cvref_t<decltype(kMarks)>>;
  constexpr size_t kReach = [] {
    size_t reach = 0;  // how far past a start index the pass reads
    for (const KeywordMark& mark : kMarks) reach = mark.offset > reach ? mark.offset : reach;
    return reach;
  }();
  static_assert(kReach <= kMaxMarkOffset);
  constexpr auto kAll = std::make_index_sequence<N>();
  const char* data = line.data();
  const size_t n = line.size();
  std::array<uint64_t, N> masks{};

  auto equal = [](const char* at, char wanted) { return ByteMarks16(at, wanted); };

  // One block of 16 start indices whose every read lies at `at` .. at + 15 + kReach.
  auto block = [&]<size_t... K>(const char* at, uint64_t keep, std::index_sequence<K...>) {
    // Most blocks hold no mark at all: one test of all the keywords together.
    ByteBlock head = LoadBlock(at);
    auto both = [&](const KeywordMark& mark) {
      return BothOf(SameBytesOf(head, FillBlock(mark.first)),
                    SameBytesOf(LoadBlock(at + mark.offset), FillBlock(mark.other)));
    };
    ByteBlock hits[N] = {both(kMarks[K])...};
    ByteBlock any = EmptyBlock();
    ((any = EitherOf(any, hits[K])), ...);
    if ((static_cast<uint64_t>(MarksOf(any)) & keep) == 0) return false;
    ((masks[K] = MarksOf(hits[K]) & keep), ...);
    return true;
  };

  size_t base = from;
  // Blocks whose every read stays inside the line are read in place.
  for (; base + kScanBlock + kReach <= n; base += kScanBlock) {
    if (block(data + base, 0xFFFF, kAll) && !visit(base, masks)) return;
  }
  if (base >= n) return;

  // The last blocks in place, when the bytes after the line may be read: a
  // mark counts only where both of its bytes lie inside the line.
  auto starts_before = [](size_t left) -> uint64_t {
    return left >= kScanBlock ? 0xFFFF : (uint64_t{1} << left) - 1;
  };
  auto edge = [&]<size_t... K>(const char* at, size_t left, std::index_sequence<K...>) {
    if (!block(at, starts_before(left), kAll)) return false;
    ((masks[K] &= left > kMarks[K].offset ? starts_before(left - kMarks[K].offset) : 0), ...);
    return (masks[K] | ...) != 0;
  };
  if (n + readable_after >=
      base + kScanBlock + kReach + kScanBlock * ((n - base - 1) / kScanBlock)) {
    for (; base < n; base += kScanBlock) {
      if (edge(data + base, n - base, kAll) && !visit(base, masks)) return;
    }
    return;
  }

  // Fewer than kScanBlock + kReach start indices are left. In a line at
  // least as long as the window (32 or 48 bytes), the window at the line's
  // end is read at once; a keyword's second byte is then found by shifting
  // the marks, and bits past the line's end shift in as zero.
  constexpr size_t kWindowBlocks = (2 * kScanBlock + kReach - 1) / kScanBlock;
  constexpr size_t kWindow = kWindowBlocks * kScanBlock;
  static_assert(kScanBlock + kMaxMarkOffset <= 3 * kScanBlock);
  if (n >= kWindow) {
    const char* at = data + n - kWindow;
    auto marks_of = [&](char wanted) {
      uint64_t marks = equal(at, wanted) | equal(at + kScanBlock, wanted) << kScanBlock;
      if constexpr (kWindowBlocks == 3) {
        marks |= equal(at + 2 * kScanBlock, wanted) << (2 * kScanBlock);
      }
      return marks;
    };
    uint64_t keep = ~uint64_t{0} << (base - (n - kWindow));
    auto window = [&]<size_t... K>(std::index_sequence<K...>) {
      ((masks[K] =
            marks_of(kMarks[K].first) & marks_of(kMarks[K].other) >> kMarks[K].offset & keep),
       ...);
      return (masks[K] | ...) != 0;
    };
    if (window(kAll)) visit(n - kWindow, masks);
    return;
  }
  // A short line: its rest, padded with zero bytes, which the check of a
  // mark never accepts since it reads only inside the line.
  char tail[3 * kScanBlock + kScanBlock + kMaxMarkOffset] = {};
  size_t left = n - base;
  for (size_t i = 0; i < left; ++i) tail[i] = data[base + i];
  for (size_t at = 0; at < left; at += kScanBlock) {
    size_t starts = left - at < kScanBlock ? left - at : kScanBlock;
    if (block(tail + at, (uint64_t{1} << starts) - 1, kAll) && !visit(base + at, masks)) return;
  }
}

}  // namespace fragbok
