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

/// The marks that NthMarkBack meets, counted down from the number wanted.
struct MarksMet {
  int left;
  size_t* nearest;  // receives the position of the first mark met, then is cleared

  /// Whether the mark at `position` is the last one wanted.
  bool Count(size_t position) {
    if (nearest != nullptr) {
      *nearest = position;
      nearest = nullptr;
    }
    return --left == 0;
  }
};

/// NthMarkBack on the lane set `Lanes`.
template <typename Lanes>
inline size_t NthMarkBackOn(std::string_view line, size_t from, char mark, MarksMet met) {
  size_t at = from > line.size() ? line.size() : from;
  const char* data = line.data();
  const typename Lanes::Block wanted = Lanes::Fill(mark);
  for (; at >= Lanes::kBytes; at -= Lanes::kBytes) {
    uint32_t mask = Lanes::Marks(Lanes::Same(Lanes::Load(data + at - Lanes::kBytes), wanted));
    for (; mask != 0; mask &= ~(uint32_t{1} << (31 - std::countl_zero(mask)))) {
      size_t position = at - Lanes::kBytes + static_cast<size_t>(32 - std::countl_zero(mask));
      if (met.Count(position)) return position;
    }
  }
  for (; at >= 1; --at) {
    if (data[at - 1] == mark && met.Count(at)) return at;
  }
  return 0;
}

/// Scans the 1-based positions `from`, `from` - 1, ... 1 of `line` (`from`
/// cut to the line's length) counting the byte `mark`; returns the position
/// where the count reaches `count`, or 0 when the line's start comes first.
/// Sixteen bytes are looked at together, so a long identity costs little.
/// `nearest`, when given, receives the position of the first mark met (0
/// for none): an identity's team field and its name's end in one scan.
inline size_t NthMarkBack(std::string_view line, size_t from, char mark, int count,
                          size_t* nearest = nullptr) {
  if (nearest != nullptr) *nearest = 0;
  return NthMarkBackOn<BaseLanes>(line, from, mark, MarksMet{count, nearest});
}

/// The pass of ScanBlocks on the lane set `Lanes`, a block of start indices
/// at a time: first the blocks whose every read lies inside the line, then
/// the start indices left before the line's end in one of three ways, by
/// what may be read there.
template <const auto& kMarks, typename Lanes>
class BlockScan {
 public:
  static constexpr size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(kMarks)>>;
  using Masks = std::array<uint64_t, kCount>;

  /// ScanBlocks (below) on `Lanes`.
  template <typename Visit>
  static void Run(std::string_view line, size_t from, Visit& visit, size_t readable_after) {
    BlockScan scan(line);
    size_t base = from;
    if (!scan.InPlace(base, visit) || base >= scan.size_) return;
    if (scan.size_ + readable_after >= scan.LastReadEnd(base)) {
      scan.PastTheEnd(base, visit);
    } else if (scan.size_ >= kWindow) {
      scan.WindowAtTheEnd(base, visit);
    } else {
      scan.ShortRest(base, visit);
    }
  }

 private:
  static constexpr size_t kBlock = Lanes::kBytes;
  static constexpr size_t kReach = [] {
    size_t reach = 0;  // how far past a start index the pass reads
    for (const KeywordMark& mark : kMarks) reach = mark.offset > reach ? mark.offset : reach;
    return reach;
  }();
  static_assert(kReach <= kMaxMarkOffset);
  // The bytes at the line's end that the window strategy reads at once: as
  // many blocks as hold every start index left and its farthest read.
  static constexpr size_t kWindow = (2 * kBlock + kReach - 1) / kBlock * kBlock;
  static_assert(kWindow <= 64, "the window's marks are one 64-bit word");
  static constexpr auto kAll = std::make_index_sequence<kCount>();
  using Block = typename Lanes::Block;

  explicit BlockScan(std::string_view line) : data_(line.data()), size_(line.size()) {}

  // Bits 0 .. left - 1, for the start indices before the line's end.
  static uint64_t StartsBefore(size_t left) {
    return left >= kBlock ? (uint64_t{1} << kBlock) - 1 : (uint64_t{1} << left) - 1;
  }

  // The blocks whose every read stays inside the line, read in place; false
  // when `visit` stopped the pass. `base` ends at the first start index left.
  template <typename Visit>
  bool InPlace(size_t& base, Visit& visit) {
    for (; base + kBlock + kReach <= size_; base += kBlock) {
      if (Marked(data_ + base, StartsBefore(kBlock), kAll) && !visit(base, masks_)) return false;
    }
    return true;
  }

  // Where the reads of the last block from `base` on end.
  size_t LastReadEnd(size_t base) const {
    return base + kBlock + kReach + kBlock * ((size_ - base - 1) / kBlock);
  }

  // The bytes after the line may be read: the last blocks in place too, a
  // mark counting only where both of its bytes lie inside the line.
  template <typename Visit>
  void PastTheEnd(size_t base, Visit& visit) {
    for (; base < size_; base += kBlock) {
      if (AtTheEnd(data_ + base, size_ - base, kAll) && !visit(base, masks_)) return;
    }
  }

  // A line at least as long as the window: the window at its end is read at
  // once, a keyword's second byte found by shifting the marks, and bits past
  // the line's end shift in as zero.
  template <typename Visit>
  void WindowAtTheEnd(size_t base, Visit& visit) {
    size_t window = size_ - kWindow;
    if (InWindow(data_ + window, ~uint64_t{0} << (base - window), kAll)) visit(window, masks_);
  }

  // A short line: its rest, padded with zero bytes, which the check of a
  // mark never accepts since it reads only inside the line.
  template <typename Visit>
  void ShortRest(size_t base, Visit& visit) {
    char tail[kWindow + kBlock + kMaxMarkOffset] = {};
    size_t left = size_ - base;
    for (size_t i = 0; i < left; ++i) tail[i] = data_[base + i];
    for (size_t at = 0; at < left; at += kBlock) {
      if (Marked(tail + at, StartsBefore(left - at), kAll) && !visit(base + at, masks_)) return;
    }
  }

  // The marks of the block of start indices at `at` whose bits are in
  // `keep`, into masks_, every read lying in at .. at + kBlock - 1 + kReach;
  // false when there are none. Most blocks hold no mark at all: one test of
  // all the keywords together.
  template <size_t... K>
  bool Marked(const char* at, uint64_t keep, std::index_sequence<K...>) {
    const Block head = Lanes::Load(at);
    const Block hits[kCount] = {Lanes::Both(
        Lanes::Same(head, Lanes::Fill(kMarks[K].first)),
        Lanes::Same(Lanes::Load(at + kMarks[K].offset), Lanes::Fill(kMarks[K].other)))...};
    Block any = Lanes::Empty();
    ((any = Lanes::Either(any, hits[K])), ...);
    if ((Lanes::Marks(any) & keep) == 0) return false;
    ((masks_[K] = Lanes::Marks(hits[K]) & keep), ...);
    return true;
  }

  // Marked() for the block at `at` with `left` start indices before the
  // line's end, each mark's second byte inside the line too.
  template <size_t... K>
  bool AtTheEnd(const char* at, size_t left, std::index_sequence<K...>) {
    if (!Marked(at, StartsBefore(left), kAll)) return false;
    ((masks_[K] &= left > kMarks[K].offset ? StartsBefore(left - kMarks[K].offset) : 0), ...);
    return (masks_[K] | ...) != 0;
  }

  // Bit i: the byte at at + i is `wanted`, for the window from `at`.
  static uint64_t WindowBytes(const char* at, char wanted) {
    const Block fill = Lanes::Fill(wanted);
    uint64_t marks = 0;
    for (size_t block = 0; block < kWindow; block += kBlock) {
      marks |= uint64_t{Lanes::Marks(Lanes::Same(Lanes::Load(at + block), fill))} << block;
    }
    return marks;
  }

  // The marks of the window from `at` whose bits are in `keep`, into
  // masks_; false when there are none.
  template <size_t... K>
  bool InWindow(const char* at, uint64_t keep, std::index_sequence<K...>) {
    ((masks_[K] = WindowBytes(at, kMarks[K].first) &
                  WindowBytes(at, kMarks[K].other) >> kMarks[K].offset & keep),
     ...);
    return (masks_[K] | ...) != 0;
  }

  const char* data_;
  size_t size_;
  Masks masks_{};
};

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
  BlockScan<kMarks, BaseLanes>::Run(line, from, visit, readable_after);
}

}  // namespace fragbok
