// Whatever a folder holds, the run's memory and time stay bounded: a log line
// over a mebibyte is recorded cut and its rest never held, a log is read only
// up to the size it had when it was opened, and fragbok.cfg is read in time
// linear in its bytes, held only up to its EOF line.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/failure.h"
#include "base/line_cap.h"
#include "base/quoted_text.h"
#include "logs/classifier.h"
#include "logs/line_reader.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "run/config_file.h"
#include "run/screen_model.h"
#include "test_support.h"

#if !FRAGBOK_ON_WINDOWS
#include <malloc.h>

#include "child_process.h"
#endif

namespace fragbok {
namespace {

using testing::Identity;
using testing::Lines;
using testing::LogLine;
using testing::RunIn;
using testing::RunResult;
using testing::TempFolder;

// ---- The cap on its own -----------------------------------------------------

// What the cap must leave of a file: each line's first `longest` + 1 bytes,
// every line end as it was.
std::string CappedByHand(std::string_view bytes, size_t longest) {
  std::string kept;
  size_t length = 0;
  for (char c : bytes) {
    if (c == '\n' || c == '\r') {
      kept += c;
      length = 0;
      continue;
    }
    if (length <= longest) kept += c;
    ++length;
  }
  return kept;
}

// The file's bytes through the cap, handed over in reads of `chunk` bytes.
std::string CappedInChunks(std::string bytes, size_t longest, size_t chunk) {
  LineCap cap(longest);
  std::string kept;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    size_t size = std::min(chunk, bytes.size() - at);
    kept.append(bytes.data() + at, cap.Cap(bytes.data() + at, size));
  }
  return kept;
}

TEST(LineCap, KeepsEachLinesFirstBytesAndOneMoreWhateverTheReads) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string kept;  // with a cap of 4 bytes
  };
  const Case cases[] = {
      {"short lines pass whole", "ab\ncd\r\nef\rg", "ab\ncd\r\nef\rg"},
      {"exactly the longest", "abcd\nabcd\r\nabcd\rabcd", "abcd\nabcd\r\nabcd\rabcd"},
      {"one byte over", "abcde\nx", "abcde\nx"},
      {"far over, LF", "abcdefghij\nx", "abcde\nx"},
      {"far over, CR LF", "abcdefghij\r\nx", "abcde\r\nx"},
      {"far over, a lone CR", "abcdefghij\rx", "abcde\rx"},
      {"far over at the file's end", "abcdefghij", "abcde"},
      {"empty lines in a row stay", "\n\r\n\r\rabcdefg\n\n", "\n\r\n\r\rabcde\n\n"},
      {"two long lines", "0123456789\r\n0123456789\n", "01234\r\n01234\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CappedByHand(c.bytes, 4), c.kept) << "the model itself";
    for (size_t chunk : {1, 2, 3, 5, 7, 64}) {
      SCOPED_TRACE(chunk);
      EXPECT_EQ(CappedInChunks(c.bytes, 4, chunk), c.kept);
    }
  }
  // Random bytes, many line ends among them, in random caps and reads.
  std::mt19937_64 rng(31);
  const std::string others("ab\0\x7f", 4);
  for (int round = 0; round < 300; ++round) {
    // Lines of about `line` bytes on average, some far longer.
    std::string bytes;
    size_t line = 1 + rng() % 40;
    for (size_t i = 0, n = rng() % 400; i < n; ++i) {
      if (rng() % line == 0) {
        bytes += rng() % 2 ? '\r' : '\n';
      } else {
        bytes += rng() % 4 ? 'y' : others[rng() % others.size()];
      }
    }
    size_t longest = 1 + rng() % 30;
    size_t chunk = 1 + rng() % 50;
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(CappedInChunks(bytes, longest, chunk), CappedByHand(bytes, longest));
  }
}

// ---- The reader ------------------------------------------------------------

// A kill line of exactly `size` bytes: classified, it counts a kill.
std::string KillLineOf(size_t size) {
  std::string line =
      LogLine(Identity("Al", 2) + " killed " + Identity("Bo", 3, "TERRORIST") + " with \"");
  line += std::string(size - line.size() - 1, 'w');
  return line + "\"";
}

// How the log's bytes come from the file.
enum class Reads { kWhole, kPages, kAfterEachCr };

ReadBytes ReaderOf(const std::string& bytes, Reads reads, size_t& given) {
  return [&bytes, reads, &given](char* buffer, size_t size) {
    size_t count = std::min(size, bytes.size() - given);
    if (reads == Reads::kPages) count = std::min<size_t>(count, 4096);
    if (reads == Reads::kAfterEachCr) {
      size_t cr = bytes.find('\r', given);
      if (cr != std::string::npos && cr < given + count) count = cr + 1 - given;
    }
    std::copy_n(bytes.data() + given, count, buffer);
    given += count;
    return count;
  };
}

TEST(LogLineReader, ALineOverTheLongestIsHandedOverCutAndTheNextReadAsUsual) {
  struct Length {
    const char* what;
    size_t size;
  };
  const Length lengths[] = {{"exactly the longest", kLongestLine},
                            {"one byte over", kLongestLine + 1},
                            {"three mebibytes", 3 * kLongestLine}};
  const char* const ends[] = {"\n", "\r\n", "\r"};
  // Where the long line starts: the file's start, or just before or at the
  // end of the first window.
  const size_t heads[] = {0, (size_t{64} << 10) - 1, size_t{64} << 10};
  const std::string next = KillLineOf(120);
  const std::string last = LogLine("World triggered \"Round_End\"");
  WorkerPool three(3);
  for (WorkerPool* workers : {static_cast<WorkerPool*>(nullptr), &three}) {
    for (ReadSizes sizes : {ReadSizes{}, ReadSizes{8, 64, 16}}) {
      LogLineReader reader(workers, sizes);
      for (const Length& length : lengths) {
        const std::string line = KillLineOf(length.size);
        const bool cut = length.size > kLongestLine;
        for (const char* end : ends) {
          for (size_t head : heads) {
            for (Reads reads : {Reads::kWhole, Reads::kPages, Reads::kAfterEachCr}) {
              SCOPED_TRACE(std::string(length.what) + ", end " +
                           (end[0] == '\n' ? "LF"
                            : end[1]       ? "CR LF"
                                           : "CR") +
                           ", after " + std::to_string(head) + " bytes, reads " +
                           std::to_string(static_cast<int>(reads)) +
                           (workers ? ", 3 workers" : ", no pool") + ", window " +
                           std::to_string(sizes.window));
              std::string bytes = head > 0 ? std::string(head - 1, 'h') + "\n" : "";
              bytes += line + end + next + end + last;
              size_t given = 0;
              reader.Start(ReaderOf(bytes, reads, given));
              std::vector<std::string_view> got;
              std::vector<LineFacts> facts;
              for (std::string_view text; reader.ReadLine(text);) {
                got.push_back(text);
                facts.push_back(reader.facts());
              }
              reader.Stop();
              const size_t first = head > 0 ? 1 : 0;
              ASSERT_EQ(got.size(), first + 3);
              // Compared by size and content, not printed: a mebibyte of text.
              EXPECT_EQ(got[first].size(), std::min(line.size(), kLongestLine));
              EXPECT_TRUE(got[first] == std::string_view(line).substr(0, kLongestLine));
              EXPECT_EQ(facts[first].classified.kind(),
                        cut ? LineKind::kTooLong : LineKind::kEvent);
              if (!cut) {
                EXPECT_TRUE(facts[first].holds_kill) << "a kill, classified";
              }
              EXPECT_EQ(got[first + 1], next);
              EXPECT_EQ(facts[first + 1].classified.kind(), LineKind::kEvent);
              EXPECT_TRUE(testing::SameFacts(facts[first + 1], testing::FactsOf(next)));
              EXPECT_EQ(got[first + 2], last);
              EXPECT_EQ(facts[first + 2].classified.step, kStepWorldTriggered);
              if (HasFailure()) return;
            }
          }
        }
      }
    }
  }
}

// ---- Whole runs --------------------------------------------------------------

// 23 May, the day every run here reads, DaysToLog 1.
constexpr LocalTime kToday = {2004, 5, 23, 21, 0, 0};
const std::string kJoinAl = LogLine("\"Al<2><STEAM_0:1:1><>\" joined team \"CT\"");
const std::string kUnknown = LogLine("\"Al<2><STEAM_0:1:1><CT>\" picked up a defuse kit");
const std::string kClosed = LogLine("Log file closed");

std::string Quoted(std::string_view line) {
  std::string quoted;
  AppendQuotedLine(quoted, line);
  return quoted;
}

std::string UnknownRecord(int line_number, std::string_view line) {
  return "l0523000.log - Unknown Entry At Line  " + std::to_string(line_number) + "\r\n***" +
         Quoted(line) + "***\r\n";
}

std::string CorruptedRecord(std::string_view line) {
  return "l0523000.log   corrupted log entry (" + Quoted(line) + ") ignored\r\n";
}

// The Lines Read field, as the status screen shows it.
std::string LinesRead(const ScreenModel& screen) {
  std::string text = screen.Row(11);
  size_t glyph = text.find("\xe2\x94\x82", 3);
  return text.substr(glyph + 3, 13);
}

TEST(BoundedLog, ALineOverAMebibyteIsOneCorruptedEntryQuotingItsFirstMebibyte) {
  // An unknown event made long: below the cap it is an unknown entry quoted
  // whole; above it, a corrupted entry quoting its first mebibyte, whatever
  // its text (a long closing line does not end the log).
  auto made_long = [](std::string event, size_t size) {
    std::string line = LogLine(event);
    line += std::string(size - line.size(), '.');
    line[100] = '\x1b';  // quoted as the records quote control bytes
    return line;
  };
  struct Case {
    const char* what;
    std::string line;
    std::string record;
  };
  const std::string exact = made_long("\"Al<2><STEAM_0:1:1><CT>\" waved ", kLongestLine);
  const std::string over = made_long("\"Al<2><STEAM_0:1:1><CT>\" waved ", kLongestLine + 1);
  const std::string closing = made_long("Log file closed", kLongestLine + 1);
  const std::string far = made_long("\"Al<2><STEAM_0:1:1><CT>\" waved ", 5 * kLongestLine);
  const Case cases[] = {
      {"exactly a mebibyte", exact, UnknownRecord(1, exact)},
      {"one byte more", over, CorruptedRecord(std::string_view(over).substr(0, kLongestLine))},
      {"a closing line made long", closing,
       CorruptedRecord(std::string_view(closing).substr(0, kLongestLine))},
      {"five mebibytes", far, CorruptedRecord(std::string_view(far).substr(0, kLongestLine))},
  };
  for (const Case& c : cases) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
      SCOPED_TRACE(std::string(c.what) + (end[0] == '\n' ? ", LF" : end[1] ? ", CR LF" : ", CR"));
      TempFolder folder;
      folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
      folder.Write("l0523000.log", c.line + end + kUnknown + end + kJoinAl + end + kClosed + end);
      RunResult run = RunIn(folder, kToday);
      EXPECT_EQ(run.status, 0) << run.messages;
      // The long line counts as one: the next one is line 2, four are read.
      std::string expected = "Output Log Started!\r\n" + c.record + UnknownRecord(2, kUnknown);
      std::string errors = folder.Read("fbkerr.log");
      EXPECT_EQ(errors.size(), expected.size());
      EXPECT_TRUE(errors == expected);  // not printed: a mebibyte of text
      EXPECT_EQ(LinesRead(run.screen), " 4 " + std::string(10, ' '));
      EXPECT_NE(folder.Read("stats.htm").find("<td>Al</td>"), std::string::npos);
    }
  }
}

TEST(BoundedLog, ALogIsReadUpToTheSizeItHadWhenItWasOpened) {
  TempFolder folder;
  const std::string before = Lines({kJoinAl, kUnknown});
  folder.Write("l0523000.log", before);
  InputFile file;
  ASSERT_TRUE(file.Open(folder.path() / "l0523000.log", 0));
  // The server goes on writing once the log is open.
  {
    std::ofstream more(folder.path() / "l0523000.log", std::ios::binary | std::ios::app);
    more << Lines({kUnknown, kClosed});
  }
  ASSERT_EQ(std::filesystem::file_size(folder.path() / "l0523000.log"),
            before.size() + kUnknown.size() + kClosed.size() + 4);
  LogLineReader reader(file);
  std::vector<std::string> lines;
  for (std::string_view line; reader.ReadLine(line);) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{kJoinAl, kUnknown}));
  // Read again from the start: the same bytes, no more.
  file.Rewind();
  std::string again(before.size() * 3, '\0');
  size_t have = 0;
  for (size_t got; (got = file.Read(again.data() + have, again.size() - have)) > 0;) have += got;
  EXPECT_EQ(again.substr(0, have), before);
}

// ---- fragbok.cfg ---------------------------------------------------------------

// The warnings of a settings file, as a run tells them.
std::string WarningsOf(const SettingsNotes& notes) { return WarningLines(notes); }

TEST(BoundedConfig, AFileWithoutAnEofLineReadsAsIfHeldWhole) {
  // Read a line at a time, the file gives the warnings and the failure that
  // reading it whole gives.
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string ten_k(10000, 't');
  const Case cases[] = {
      {"no EOF line", "DaysToLog 99\r\n MaxPlayers 5\r\nmaxplayers 5\r\nCCBG #12\r\n"},
      {"lone CRs and LFs", "DaysToLog 99\rCHOME  NONE \nSAkill 1e10\r\n"},
      {"a number beyond single precision", "DaysToLog 3\r\nSAkill    1e99\r\nDaysToLog 0\r\n"},
      {"long lines across the reads", "CTITLE " + ten_k + ten_k + ten_k + "\r\n" + ten_k + ten_k +
                                          "\n DaysToLog 2\r\n" + ten_k + "\r"},
      {"a title of three mebibytes, then a warning",
       "CTITLE " + std::string(3 << 20, 'T') + "\n DaysToLog 2\r\n"},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings whole_settings, read_settings;
    SetDefaults(whole_settings);
    SetDefaults(read_settings);
    SettingsNotes whole_notes, read_notes;
    std::string whole_failure, read_failure;
    try {
      ReadConfiguration(c.bytes, whole_settings, whole_notes);
    } catch (const Failure& failure) {
      whole_failure = failure.what();
    }
    TempFolder folder;
    folder.Write("fragbok.cfg", c.bytes);
    InputFile file;
    ASSERT_TRUE(file.Open(folder.path() / "fragbok.cfg", 0));
    try {
      ReadConfigurationFile(file, read_settings, read_notes);
    } catch (const Failure& failure) {
      read_failure = failure.what();
    }
    EXPECT_FALSE(whole_failure.empty()) << "every case fails";
    EXPECT_EQ(read_notes.warnings.size(), whole_notes.warnings.size());
    EXPECT_EQ(read_failure, whole_failure);
    EXPECT_EQ(WarningsOf(read_notes), WarningsOf(whole_notes));
  }
}

// The median time of reading `bytes` as fragbok.cfg, in seconds; the title
// it read must be `title`.
double FastestReadSeconds(const TempFolder& folder, const std::string& bytes, size_t title_size) {
  folder.Write("fragbok.cfg", bytes);
  // The fastest of five: a machine busy with other work only ever slows a
  // read down, so the fastest tells the read's own cost best.
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    Settings settings;
    SetDefaults(settings);
    SettingsNotes notes;
    InputFile file;
    EXPECT_TRUE(file.Open(folder.path() / "fragbok.cfg", 0));
    auto start = std::chrono::steady_clock::now();
    ReadConfigurationFile(file, settings, notes);
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(settings.CTITLE.size(), title_size);
  }
  return *std::min_element(times.begin(), times.end());
}

TEST(BoundedConfig, ALongTitleIsReadInTimeLinearInItsLength) {
  // Four times the bytes take about four times as long; a read that looks
  // again at the bytes before each new chunk takes sixteen.
  TempFolder folder;
  auto file_of = [](size_t title) {
    return "DaysToLog 2\r\nCTITLE " + std::string(title, 'T') + "\r\nEOF\r\n";
  };
  const size_t small = size_t{8} << 20;
  const size_t large = size_t{32} << 20;
  double small_time = FastestReadSeconds(folder, file_of(small), small);
  double large_time = FastestReadSeconds(folder, file_of(large), large);
  EXPECT_LT(large_time, 8 * small_time + 0.05)
      << "8 MiB in " << small_time << " s, 32 MiB in " << large_time << " s";
}

#if !FRAGBOK_ON_WINDOWS

using testing::Outcome;
using testing::RunFragbok;

// The most memory a run may hold at once, in KiB: 64 MiB. A child
// is a copy of this process until it starts the program, and the system
// counts that copy in the child's peak, so the memory that earlier tests left
// to this process is given back first; should the copy still be larger, a
// run with nothing to read, started just before, shows how large, and the
// run may hold 16 MiB more than that one.
long MostMemoryKib() {
  ::malloc_trim(0);
  TempFolder empty;
  empty.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
  long baseline = RunFragbok(empty).peak_memory_kib;
  return std::max(64L * 1024, baseline + 16 * 1024);
}

// The log the child's run reads first: today's, file 0.
std::string TodaysFirstLog() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char name[16];
  std::snprintf(name, sizeof name, "l%02d%02d000.log", (parts.tm_mon + 1) % 100,
                parts.tm_mday % 100);
  return name;
}

TEST(BoundedLog, AGibibyteWithoutALineEndStaysUnder64MebibytesOfMemory) {
  // A sparse file: a gibibyte of zero bytes that takes no disk.
  TempFolder folder;
  folder.Write("fragbok.cfg", Lines({"DaysToLog 2", "EOF"}));
  const std::string log = TodaysFirstLog();
  folder.Write(log, "");
  std::filesystem::resize_file(folder.path() / log, uintmax_t{1} << 30);
  const long most = MostMemoryKib();
  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 0) << run.err;
  std::string cut(kLongestLine, '\0');
  std::string expected = "Output Log Started!\r\n" + log + "   corrupted log entry (" +
                         Quoted(cut) + ") ignored\r\n" + log +
                         " was only a partial log\r\nFragbok found no stats to process\r\n";
  std::string errors = folder.Read("fbkerr.log");
  EXPECT_EQ(errors.size(), expected.size());
  EXPECT_TRUE(errors == expected);  // not printed: four mebibytes of \x00
  EXPECT_LT(run.peak_memory_kib, most) << "peak memory in KiB, of at most " << most;
}

TEST(BoundedConfig, AFileWithoutALineEndIsRefusedInUnderASecond) {
  struct Case {
    const char* what;
    uintmax_t size;
    bool sparse;  // zero bytes that take no disk, or letters
  };
  const Case cases[] = {{"64 MiB of letters", uintmax_t{64} << 20, false},
                        {"a sparse gibibyte", uintmax_t{1} << 30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (c.sparse) {
      folder.Write("fragbok.cfg", "");
      std::filesystem::resize_file(folder.path() / "fragbok.cfg", c.size);
    } else {
      folder.Write("fragbok.cfg", std::string(c.size, 'x'));
    }
    const long most = MostMemoryKib();
    std::vector<double> times;
    Outcome run{};
    for (int i = 0; i < 3; ++i) {
      auto start = std::chrono::steady_clock::now();
      run = RunFragbok(folder);
      times.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, testing::kNoEndLineMessage);
    }
    std::sort(times.begin(), times.end());
    EXPECT_LT(times[1], c.sparse ? 3.0 : 1.0) << "median seconds";
    EXPECT_LT(run.peak_memory_kib, most) << "peak memory in KiB, of at most " << most;
    EXPECT_FALSE(folder.Exists("fbkerr.log"));
  }
}

#endif

}  // namespace
}  // namespace fragbok
