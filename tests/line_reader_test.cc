// The log reader that looks at lines ahead on the worker threads: whatever
// the sizes of its windows and pieces, the number of workers and the chunks
// the file's reads come in, it must give the lines (and their facts) that a
// plain split of the log's bytes gives, stop at a failed read exactly where
// the old one-thread reader stopped, and be reusable from one log to the next.

#include "logs/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/failure.h"
#include "logs/calendar.h"
#include "logs/classifier.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "replay.h"
#include "report/report.h"
#include "run/error_log.h"
#include "run/screen_model.h"
#include "stats/line_rules.h"
#include "stats/other_events.h"
#include "stats/player_table.h"
#include "test_support.h"

// The sample logs are made by a child process, started the POSIX way.
#if !FRAGBOK_ON_WINDOWS
#include "child_process.h"
#endif

namespace fragbok {
namespace {

using testing::FactsOf;
using testing::FixedClock;
using testing::LogLine;
using testing::ReplayRun;
using testing::RunIn;
using testing::RunResult;
using testing::SameFacts;
using testing::TempFolder;

// The lines of `bytes` as a plain loop finds them. Unless the file ends with
// these bytes, only lines whose end is certain count: not the unfinished last
// one, nor one ended by a CR as the very last byte (its LF may be next).
std::vector<std::string> ReferenceLines(std::string_view bytes, bool file_ends = true) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c != '\n' && c != '\r') continue;
    if (c == '\r' && i + 1 == bytes.size() && !file_ends) return lines;
    lines.emplace_back(bytes.substr(start, i - start));
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (file_ends && start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

// How the fake file hands out its bytes.
enum class Chunks {
  kWhole,        // as much as is asked for
  kRandom,       // 1 to 13 bytes a read
  kOneByte,      // one byte a read
  kAfterEachCr,  // each read stops just after a CR, so a CR LF is split
};
const Chunks kAllChunks[] = {Chunks::kWhole, Chunks::kRandom, Chunks::kOneByte,
                             Chunks::kAfterEachCr};
const char* ChunksName(Chunks chunks) {
  switch (chunks) {
    case Chunks::kWhole:
      return "whole reads";
    case Chunks::kRandom:
      return "random chunks";
    case Chunks::kOneByte:
      return "one byte a read";
    case Chunks::kAfterEachCr:
      return "reads cut after each CR";
  }
  return "?";
}

constexpr size_t kNoFailure = std::string::npos;

// A log file in memory. The read after `fail_at` bytes throws, as a disk
// error does, after scribbling line ends where no counted byte is.
class FakeLog {
 public:
  FakeLog(std::string bytes, Chunks chunks, uint64_t seed, size_t fail_at = kNoFailure)
      : bytes_(std::move(bytes)), chunks_(chunks), rng_(seed), fail_at_(fail_at) {}

  ReadBytes Reader() {
    return [this](char* buffer, size_t size) { return Read(buffer, size); };
  }
  // From here on the file is closed: any further read is a fault of the reader.
  void Close() { closed_.store(true); }
  int reads_after_close() const { return reads_after_close_.load(); }

 private:
  size_t Read(char* buffer, size_t size) {
    if (closed_.load()) {
      reads_after_close_.fetch_add(1);
      return 0;
    }
    if (given_ == fail_at_) {
      std::memset(buffer, '\n', size < 8 ? size : 8);
      throw Failure(kDeviceIoError, kAtLineRead, "read failed");
    }
    size_t end = fail_at_ < bytes_.size() ? fail_at_ : bytes_.size();
    size_t count = std::min(size, end - given_);
    if (chunks_ == Chunks::kRandom) count = std::min<size_t>(count, 1 + rng_() % 13);
    if (chunks_ == Chunks::kOneByte) count = std::min<size_t>(count, 1);
    if (chunks_ == Chunks::kAfterEachCr) {
      size_t cr = bytes_.find('\r', given_);
      if (cr != std::string::npos && cr < given_ + count) count = cr + 1 - given_;
    }
    std::memcpy(buffer, bytes_.data() + given_, count);
    given_ += count;
    return count;
  }

  std::string bytes_;
  Chunks chunks_;
  std::mt19937_64 rng_;
  size_t fail_at_;
  size_t given_ = 0;
  std::atomic<bool> closed_{false};
  std::atomic<int> reads_after_close_{0};
};

// What one log gave: its lines, and the failure that ended it, if any.
struct ReadOutcome {
  std::vector<std::string> lines;
  std::optional<Failure> failure;
};

// Reads up to `most` lines of the log the reader was started on, checking
// each line's facts, and after a failure or the end of the file that `line`
// still shows the last line returned.
ReadOutcome ReadLines(LogLineReader& reader, size_t most = std::string::npos) {
  ReadOutcome outcome;
  const std::string before = "line before the log";
  std::string_view line = before;
  bool facts_checked = true;
  // What FactsAhead said of the lines still to come, checked once they come.
  struct Ahead {
    size_t index;
    LineFacts facts;
  };
  std::vector<Ahead> ahead;
  try {
    while (outcome.lines.size() < most) {
      std::string_view kept = line;
      if (!reader.ReadLine(line)) {
        EXPECT_EQ(line.data(), kept.data()) << "the end of the file moved the line";
        EXPECT_EQ(line.size(), kept.size()) << "the end of the file moved the line";
        break;
      }
      outcome.lines.emplace_back(line);
      // One wrong row is reported; the rest of the log is still compared.
      if (facts_checked) {
        facts_checked = SameFacts(reader.facts(), FactsOf(line));
        EXPECT_TRUE(facts_checked) << "line " << outcome.lines.size() << ": " << line;
      }
      for (size_t distance : {1, 3}) {
        if (const LineFacts* facts = reader.FactsAhead(distance)) {
          ahead.push_back({outcome.lines.size() - 1 + distance, *facts});
        }
      }
    }
  } catch (const Failure& failure) {
    outcome.failure = failure;
    if (outcome.lines.empty()) {
      EXPECT_EQ(line.data(), before.data()) << "a failure before any line moved the line";
    } else {
      EXPECT_EQ(std::string(line), outcome.lines.back()) << "the last line read was overwritten";
    }
  }
  for (const Ahead& a : ahead) {
    if (a.index >= outcome.lines.size()) {
      // Only a caller that stops early leaves lines it was told about unread.
      EXPECT_NE(most, std::string::npos) << "facts ahead of a line that never came";
      continue;
    }
    if (!SameFacts(a.facts, FactsOf(outcome.lines[a.index]))) {
      ADD_FAILURE() << "facts ahead for line " << a.index + 1 << ": " << outcome.lines[a.index];
      break;
    }
  }
  return outcome;
}

// Windows, pieces and the first window so small that every log crosses many.
struct SizesCase {
  const char* name;
  ReadSizes sizes;
};
const SizesCase kSizes[] = {
    {"first 8, window 64, piece 16", {8, 64, 16}},
    {"one byte each", {1, 1, 1}},
    {"first 3, window 24, piece 5", {3, 24, 5}},
    {"piece larger than the window", {16, 16, 1000}},
    {"the run's sizes", ReadSizes{}},
};

// The reader on its own, the run's thread alone, and one or three workers.
struct PoolCase {
  const char* name;
  bool pool;
  unsigned threads;
};
const PoolCase kPools[] = {
    {"no pool", false, 0}, {"0 threads", true, 0}, {"1 thread", true, 1}, {"3 threads", true, 3}};

// Lines as the game server writes them, each with facts of its own.
const std::string kLogLines[] = {
    LogLine("\"Al<2><STEAM_0:1:1><CT>\" killed \"Bo<3><STEAM_0:1:2><TERRORIST>\" with \"m4a1\""),
    LogLine("\"Zeus<4><BOT><TERRORIST>\" killed \"Al<2><STEAM_0:1:1><CT>\" with \"ak47\""),
    LogLine("\"Cy<5><STEAM_0:1:3><CT>\" killed \"Ghost\" with \"deagle\""),
    LogLine("\"Bo<3><STEAM_0:1:2><>\" joined team \"TERRORIST\""),
    LogLine("\"Bo<3><STEAM_0:1:2><TERRORIST>\" changed name to \"Bob\""),
    LogLine("\"Cy<5><STEAM_0:1:3><CT>\" triggered \"Rescued_A_Hostage\""),
    LogLine("\"Bob<3><STEAM_0:1:2><TERRORIST>\" triggered \"Planted_The_Bomb\""),
    LogLine("\"Cy<5><STEAM_0:1:3><CT>\" triggered \"Defused_The_Bomb\""),
    LogLine("Team \"TERRORIST\" triggered \"Target_Bombed\" (CT \"0\") (T \"1\")"),
    LogLine("\"Al<2><STEAM_0:1:1><CT>\" committed suicide with \"hegrenade\""),
    LogLine("\"Al<2><STEAM_0:1:1><CT>\" say \"nice one\""),
    LogLine("\"Al<2><STEAM_0:1:1><>\" connected, address \"10.0.0.2:27005\""),
    LogLine("\"Al<2><STEAM_0:1:1><CT>\" threw a smokegrenade"),
    LogLine("Server cvars start"),
    LogLine("Log file closed"),
};

// A log of random lines: server lines, empty ones, bytes of all kinds, lines
// longer than a window, all three line ends and runs of them, with or without
// an end after the last line.
std::string RandomLog(std::mt19937_64& rng, size_t lines) {
  auto below = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::string bytes =
      "ab<>\"\t\x01 0:"
      "\xe4\x7f";
  const char* const kEnds[] = {"\n", "\r\n", "\r", "\r\r", "\n\r", "\r\n\r\n"};
  std::string log;
  for (size_t i = 0; i < lines; ++i) {
    size_t kind = below(20);
    if (kind < 9) {
      log += kLogLines[below(std::size(kLogLines))];
    } else if (kind < 11) {
      // An empty line.
    } else if (kind < 15) {
      for (size_t n = below(24); n > 0; --n) log += bytes[below(bytes.size())];
    } else if (kind < 19) {
      // A kill by a player whose name makes the line longer than a window.
      std::string name(20 + below(150), 'N');
      log += LogLine("\"" + name +
                     "<7><STEAM_0:1:9><CT>\" killed \"Bo<3><STEAM_0:1:2><CT>\" with \"awp\"");
    } else {
      log += std::string(200 + below(600), 'x');
    }
    if (i + 1 < lines || below(2) == 0) log += kEnds[below(std::size(kEnds))];
  }
  return log;
}

// Short logs that put a CR, a CR LF and a line's last byte at every offset of
// the first windows and pieces.
std::vector<std::string> EdgeLogs() {
  std::vector<std::string> logs = {"",     "\r\n", "\r",  "\n",  "\n\n",  "\r\r",
                                   "\n\r", "z",    "z\r", "z\n", "z\r\n", "\r\nz"};
  for (size_t p = 0; p < 80; ++p) {
    std::string head(p, 'a');
    logs.push_back(head + "\r\nb");
    logs.push_back(head + "\rb\r");
    logs.push_back(head + "\r");
    logs.push_back(head + "\n\r\n" + head);
  }
  return logs;
}

std::unique_ptr<WorkerPool> PoolFor(const PoolCase& pool) {
  return pool.pool ? std::make_unique<WorkerPool>(pool.threads) : nullptr;
}

TEST(LogLineReader, LinesAndFactsMatchAPlainSplitForAnyPoolSizesAndChunks) {
  std::vector<std::string> logs = EdgeLogs();
  std::mt19937_64 rng(20040523);
  for (int i = 0; i < 40; ++i) logs.push_back(RandomLog(rng, 1 + static_cast<size_t>(rng() % 120)));
  for (const PoolCase& pool : kPools) {
    for (const SizesCase& sizes : kSizes) {
      for (Chunks chunks : kAllChunks) {
        SCOPED_TRACE(std::string(pool.name) + ", " + sizes.name + ", " + ChunksName(chunks));
        std::unique_ptr<WorkerPool> workers = PoolFor(pool);
        LogLineReader reader(workers.get(), sizes.sizes);
        for (size_t i = 0; i < logs.size(); ++i) {
          SCOPED_TRACE("log " + std::to_string(i) + " of " + std::to_string(logs[i].size()) +
                       " bytes");
          FakeLog log(logs[i], chunks, i);
          reader.Start(log.Reader());
          ReadOutcome outcome = ReadLines(reader);
          reader.Stop();
          EXPECT_FALSE(outcome.failure.has_value());
          EXPECT_EQ(outcome.lines, ReferenceLines(logs[i]));
          if (HasFailure()) return;
        }
      }
    }
  }
}

TEST(LogLineReader, AFailedReadComesAfterEveryLineEndedBeforeIt) {
  std::vector<std::string> logs = {
      "",
      "a",
      "a\r",
      "a\r\n",
      "a\rb",
      "a\nb\n",
      "one\r\ntwo\r\n\r\nthree\rfour\n\rfive",
      std::string(70, 'y') + "\r\n" + std::string(150, 'z') + "\r" + std::string(9, 'w') + "\n",
      kLogLines[0] + "\r\n" + kLogLines[14] + "\r\n" + kLogLines[3],
  };
  std::mt19937_64 rng(57);
  for (int i = 0; i < 6; ++i) logs.push_back(RandomLog(rng, 3 + static_cast<size_t>(rng() % 20)));
  const PoolCase pools[] = {kPools[1], kPools[3]};
  const SizesCase sizes[] = {kSizes[0], kSizes[2]};
  const Chunks chunk_cases[] = {Chunks::kWhole, Chunks::kRandom, Chunks::kAfterEachCr};
  for (const PoolCase& pool : pools) {
    for (const SizesCase& size : sizes) {
      for (Chunks chunks : chunk_cases) {
        SCOPED_TRACE(std::string(pool.name) + ", " + size.name + ", " + ChunksName(chunks));
        std::unique_ptr<WorkerPool> workers = PoolFor(pool);
        LogLineReader reader(workers.get(), size.sizes);
        for (size_t i = 0; i < logs.size(); ++i) {
          // Every failure point of a short log; about 40 of a long one.
          size_t step = logs[i].size() < 200 ? 1 : logs[i].size() / 40;
          for (size_t fail_at = 0; fail_at <= logs[i].size(); fail_at += step) {
            SCOPED_TRACE("log " + std::to_string(i) + " failing after " + std::to_string(fail_at) +
                         " of " + std::to_string(logs[i].size()) + " bytes");
            FakeLog log(logs[i], chunks, fail_at, fail_at);
            reader.Start(log.Reader());
            ReadOutcome outcome = ReadLines(reader);
            reader.Stop();
            ASSERT_TRUE(outcome.failure.has_value()) << "the failed read was lost";
            EXPECT_EQ(outcome.failure->code(), kDeviceIoError);
            EXPECT_EQ(outcome.failure->where(), kAtLineRead);
            EXPECT_STREQ(outcome.failure->what(), "read failed");
            EXPECT_EQ(outcome.lines,
                      ReferenceLines(std::string_view(logs[i]).substr(0, fail_at), false));
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

// One reader for a night of logs: read to the end, left early, left before
// the first line, failed; each next log starts clean.
TEST(LogLineReader, OneReaderServesLogAfterLogWhereverTheLastOneStopped) {
  std::mt19937_64 rng(23);
  struct Step {
    std::string bytes;
    size_t most;  // lines the run takes before it stops; npos for all
    size_t fail_at;
  };
  std::string big = RandomLog(rng, 400);  // many windows ahead of the run
  std::vector<Step> steps = {
      {RandomLog(rng, 50), std::string::npos, kNoFailure},
      {big, 3, kNoFailure},
      {"", std::string::npos, kNoFailure},
      {big, 0, kNoFailure},
      {big, std::string::npos, kNoFailure},
      {RandomLog(rng, 30), 1, kNoFailure},
      {big, std::string::npos, big.size() / 2},
      {"last\r\nlog\r", std::string::npos, kNoFailure},
      {big, 200, kNoFailure},
      {RandomLog(rng, 60), std::string::npos, kNoFailure},
  };
  for (const PoolCase& pool : {kPools[1], kPools[3]}) {
    SCOPED_TRACE(pool.name);
    std::unique_ptr<WorkerPool> workers = PoolFor(pool);
    std::vector<std::unique_ptr<FakeLog>> logs;
    LogLineReader reader(workers.get(), kSizes[0].sizes);
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      SCOPED_TRACE("log " + std::to_string(i));
      logs.push_back(std::make_unique<FakeLog>(step.bytes, Chunks::kRandom, i, step.fail_at));
      reader.Start(logs.back()->Reader());
      ReadOutcome outcome = ReadLines(reader, step.most);
      reader.Stop();
      logs.back()->Close();
      std::vector<std::string> expected =
          step.fail_at == kNoFailure
              ? ReferenceLines(step.bytes)
              : ReferenceLines(std::string_view(step.bytes).substr(0, step.fail_at), false);
      if (expected.size() > step.most) expected.resize(step.most);
      EXPECT_EQ(outcome.failure.has_value(), step.fail_at != kNoFailure);
      EXPECT_EQ(outcome.lines, expected);
    }
    for (size_t i = 0; i < logs.size(); ++i) {
      EXPECT_EQ(logs[i]->reads_after_close(), 0) << "log " << i << " was read after Stop";
    }
  }
}

// A file whose second read waits until the test lets it go, as a log that
// the server has not written further yet would if reads could wait.
class GatedLog {
 public:
  GatedLog(std::string first, std::string rest)
      : first_(std::move(first)), rest_(std::move(rest)) {}

  ReadBytes Reader() {
    return [this](char* buffer, size_t size) { return Read(buffer, size); };
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    gate_.notify_all();
  }
  bool second_read_done() const { return second_read_done_.load(); }

 private:
  size_t Read(char* buffer, size_t size) {
    int call = calls_++;
    if (call > 1) return 0;
    if (call == 1) {
      // A reader that waited for this read before handing over the lines of
      // the first one would hang here: give up after a while.
      std::unique_lock<std::mutex> lock(mutex_);
      gate_.wait_for(lock, std::chrono::seconds(5), [this] { return open_; });
    }
    const std::string& part = call == 0 ? first_ : rest_;
    EXPECT_LT(part.size(), size) << "not a short read";
    size_t count = std::min(size, part.size());
    std::memcpy(buffer, part.data(), count);
    if (call == 1) second_read_done_.store(true);
    return count;
  }

  std::string first_;
  std::string rest_;
  int calls_ = 0;
  std::mutex mutex_;
  std::condition_variable gate_;
  bool open_ = false;
  std::atomic<bool> second_read_done_{false};
};

TEST(LogLineReader, AShortReadHandsOverItsWholeLinesWithoutWaitingForTheNext) {
  struct Case {
    std::string first;  // what the first read gives, less than was asked for
    std::vector<std::string> at_once;
    std::string rest;
  };
  const Case cases[] = {
      {"one\r\ntwo\n", {"one", "two"}, "three\r\nfour"},
      {"one\r\ntw", {"one"}, "o\r\nthree\r\n"},
      // The LF of a CR LF may still come: the line before it waits.
      {"one\ntwo\r", {"one"}, "\nthree\n"},
      {"one\rtwo\r\n\r", {"one", "two"}, "\n"},
      {kLogLines[0] + "\r\n" + kLogLines[3] + "\r\n", {kLogLines[0], kLogLines[3]}, kLogLines[14]},
  };
  // With no worker the reading is done on the run's thread, and must still
  // stop at what the log holds so far.
  for (unsigned threads : {3u, 0u})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.first + " with " + std::to_string(threads) + " threads");
      WorkerPool workers(threads);
      GatedLog log(c.first, c.rest);
      LogLineReader reader(&workers, ReadSizes{1024, 4096, 16});
      reader.Start(log.Reader());
      std::vector<std::string> lines;
      std::string_view line;
      for (size_t i = 0; i < c.at_once.size() && reader.ReadLine(line); ++i)
        lines.emplace_back(line);
      EXPECT_FALSE(log.second_read_done()) << "the lines of the first read waited for the second";
      EXPECT_EQ(lines, c.at_once);
      log.Open();
      while (reader.ReadLine(line)) lines.emplace_back(line);
      reader.Stop();
      EXPECT_EQ(lines, ReferenceLines(c.first + c.rest));
    }
}

TEST(LogLineReader, AWholeRunOnTheWorkersMatchesALineByLineReplay) {
  FRAGBOK_SKIP_ON_WINDOWS("the sample logs are made by a child process started the POSIX way");
#if !FRAGBOK_ON_WINDOWS
  using testing::Outcome;
  using testing::WriteSampleLogs;
  TempFolder folder;
  constexpr LocalTime kToday = {2004, 5, 23, 23, 30, 0};
  Outcome made = WriteSampleLogs(
      folder, {"--days", "3", "--today", "05-23", "--year", "2004", "--config", "--seed", "5",
               "--bots", "0", "--lines-per-day", "20000", "--files-per-day", "2",
               "--renames-per-day", "40", "--turnover", "5"});
  ASSERT_EQ(made.status, 0) << made.err;
  // Every player on the page, so that every player's counters are compared.
  std::string config = folder.Read("fragbok.cfg");
  size_t top = config.find("DisplayTop 0\r\n");
  ASSERT_NE(top, std::string::npos) << config;
  config.replace(top, 12, "DisplayTop 100000");
  folder.Write("fragbok.cfg", config);
  size_t largest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    largest = std::max<size_t>(largest, std::filesystem::file_size(entry.path()));
  }
  ASSERT_GT(largest, size_t{8} * ReadSizes{}.first) << "the logs fit in a few windows";

  RunResult run = RunIn(folder, kToday);
  ASSERT_EQ(run.status, 0) << run.messages;
  std::string errors = folder.Read("fbkerr.log");
  std::string page = folder.Read("stats.htm");

  TempFolder replay;
  ReplayRun(folder, replay, kToday);
  EXPECT_EQ(errors, replay.Read("fbkerr.log"));
  EXPECT_EQ(page, replay.Read("stats.htm"));
  // Lines the handling could not use were met, so that dropped or shifted
  // lines show in the error log's line numbers.
  EXPECT_NE(errors.find("Unknown Entry At Line"), std::string::npos) << errors;
  EXPECT_NE(page.find("<td>"), std::string::npos);

  RunResult again = RunIn(folder, kToday);
  ASSERT_EQ(again.status, 0) << again.messages;
  EXPECT_EQ(folder.Read("fbkerr.log"), errors);
  EXPECT_EQ(folder.Read("stats.htm"), page);
  EXPECT_EQ(again.dump, run.dump);
#endif
}

}  // namespace
}  // namespace fragbok
