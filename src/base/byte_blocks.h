#pragma once
// Bytes looked at a block at a time: the one place that holds the
// processor's vector instructions. Every byte scan (line ends, keyword
// marks, identity marks) is written over a lane set below: sixteen bytes
// with SSE2 where the build has it (every x86-64 processor), or sixteen
// bytes one by one elsewhere. Both give the same marks for the same bytes,
// and the tests run the scans on both.
//
// A lane set holds kBytes, a Block of that many bytes, and Load (the bytes
// from an address, which need not be aligned), Fill (one byte kBytes
// times), Same (all ones where two blocks hold the same byte), Either,
// Both, AtMost (all ones where the byte is at most `c`, as unsigned bytes),
// Empty, and Marks (bit i: the top bit of byte i, for the blocks above
// whether byte i is marked).

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fragbok {

inline constexpr size_t kBlockBytes = 16;

/// Sixteen bytes one by one: what runs where there are no vector instructions.
struct PortableLanes {
  static constexpr size_t kBytes = kBlockBytes;
  struct Block {
    unsigned char bytes[kBytes];
  };

  static Block Load(const char* at) {
    Block block;
    std::memcpy(block.bytes, at, kBytes);
    return block;
  }
  static Block Fill(char c) {
    Block block;
    std::memset(block.bytes, static_cast<unsigned char>(c), kBytes);
    return block;
  }
  static Block Same(const Block& a, const Block& b) {
    return Each(a, b, [](unsigned char x, unsigned char y) { return x == y ? 0xFF : 0; });
  }
  static Block Either(const Block& a, const Block& b) {
    return Each(a, b, [](unsigned char x, unsigned char y) { return x | y; });
  }
  static Block Both(const Block& a, const Block& b) {
    return Each(a, b, [](unsigned char x, unsigned char y) { return x & y; });
  }
  static Block AtMost(const Block& a, char c) {
    return Each(a, Fill(c), [](unsigned char x, unsigned char y) { return x <= y ? 0xFF : 0; });
  }
  static Block Empty() { return Fill(0); }
  static uint32_t Marks(const Block& block) {
    uint32_t marks = 0;
    for (size_t i = 0; i < kBytes; ++i) marks |= static_cast<uint32_t>(block.bytes[i] >> 7) << i;
    return marks;
  }

 private:
  template <typename Op>
  static Block Each(const Block& a, const Block& b, Op op) {
    Block block;
    for (size_t i = 0; i < kBytes; ++i) {
      block.bytes[i] = static_cast<unsigned char>(op(a.bytes[i], b.bytes[i]));
    }
    return block;
  }
};

#if defined(__SSE2__)

/// Sixteen bytes with SSE2, which every x86-64 processor has.
struct Sse2Lanes {
  static constexpr size_t kBytes = kBlockBytes;
  struct Block {
    __m128i bytes;
  };

  static Block Load(const char* at) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))};
  }
  static Block Fill(char c) { return {_mm_set1_epi8(c)}; }
  static Block Same(Block a, Block b) { return {_mm_cmpeq_epi8(a.bytes, b.bytes)}; }
  static Block Either(Block a, Block b) { return {_mm_or_si128(a.bytes, b.bytes)}; }
  static Block Both(Block a, Block b) { return {_mm_and_si128(a.bytes, b.bytes)}; }
  static Block AtMost(Block a, char c) {
    return {_mm_cmpeq_epi8(_mm_min_epu8(a.bytes, _mm_set1_epi8(c)), a.bytes)};
  }
  static Block Empty() { return {_mm_setzero_si128()}; }
  static uint32_t Marks(Block block) {
    return static_cast<uint32_t>(_mm_movemask_epi8(block.bytes));
  }
};

/// The lane set the scans run on.
using BaseLanes = Sse2Lanes;

#else

using BaseLanes = PortableLanes;

#endif

// The build's lane set as plain functions.
using ByteBlock = BaseLanes::Block;

/// The 16 bytes from `at`, which need not be aligned.
inline ByteBlock LoadBlock(const char* at) { return BaseLanes::Load(at); }
/// 16 times the byte `c`.
inline ByteBlock FillBlock(char c) { return BaseLanes::Fill(c); }
/// Each byte all ones where the two blocks hold the same byte, zero elsewhere.
inline ByteBlock SameBytesOf(ByteBlock a, ByteBlock b) { return BaseLanes::Same(a, b); }
inline ByteBlock EitherOf(ByteBlock a, ByteBlock b) { return BaseLanes::Either(a, b); }
/// Each byte all ones where the block's byte is at most `c`, as unsigned bytes.
inline ByteBlock AtMostOf(ByteBlock a, char c) { return BaseLanes::AtMost(a, c); }
inline ByteBlock BothOf(ByteBlock a, ByteBlock b) { return BaseLanes::Both(a, b); }
inline ByteBlock EmptyBlock() { return BaseLanes::Empty(); }
/// Bit i: the top bit of byte i (for the blocks above, whether byte i is marked).
inline uint32_t MarksOf(ByteBlock block) { return BaseLanes::Marks(block); }
/// Whether any byte of the block is marked.
inline bool AnyMarked(ByteBlock block) { return MarksOf(block) != 0; }

}  // namespace fragbok
