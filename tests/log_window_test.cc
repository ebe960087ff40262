// A log's window on one thread: filled after the part line of the window
// before, cut at its last whole line, cut into pieces of whole lines, and
// split into lines with their facts. Windows filled one after another, as
// the reader fills them, give the lines of a plain split of the log.

#include "logs/log_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::LogLine;

// A file that hands out its bytes in the chunks given, at most as many as
// asked for each time; a read past the chunks gives 0 (the end of the file)
// or, with `fails`, throws as a disk error does.
class ChunkedFile {
 public:
  explicit ChunkedFile(std::vector<std::string> chunks, bool fails = false)
      : chunks_(std::move(chunks)), fails_(fails) {}

  ReadBytes Reader() {
    return [this](char* buffer, size_t size) { return Read(buffer, size); };
  }
  size_t reads() const { return reads_; }

 private:
  size_t Read(char* buffer, size_t size) {
    ++reads_;
    if (chunk_ == chunks_.size()) {
      if (fails_) throw Failure(kDeviceIoError, kAtLineRead, "read failed");
      return 0;
    }
    const std::string& chunk = chunks_[chunk_];
    size_t count = std::min(size, chunk.size() - at_);
    std::memcpy(buffer, chunk.data() + at_, count);
    at_ += count;
    if (at_ == chunk.size()) {
      ++chunk_;
      at_ = 0;
    }
    return count;
  }

  std::vector<std::string> chunks_;
  bool fails_;
  size_t chunk_ = 0;
  size_t at_ = 0;
  size_t reads_ = 0;
};

std::string_view Held(const LogWindow& window) { return {window.bytes.data(), window.size}; }

TEST(LogWindow, AFillEndsAtTheLastWholeLineOfWhatTheFileGaveSoFar) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    bool fails;
    size_t target;
    std::string held;  // the bytes read into the window
    size_t complete;
    bool at_end;
    size_t reads;
  };
  const Case cases[] = {
      // A log still being written: the lines so far are handed over at once.
      {"a short read", {"one\ntwo\nthr"}, false, 64, "one\ntwo\nthr", 8, false, 1},
      {"a short read without a whole line reads on",
       {"on", "e\ntw", "o"},
       false,
       64,
       "one\ntw",
       4,
       false,
       2},
      {"a short read ending in a CR reads on",
       {"one\r", "\ntwo"},
       false,
       64,
       "one\r\ntwo",
       5,
       false,
       2},
      {"the file's end ends its last line", {"one"}, false, 64, "one", 3, true, 2},
      {"an empty file", {}, false, 64, "", 0, true, 1},
      {"a full window ends at its last LF",
       {"one\ntwo\nthree\n"},
       false,
       10,
       "one\ntwo\nth",
       8,
       false,
       1},
      {"a CR LF counts whole", {"one\r\ntwo\r\n"}, false, 10, "one\r\ntwo\r\n", 10, false, 1},
      // The LF of the CR may be the next byte of the file.
      {"a CR as the very last byte waits", {"one\rtwo\r\n"}, false, 8, "one\rtwo\r", 4, false, 1},
      {"a lone CR before the end counts", {"one\rtwo\rz"}, false, 9, "one\rtwo\rz", 8, false, 1},
      // A line longer than the window: the window grows, twice as large each
      // time, until the line ends.
      {"a long line grows the window",
       {"0123456789abcdef\nz"},
       false,
       4,
       "0123456789abcdef\nz",
       17,
       false,
       4},
      {"a long line up to the end", {"0123456789"}, false, 4, "0123456789", 10, true, 4},
      // A failed read keeps what came before it, no line of it whole yet; a
      // CR at the end may still have had its LF.
      {"a failed read", {"one"}, true, 64, "one", 0, false, 2},
      {"a failed read after a CR", {"one\r"}, true, 64, "one\r", 0, false, 2},
      {"a failed first read", {}, true, 64, "", 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkedFile file(c.chunks, c.fails);
    LineCap cap(kLongestLine);
    LogWindow window;
    FillWindow(window, nullptr, c.target, file.Reader(), cap);
    EXPECT_EQ(Held(window), c.held);
    EXPECT_EQ(window.complete, c.complete);
    EXPECT_EQ(window.at_end, c.at_end);
    EXPECT_EQ(static_cast<bool>(window.failure), c.fails);
    EXPECT_EQ(window.final(), c.at_end || c.fails);
    EXPECT_EQ(file.reads(), c.reads);
    // Bytes past the end stay readable for the scans of the last line.
    EXPECT_GE(window.bytes.size(), window.size + LogWindow::kReadable);
    if (c.fails) {
      EXPECT_THROW(window.failure.Rethrow(), Failure);
    }
  }
}

TEST(LogWindow, TheNextWindowStartsWithThePartLineOfTheOneBefore) {
  ChunkedFile file({"one\ntwo\nth", "ree\nfour is long", "er\n"});
  LineCap cap(kLongestLine);
  LogWindow windows[4];
  FillWindow(windows[0], nullptr, 10, file.Reader(), cap);
  EXPECT_EQ(Held(windows[0]), "one\ntwo\nth");
  EXPECT_EQ(windows[0].complete, 8u);
  FillWindow(windows[1], &windows[0], 10, file.Reader(), cap);
  EXPECT_EQ(Held(windows[1]), "three\nfour");
  EXPECT_EQ(windows[1].complete, 6u);
  // A part line of 4 bytes carried: the window takes twice that at first,
  // more than the target, and grows while the line goes on.
  FillWindow(windows[2], &windows[1], 4, file.Reader(), cap);
  EXPECT_EQ(Held(windows[2]), "four is longer\n");
  EXPECT_EQ(windows[2].complete, 15u);
  EXPECT_FALSE(windows[2].at_end);
  EXPECT_EQ(file.reads(), 5u);
  FillWindow(windows[3], &windows[2], 10, file.Reader(), cap);
  EXPECT_EQ(Held(windows[3]), "");
  EXPECT_TRUE(windows[3].at_end);
}

TEST(LogWindow, TheCapDropsTheRestOfALongLineAsItIsRead) {
  ChunkedFile file({"short\n", "0123456789ABCDEF", "GHIJ\nnext\n"});
  LineCap cap(8);
  LogWindow window;
  FillWindow(window, nullptr, 64, file.Reader(), cap);
  // Eight bytes of the long line and one more, which tells that it was cut.
  EXPECT_EQ(Held(window).substr(0, window.complete), "short\n");
  LogWindow next;
  FillWindow(next, &window, 64, file.Reader(), cap);
  EXPECT_EQ(Held(next).substr(0, next.complete), "012345678\nnext\n");
}

TEST(LogWindow, PiecesEndAtTheFirstLineEndAfterTheirSize) {
  struct Case {
    std::string bytes;
    size_t begin;
    size_t piece;
    size_t end;
  };
  const Case cases[] = {
      {"aa\nbb\ncc\n", 0, 4, 6},        // the line that ends past 4 bytes
      {"aa\nbb\ncc\n", 0, 2, 3},        // a line end right at the size
      {"aa\nbb\ncc\n", 3, 2, 6},        // from a later line
      {"aa\nbb\ncc\n", 3, 3, 9},        // the line end before the size counts not
      {"aa\nbb\ncc\n", 6, 1, 9},        // the last line
      {"aa\nbb\ncc\n", 0, 100, 9},      // larger than the rest: the whole
      {"aa\r\nbb\r\ncc\r\n", 0, 2, 4},  // a CR LF taken whole
      {"aa\r\nbb\r\ncc\r\n", 0, 3, 4},  // the size falls between CR and LF
      {"aa\rbb\r\rcc\n", 0, 4, 6},      // a lone CR
      {"aaaaaaaaaa\nb\n", 0, 3, 11},    // a line longer than a piece
      {"aa\nbb\ncc\n", 0, 9, 9},        // exactly the rest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes) + " from " + std::to_string(c.begin) + " by " +
                 std::to_string(c.piece));
    ChunkedFile file({c.bytes});
    LineCap cap(kLongestLine);
    LogWindow window;
    FillWindow(window, nullptr, 64, file.Reader(), cap);
    ASSERT_EQ(window.complete, c.bytes.size());
    EXPECT_EQ(PieceEnd(window, c.begin, c.piece), c.end);
  }
}

// The lines of `bytes` as a plain loop finds them, the file ending with them.
std::vector<std::string> PlainLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    lines.emplace_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

TEST(LogWindow, WindowsFilledCutAndSplitInTurnGiveThePlainLinesAndTheirFacts) {
  const std::string kinds[] = {
      LogLine("\"Al<2><STEAM_0:1:1><CT>\" killed \"Bo<3><STEAM_0:1:2><TERRORIST>\" with \"m4a1\""),
      LogLine("\"Bo<3><STEAM_0:1:2><>\" joined team \"TERRORIST\""),
      LogLine("\"Cy<5><STEAM_0:1:3><CT>\" triggered \"Defused_The_Bomb\""),
      LogLine("Log file closed"),
      "",
      std::string(90, 'x'),
      "odd \x01 bytes <>\"",
  };
  const char* const kEnds[] = {"\n", "\r\n", "\r", "\r\r", "\n\r"};
  std::mt19937_64 rng(1999);
  for (int round = 0; round < 60; ++round) {
    std::string log;
    for (size_t n = 1 + rng() % 40; n > 0; --n) {
      log += kinds[rng() % std::size(kinds)];
      if (n > 1 || rng() % 2 == 0) log += kEnds[rng() % std::size(kEnds)];
    }
    std::vector<std::string> chunks;
    for (size_t at = 0; at < log.size();) {
      size_t size = std::min<size_t>(log.size() - at, 1 + rng() % 50);
      chunks.push_back(log.substr(at, size));
      at += size;
    }
    const size_t target = 1 + rng() % 64;
    const size_t piece = 1 + rng() % 80;
    SCOPED_TRACE("round " + std::to_string(round) + ": window " + std::to_string(target) +
                 ", piece " + std::to_string(piece));
    ChunkedFile file(chunks);
    LineCap cap(kLongestLine);
    LogWindow windows[2];
    std::vector<std::string> lines;
    for (size_t number = 0;; ++number) {
      LogWindow& window = windows[number % 2];
      FillWindow(window, number == 0 ? nullptr : &windows[(number - 1) % 2], target, file.Reader(),
                 cap);
      ASSERT_FALSE(window.failure);
      for (size_t begin = 0; begin < window.complete;) {
        size_t end = PieceEnd(window, begin, piece);
        ASSERT_GT(end, begin);
        std::vector<WindowLine> split;
        SplitPiece(window, begin, end, true, split);
        for (const WindowLine& line : split) {
          std::string_view text(window.bytes.data() + line.start, line.size);
          EXPECT_TRUE(testing::SameFacts(line.facts, testing::FactsOf(text))) << text;
          lines.emplace_back(text);
        }
        begin = end;
      }
      if (window.at_end) break;
      ASSERT_LT(number, log.size() + 2) << "the windows never reached the end";
    }
    EXPECT_EQ(lines, PlainLines(log));
    if (HasFailure()) return;
  }
}

TEST(LogWindow, ALineOverTheLongestIsSplitCutAndSaysSo) {
  // What the cap keeps of a longer line: the longest and one byte more.
  const std::string kill =
      LogLine("\"Al<2><STEAM_0:1:1><CT>\" killed \"Bo<3><STEAM_0:1:2><TERRORIST>\" with \"m4a1\"");
  std::string longest(kLongestLine, 'a');
  std::string over(kLongestLine + 1, 'b');
  ChunkedFile file({kill + "\n" + longest + "\n" + over + "\n" + kill + "\n"});
  LineCap cap(kLongestLine);
  LogWindow window;
  FillWindow(window, nullptr, 4 * kLongestLine, file.Reader(), cap);
  ASSERT_EQ(window.complete, window.size);
  for (bool with_facts : {true, false}) {
    SCOPED_TRACE(with_facts ? "with facts" : "lines only");
    std::vector<WindowLine> lines;
    SplitPiece(window, 0, window.complete, with_facts, lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].size, kLongestLine);
    EXPECT_NE(lines[1].facts.classified.kind(), LineKind::kTooLong);
    EXPECT_EQ(lines[2].start, kill.size() + 1 + kLongestLine + 1);
    EXPECT_EQ(lines[2].size, kLongestLine);
    EXPECT_EQ(lines[2].facts.classified.kind(), LineKind::kTooLong);
    EXPECT_EQ(lines[3].size, kill.size());
    LineFacts blank{};
    EXPECT_EQ(lines[3].facts.classified.kind(),
              with_facts ? testing::FactsOf(kill).classified.kind() : blank.classified.kind());
    EXPECT_EQ(lines[3].facts.classified.step,
              with_facts ? testing::FactsOf(kill).classified.step : blank.classified.step);
  }
}

}  // namespace
}  // namespace fragbok
