// The byte scans on every lane set this build has (byte by byte, and SSE2 on
// x86-64) against a plain byte-by-byte reading of the same rule: the marks
// of ScanBlocks' pass, in order, whatever the line's length, where the pass
// starts and how many bytes after the line may be read; and the marks that
// NthMarkBack counts back. The lines are made of few bytes, the marks'
// among them, so that marks, near misses and marks cut by the line's end
// are many.

#include "base/keyword_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fragbok {
namespace {

// Offsets from 0 to the farthest a mark may reach, so that every way of
// reading the line's end is taken: in place, past the end, the window at the
// end and the padded rest.
constexpr std::array<KeywordMark, 4> kNearMarks = {
    KeywordMark{'"', '"', 0}, KeywordMark{'k', 'd', 5}, KeywordMark{'a', 'b', 1},
    KeywordMark{'<', '>', 3}};
constexpr std::array<KeywordMark, 3> kFarMarks = {
    KeywordMark{'a', 'b', 19}, KeywordMark{'k', 'k', kMaxMarkOffset}, KeywordMark{'b', 'a', 7}};

constexpr std::string_view kAlphabet = "abkd<>\" x";

// The 0-based start indices of each keyword's marks, in the order found.
using Marks = std::vector<std::vector<size_t>>;

// Every start index from `from` on where keyword k's two bytes stand inside
// the line, in increasing order.
template <size_t N>
Marks PlainMarks(std::string_view line, size_t from, const std::array<KeywordMark, N>& marks) {
  Marks found(N);
  for (size_t k = 0; k < N; ++k) {
    for (size_t i = from; i < line.size(); ++i) {
      if (line[i] == marks[k].first && i + marks[k].offset < line.size() &&
          line[i + marks[k].offset] == marks[k].other) {
        found[k].push_back(i);
      }
    }
  }
  return found;
}

// The pass on `Lanes`, its marks gathered keyword by keyword in the order in
// which the stretches came; `stop_after` stretches, then the pass is stopped.
template <const auto& kMarks, typename Lanes>
Marks ScannedMarks(std::string_view line, size_t from, size_t readable_after,
                   size_t stop_after = SIZE_MAX, size_t* stretches = nullptr) {
  constexpr size_t N = kMarks.size();
  Marks per_keyword(N);
  size_t visits = 0;
  auto visit = [&](size_t base, const std::array<uint64_t, N>& masks) {
    ++visits;
    for (size_t k = 0; k < N; ++k) {
      for (uint64_t bits = masks[k]; bits != 0; bits &= bits - 1) {
        per_keyword[k].push_back(base + static_cast<size_t>(std::countr_zero(bits)));
      }
    }
    return visits < stop_after;
  };
  BlockScan<kMarks, Lanes>::Run(line, from, visit, readable_after);
  if (stretches != nullptr) *stretches = visits;
  return per_keyword;
}

// Calls `each(lanes, name)` for every lane set of this build.
template <typename Each>
void ForEachLaneSet(Each each) {
  each(PortableLanes{}, "portable");
#if defined(__SSE2__)
  each(Sse2Lanes{}, "sse2");
#endif
}

std::string RandomText(std::mt19937& random, size_t size) {
  std::string text(size, ' ');
  for (char& c : text) c = kAlphabet[random() % kAlphabet.size()];
  return text;
}

// Bit i: `test` holds for byte i of the 16 bytes from `at`.
template <typename Test>
uint32_t PlainMarksOf(const unsigned char* at, Test test) {
  uint32_t marks = 0;
  for (size_t i = 0; i < 16; ++i) marks |= static_cast<uint32_t>(test(at[i], at[i + 16])) << i;
  return marks;
}

TEST(LaneSets, EachGivesTheMarksOfAPlainTestOfEachByte) {
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    // Bytes of every value, with many repeats so that equal bytes are common.
    unsigned char bytes[32];
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(random() % 4 == 0 ? random() % 4 : random() % 256);
    }
    const char* at = reinterpret_cast<const char*>(bytes);
    const char c = static_cast<char>(random() % 4 == 0 ? 31 : random() % 256);
    const auto limit = static_cast<unsigned char>(c);
    uint32_t same = PlainMarksOf(bytes, [](unsigned char a, unsigned char b) { return a == b; });
    uint32_t either =
        PlainMarksOf(bytes, [](unsigned char a, unsigned char b) { return ((a | b) & 0x80) != 0; });
    uint32_t both =
        PlainMarksOf(bytes, [](unsigned char a, unsigned char b) { return ((a & b) & 0x80) != 0; });
    uint32_t at_most =
        PlainMarksOf(bytes, [&](unsigned char a, unsigned char) { return a <= limit; });
    uint32_t top = PlainMarksOf(bytes, [](unsigned char a, unsigned char) { return a >= 0x80; });
    uint32_t equal_c =
        PlainMarksOf(bytes, [&](unsigned char a, unsigned char) { return a == limit; });
    ForEachLaneSet([&](auto lanes, const char* name) {
      using L = decltype(lanes);
      SCOPED_TRACE(name);
      typename L::Block low = L::Load(at);
      typename L::Block high = L::Load(at + 16);
      EXPECT_EQ(L::Marks(low), top);
      EXPECT_EQ(L::Marks(L::Same(low, high)), same);
      EXPECT_EQ(L::Marks(L::Same(low, L::Fill(c))), equal_c);
      EXPECT_EQ(L::Marks(L::Either(low, high)), either);
      EXPECT_EQ(L::Marks(L::Both(low, high)), both);
      EXPECT_EQ(L::Marks(L::AtMost(low, c)), at_most);
      EXPECT_EQ(L::Marks(L::Empty()), 0u);
    });
  }
}

template <const auto& kMarks>
void CheckEveryWayOfReadingTheEnd(const char* table) {
  std::mt19937 random(23);
  for (int round = 0; round < 300; ++round) {
    // The line, then bytes that may be read and must never count.
    std::string line_text = RandomText(random, random() % 150);
    std::string buffer = line_text + RandomText(random, 100);
    for (size_t readable :
         {size_t{0}, size_t{1}, size_t{15}, size_t{31}, size_t{47}, size_t{64}, size_t{100}}) {
      std::string_view line(buffer.data(), line_text.size());
      // Without bytes to read after it, the line stands alone: a bad read
      // shows under AddressSanitizer.
      std::string alone = line_text;
      if (readable == 0) line = alone;
      for (size_t from :
           {size_t{0}, size_t{1}, size_t{24}, line.size() / 2, line.size(), line.size() + 3}) {
        Marks want = PlainMarks(line, from > line.size() ? line.size() : from, kMarks);
        ForEachLaneSet([&](auto lanes, const char* name) {
          SCOPED_TRACE(::testing::Message()
                       << table << " on " << name << ", line \"" << line << "\", from " << from
                       << ", " << readable << " readable after");
          EXPECT_EQ((ScannedMarks<kMarks, decltype(lanes)>(line, from, readable)), want);
        });
      }
    }
  }
}

TEST(KeywordScan, MarksAreThoseOfAPlainReadingOnEveryLaneSet) {
  CheckEveryWayOfReadingTheEnd<kNearMarks>("near marks");
  CheckEveryWayOfReadingTheEnd<kFarMarks>("far marks");
}

TEST(KeywordScan, AStoppedPassVisitsNoMoreStretches) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    std::string line = RandomText(random, 40 + random() % 110);
    ForEachLaneSet([&](auto lanes, const char* name) {
      using Lanes = decltype(lanes);
      SCOPED_TRACE(::testing::Message() << name << ", line \"" << line << "\"");
      size_t all = 0;
      Marks every = ScannedMarks<kNearMarks, Lanes>(line, 0, 0, SIZE_MAX, &all);
      ASSERT_GT(all, 0u) << "the alphabet makes marks in every line this long";
      size_t visited = 0;
      Marks first = ScannedMarks<kNearMarks, Lanes>(line, 0, 0, 1, &visited);
      EXPECT_EQ(visited, 1u);
      // The first stretch's marks are the first marks of the whole pass, and
      // the stretches after it, each holding a mark, are left out.
      size_t left_out = 0;
      for (size_t k = 0; k < every.size(); ++k) {
        ASSERT_LE(first[k].size(), every[k].size());
        EXPECT_TRUE(std::equal(first[k].begin(), first[k].end(), every[k].begin()));
        left_out += every[k].size() - first[k].size();
      }
      EXPECT_EQ(left_out > 0, all > 1);
    });
  }
}

// The plain reading of NthMarkBack: positions from `from` (cut to the line)
// down to 1, the `count`-th `mark` met, and the first one met.
std::pair<size_t, size_t> PlainNthBack(std::string_view line, size_t from, char mark, int count) {
  size_t first = 0;
  for (size_t at = from > line.size() ? line.size() : from; at >= 1; --at) {
    if (line[at - 1] != mark) continue;
    if (first == 0) first = at;
    if (--count == 0) return {at, first};
  }
  return {0, first};
}

TEST(NthMarkBack, CountsTheMarksOfAPlainReadingOnEveryLaneSet) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    std::string line = RandomText(random, random() % 120);
    for (size_t from : {size_t{0}, size_t{1}, size_t{16}, size_t{17}, line.size() / 3, line.size(),
                        line.size() + 5}) {
      for (int count : {1, 2, 3, 7}) {
        const std::pair<size_t, size_t> want = PlainNthBack(line, from, '<', count);
        ForEachLaneSet([&](auto lanes, const char* name) {
          SCOPED_TRACE(::testing::Message() << name << ", line \"" << line << "\", from " << from
                                            << ", count " << count);
          size_t first = 0;  // as NthMarkBack sets it before the scan
          EXPECT_EQ(NthMarkBackOn<decltype(lanes)>(line, from, '<', MarksMet{count, &first}),
                    want.first);
          EXPECT_EQ(first, want.second);
        });
      }
    }
  }
  size_t nearest = 99;
  EXPECT_EQ(NthMarkBack("no marks at all", 15, '<', 1, &nearest), 0u);
  EXPECT_EQ(nearest, 0u) << "no mark met: the first mark's position is 0";
}

}  // namespace
}  // namespace fragbok
