#pragma once
// Sixteen bytes looked at together: the one place that chooses the
// processor's vector instructions. Every byte scan (line ends, keyword
// marks, identity marks) is written once over these, and the same scan
// runs byte by byte where there are no such instructions.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fragbok {

inline constexpr size_t kBlockBytes = 16;

#if defined(__SSE2__)

struct ByteBlock {
  __m128i bytes;
};

/// The 16 bytes from `at`, which need not be aligned.
inline ByteBlock LoadBlock(const char* at) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))};
}
/// 16 times the byte `c`.
inline ByteBlock FillBlock(char c) { return {_mm_set1_epi8(c)}; }
/// Each byte all ones where the two blocks hold the same byte, zero elsewhere.
inline ByteBlock SameBytesOf(ByteBlock a, ByteBlock b) {
  return {_mm_cmpeq_epi8(a.bytes, b.bytes)};
}
inline ByteBlock EitherOf(ByteBlock a, ByteBlock b) { return {_mm_or_si128(a.bytes, b.bytes)}; }
/// Each byte all ones where the block's byte is at most `c`, as unsigned bytes.
inline ByteBlock AtMostOf(ByteBlock a, char c) {
  return {_mm_cmpeq_epi8(_mm_min_epu8(a.bytes, _mm_set1_epi8(c)), a.bytes)};
}
inline ByteBlock BothOf(ByteBlock a, ByteBlock b) { return {_mm_and_si128(a.bytes, b.bytes)}; }
inline ByteBlock EmptyBlock() { return {_mm_setzero_si128()}; }
/// Bit i: the top bit of byte i (for the blocks above, whether byte i is marked).
inline uint32_t MarksOf(ByteBlock block) {
  return static_cast<uint32_t>(_mm_movemask_epi8(block.bytes));
}

#else

struct ByteBlock {
  unsigned char bytes[kBlockBytes];
};

inline ByteBlock LoadBlock(const char* at) {
  ByteBlock block;
  std::memcpy(block.bytes, at, kBlockBytes);
  return block;
}
inline ByteBlock FillBlock(char c) {
  ByteBlock block;
  std::memset(block.bytes, static_cast<unsigned char>(c), kBlockBytes);
  return block;
}
template <typename Each>
inline ByteBlock EachByte(ByteBlock a, ByteBlock b, Each each) {
  ByteBlock block;
  for (size_t i = 0; i < kBlockBytes; ++i) block.bytes[i] = each(a.bytes[i], b.bytes[i]);
  return block;
}
inline ByteBlock SameBytesOf(ByteBlock a, ByteBlock b) {
  return EachByte(
      a, b, [](unsigned char x, unsigned char y) -> unsigned char { return x == y ? 0xFF : 0; });
}
inline ByteBlock EitherOf(ByteBlock a, ByteBlock b) {
  return EachByte(a, b, [](unsigned char x, unsigned char y) -> unsigned char { return x | y; });
}
inline ByteBlock BothOf(ByteBlock a, ByteBlock b) {
  return EachByte(a, b, [](unsigned char x, unsigned char y) -> unsigned char { return x & y; });
}
inline ByteBlock AtMostOf(ByteBlock a, char c) {
  return EachByte(a, FillBlock(c), [](unsigned char x, unsigned char y) -> unsigned char {
    return x <= y ? 0xFF : 0;
  });
}
inline ByteBlock EmptyBlock() { return FillBlock(0); }
inline uint32_t MarksOf(ByteBlock block) {
  uint32_t marks = 0;
  for (size_t i = 0; i < kBlockBytes; ++i) marks |= static_cast<uint32_t>(block.bytes[i] >> 7) << i;
  return marks;
}

#endif

/// Whether any byte of the block is marked.
inline bool AnyMarked(ByteBlock block) { return MarksOf(block) != 0; }

}  // namespace fragbok
