// Where lines end, as the configuration and the logs both split them: the
// splitter's 64-byte blocks must give the lines of a plain byte-by-byte split
// wherever a line end falls, a CR LF across two blocks included, and never
// count the bytes past the end of its range.

#include "base/line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fragbok {
namespace {

// A line ends at LF, at CR LF, or at a CR not followed by LF; a last line
// without a line end is a line.
std::vector<std::string> PlainSplit(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t stop = pos;
    while (stop < bytes.size() && bytes[stop] != '\r' && bytes[stop] != '\n') ++stop;
    lines.emplace_back(bytes.substr(pos, stop - pos));
    if (stop < bytes.size() && bytes[stop] == '\r' && stop + 1 < bytes.size() &&
        bytes[stop + 1] == '\n') {
      ++stop;
    }
    pos = stop + 1;
  }
  return lines;
}

std::vector<std::string> Split(LineSplitter splitter) {
  std::vector<std::string> lines;
  for (std::string_view line; splitter.Next(line);) lines.emplace_back(line);
  return lines;
}

TEST(LineSplitter, GivesTheLinesOfAPlainSplit) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"nothing", ""},
      {"one line without its end", "EOF"},
      {"each kind of line end", "a\nb\r\nc\rd"},
      {"line ends in a row", "\n\r\n\r\r\n\n"},
      {"a CR at the very end", "a\r"},
      {"a CR LF across two blocks", std::string(63, 'x') + "\r\n" + "y"},
      {"a CR ending the first block, then a CR", std::string(63, 'x') + "\r\r" + "y"},
      {"a line end as the last byte of a block", std::string(63, 'x') + "\n" + "y"},
      {"a line longer than a block", std::string(200, 'x') + "\r\nz\n"},
      {"control bytes belong to the line", std::string("a\tb\0c\x1b\n", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Split(LineSplitter(c.bytes)), PlainSplit(c.bytes));
  }
}

TEST(LineSplitter, MatchesAPlainSplitOnRandomLineEnds) {
  std::mt19937 random(13);
  const char kBytes[] = {'a', 'b', '\r', '\n'};
  for (int round = 0; round < 500; ++round) {
    std::string bytes(random() % 300, ' ');
    for (char& c : bytes) c = kBytes[random() % 4];
    SCOPED_TRACE(round);
    EXPECT_EQ(Split(LineSplitter(bytes)), PlainSplit(bytes));
  }
}

TEST(LineSplitter, BytesPastTheRangeNeverCount) {
  // A window of a log: its whole lines, then bytes that are read but do not count.
  std::string window = "first\r\nsecond\nthird";
  size_t end = window.size();
  window += "\r\nafter\n" + std::string(64, '\n');
  for (size_t begin : {size_t{0}, size_t{7}}) {
    SCOPED_TRACE(begin);
    std::vector<std::string> expected =
        PlainSplit(std::string_view(window).substr(begin, end - begin));
    EXPECT_EQ(Split(LineSplitter(window, begin, end)), expected);
  }
  EXPECT_EQ(Split(LineSplitter(window, 0, 6)), (std::vector<std::string>{"first"}));
}

TEST(LineEnds, FindAndLastLineEndAgreeWithTheBytes) {
  std::string bytes = std::string(40, 'x') + "\r\n" + std::string(40, 'y') + "\r";
  EXPECT_EQ(FindLineEnd(bytes, 0, bytes.size()), 40u);
  EXPECT_EQ(FindLineEnd(bytes, 0, 30), 30u) << "a line end past `to` never counts";
  EXPECT_EQ(FindLineEnd(bytes, 42, bytes.size()), 82u);
  // A CR at the very end may have its LF in the bytes to come.
  EXPECT_EQ(LastLineEnd(bytes, bytes.size()), 42u);
  EXPECT_EQ(LastLineEnd(bytes, 43), 42u);
  EXPECT_EQ(LastLineEnd(bytes, 40), 0u);
  EXPECT_EQ(AfterLineEnd(bytes, 40, bytes.size()), 42u);
  EXPECT_EQ(AfterLineEnd(bytes, 40, 41), 41u) << "the LF past `to` is not taken";
}

}  // namespace
}  // namespace fragbok
