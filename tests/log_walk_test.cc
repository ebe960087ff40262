// The log walk on its own: every name of the calendar in its turn, the day's
// first name marked, each log's lines whole and in order whether the next
// log is read ahead or not, a failure to open met after every log before it,
// and the joins a few lines ahead told before their turn.

#include "logs/log_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::LogLine;
using testing::TempFolder;

// What the walk shows: "+" at a day's first name, each log as its name and
// lines, "!" for a failure to open.
std::string Walk(const TempFolder& folder, unsigned threads) {
  WorkerPool workers(threads);
  LogCalendar start;
  start.Start({2004, 5, 23}, 2);
  LogWalk walk(folder.path(), {}, start, workers);
  LogCalendar calendar = start;
  std::string seen;
  bool more = true;
  try {
    while (walk.Next()) {
      EXPECT_TRUE(more) << "the walk goes past the calendar's last name";
      EXPECT_EQ(walk.name(), calendar.FileName());
      EXPECT_EQ(walk.new_day(), calendar.file_number() == 0) << walk.name();
      if (walk.new_day())
        seen += "+" + std::to_string(walk.date().day) + "/" + std::to_string(walk.date().month);
      more = calendar.Advance();
      if (!walk.OpenLog()) continue;
      seen += " " + walk.name() + ":";
      std::string last;
      for (std::string_view line; walk.ReadLine(line);) {
        seen += std::string(line) + ";";
        last = line;
      }
      walk.CloseLog();
      EXPECT_EQ(walk.LastLine(), last);
    }
    EXPECT_FALSE(more) << "the walk ends before the calendar's last name";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kPathFileAccessError);
    seen += " " + walk.name() + "!";
  }
  return seen;
}

TEST(LogWalk, EveryLogInItsTurnWithItsLines) {
  TempFolder folder;
  folder.Write("l0522000.log", "a\r\nb\r\n");
  folder.Write("l0522001.log", "");
  folder.Write("l0522002.log", "c");
  folder.Write("l0523300.log", "d\ne\n");  // the walk's very last name
  const std::string expected =
      "+22/5 l0522000.log:a;b; l0522001.log: l0522002.log:c;+23/5 l0523300.log:d;e;";
  for (unsigned threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(Walk(folder, threads), expected);
  }
}

TEST(LogWalk, AFailureToOpenComesAfterEveryLogBeforeIt) {
  TempFolder folder;
  folder.Write("l0522000.log", "a\r\n");
  folder.Write("l0523000.log", "b\r\n");
  std::filesystem::create_directory(folder.path() / "l0523001.log");
  folder.Write("l0523002.log", "never read\r\n");
  for (unsigned threads : {0u, 3u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(Walk(folder, threads), "+22/5 l0522000.log:a;+23/5 l0523000.log:b; l0523001.log!");
  }
}

TEST(LogWalk, TheLastLineReadStaysForTheCrashRecord) {
  TempFolder folder;
  std::string name = "l0523000.log";
  folder.Write(name, "first\r\nsecond\r\n");
  WorkerPool workers(0);
  LogCalendar start;
  start.Start({2004, 5, 23}, 1);
  LogWalk walk(folder.path(), {}, start, workers);
  ASSERT_TRUE(walk.Next());
  ASSERT_TRUE(walk.OpenLog());
  std::string_view line;
  ASSERT_TRUE(walk.ReadLine(line));
  ASSERT_TRUE(walk.ReadLine(line));
  EXPECT_FALSE(walk.ReadLine(line));
  walk.CloseLog();
  EXPECT_EQ(walk.LastLine(), "second");
}

// The hashes of the joining names, as the walk tells them ahead.
class RecordedJoins : public JoinsAhead {
 public:
  void CellAhead(uint64_t name_hash) const override { cells.push_back(name_hash); }
  void SlotAhead(uint64_t name_hash) const override { slots.push_back(name_hash); }
  mutable std::vector<uint64_t> cells;
  mutable std::vector<uint64_t> slots;
};

TEST(LogWalk, TellsTheJoinsAheadBeforeTheirTurn) {
  TempFolder folder;
  const std::string chat = LogLine("\"x<1><STEAM_0:0:1><CT>\" say \"hello\"") + "\r\n";
  std::string log;
  std::vector<uint64_t> joins;
  for (int i = 0; i < 200; ++i) {
    if (i % 20 != 19) {
      log += chat;
      continue;
    }
    std::string join = LogLine("\"Player" + std::to_string(i) + "<" + std::to_string(i) +
                               "><STEAM_0:0:1><>\" joined team \"CT\"");
    joins.push_back(testing::FactsOf(join).join.name.hash);
    log += join + "\r\n";
  }
  folder.Write("l0523000.log", log);
  WorkerPool workers(0);
  LogCalendar start;
  start.Start({2004, 5, 23}, 1);
  RecordedJoins told;
  LogWalk walk(folder.path(), {}, start, workers, &told);
  ASSERT_TRUE(walk.Next());
  ASSERT_TRUE(walk.OpenLog());
  size_t number = 0;
  for (std::string_view line; walk.ReadLine(line); ++number) {
    if (walk.facts().classified.kind() != LineKind::kJoin) continue;
    size_t join = number / 20;
    // By its turn, its slot and before that its cell were asked for.
    ASSERT_GT(told.slots.size(), join) << number;
    EXPECT_EQ(told.slots[join], joins[join]);
    EXPECT_EQ(told.cells[join], joins[join]);
  }
  EXPECT_EQ(told.slots, joins);
  EXPECT_EQ(told.cells, joins);
}

}  // namespace
}  // namespace fragbok
