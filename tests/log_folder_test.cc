// The logs of a walk opened ahead on a thread of their own must come out as
// if each had been opened in its turn: the same logs found, in the same order,
// a failure to open one only after every log before it.

#include "logs/log_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "logs/calendar.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::TempFolder;

// The first byte of each log found, '-' for a missing name, '!' for a failure.
std::string Walk(const TempFolder& folder, bool ahead, size_t most = std::string::npos) {
  LogCalendar calendar;
  calendar.Start({2004, 5, 23}, 2);
  LogOpener opener(LogFolder(folder.path()), calendar, ahead);
  std::string seen;
  for (LogTurn turn; seen.size() < most && opener.Next(turn);) {
    // Each turn says where the walk stands: the names come in the calendar's order.
    EXPECT_EQ(turn.position.FileName(), calendar.FileName());
    if (turn.failure) {
      try {
        turn.failure.Rethrow();
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), kPathFileAccessError) << calendar.FileName();
      }
      seen += '!';
      EXPECT_FALSE(opener.Next(turn)) << "the walk ends at a failure";
      break;
    }
    char first = '-';
    if (turn.file != nullptr) {
      EXPECT_EQ(turn.file->Read(&first, 1), 1u) << calendar.FileName();
    }
    seen += first;
    calendar.Advance();
  }
  return seen;
}

std::string Expected(const std::vector<std::pair<size_t, char>>& marks, size_t length) {
  std::string expected(length, '-');
  for (auto [at, mark] : marks) expected[at] = mark;
  return expected;
}

TEST(LogOpener, FindsTheLogsOfTheWalkInTheirTurn) {
  TempFolder folder;
  folder.Write("l0522000.log", "a");
  folder.Write("L0522005.LOG", "b");  // found under its name in another case
  folder.Write("l0523001.log", "c");
  folder.Write("l0523300.log", "d");  // the walk's very last name
  folder.Write("notes.txt", "x");
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "opened ahead" : "opened in turn");
    EXPECT_EQ(Walk(folder, ahead), Expected({{0, 'a'}, {5, 'b'}, {302, 'c'}, {601, 'd'}}, 602));
  }
}

TEST(LogOpener, AFailureComesAfterEveryLogBeforeIt) {
  TempFolder folder;
  folder.Write("l0522000.log", "a");
  folder.Write("l0522299.log", "b");
  std::filesystem::create_directory(folder.path() / "l0523007.log");
  folder.Write("l0523008.log", "c");  // never reached
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "opened ahead" : "opened in turn");
    EXPECT_EQ(Walk(folder, ahead), Expected({{0, 'a'}, {299, 'b'}, {308, '!'}}, 309));
  }
}

TEST(LogOpener, HandsTheNextLogOverBeforeItsTurn) {
  TempFolder folder;
  folder.Write("l0522000.log", "a");
  folder.Write("l0522290.log", "b");  // most of a day's names further on
  std::filesystem::create_directory(folder.path() / "l0523001.log");
  folder.Write("l0523002.log", "c");
  LogCalendar calendar;
  calendar.Start({2004, 5, 23}, 2);
  LogOpener opener(LogFolder(folder.path()), calendar, true);
  LogTurn turn;
  ASSERT_TRUE(opener.Next(turn));
  ASSERT_NE(turn.file, nullptr);
  EXPECT_FALSE(turn.taken_ahead);
  // The opening ahead gets there in its own time.
  std::unique_ptr<InputFile> next;
  for (int tries = 0; tries < 5000 && next == nullptr; ++tries) {
    next = opener.TakeNextLogAhead();
    if (next == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(next, nullptr);
  // One log at a time is handed over ahead.
  EXPECT_EQ(opener.TakeNextLogAhead(), nullptr);
  for (int number = 1; number < 290; ++number) {
    ASSERT_TRUE(opener.Next(turn)) << number;
    EXPECT_EQ(turn.file, nullptr) << number;
    EXPECT_FALSE(turn.taken_ahead) << number;
  }
  ASSERT_TRUE(opener.Next(turn));
  EXPECT_EQ(turn.position.FileName(), "l0522290.log");
  EXPECT_TRUE(turn.taken_ahead);
  EXPECT_EQ(turn.file, nullptr);
  char byte = 0;
  ASSERT_EQ(next->Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 'b');
  // A failure to open comes before the log after it: none is handed over.
  for (int number = 291; number <= 301; ++number) {
    ASSERT_TRUE(opener.Next(turn)) << number;
    EXPECT_EQ(turn.file, nullptr) << number;
  }
  for (int tries = 0; tries < 50; ++tries) {
    EXPECT_EQ(opener.TakeNextLogAhead(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(opener.Next(turn));
  EXPECT_THROW(turn.failure.Rethrow(), Failure);
  EXPECT_FALSE(opener.Next(turn));
}

// Open descriptors of this process.
size_t OpenDescriptors() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(LogOpener, StoppingEarlyClosesTheLogsOpenedAhead) {
  FRAGBOK_SKIP_ON_WINDOWS(
      "descriptors are counted in /proc/self/fd, which under Wine "
      "shows Wine's own descriptors as they come and go");
  TempFolder folder;
  for (int number = 0; number < 40; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "l0522%03d.log", number);
    folder.Write(name, "x");
  }
  size_t before = OpenDescriptors();
  EXPECT_EQ(Walk(folder, true, 3), "xxx");
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace fragbok
