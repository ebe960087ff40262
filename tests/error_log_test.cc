// fbkerr.log: the seven records with their layouts, byte for byte and with
// CR LF ends; log lines quoted whole, however long, with the bytes that a
// terminal would act on written as \xHH; records reaching the file in large
// writes, and a full disk met where the buffer is handed over.

#include "run/error_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "platform/files.h"
#include "quoting_rule.h"
#include "test_support.h"

namespace fragbok {
namespace {

using namespace std::string_literals;
using testing::LogLine;
using testing::QuotedByteByByte;
using testing::TempFolder;

std::string Golden(const std::string& name) {
  std::ifstream in(std::string(FRAGBOK_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "missing golden file " << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ErrorLog, EveryRecordInItsLayout) {
  TempFolder folder;
  ErrorLog log;
  log.Open(folder.path() / "fbkerr.log");
  log.StartRecord();
  log.PartialLogRecord("l0311002.log");
  log.CorruptedEntryRecord("l0311002.log",
                           "L 03/11/2002 - 20:15:00: \"Al<3><STEAM_1><CT>\" killed \"Bo");
  log.UnknownEntryRecord("l0311002.log", 57,
                         "L 03/11/2002 - 20:16:00: \"Cy<4><STEAM_2><TERRORIST>\" waved");
  log.CapacityRecord();
  log.CrashRecord(
      "L 03/11/2002 - 20:17:00: Weird\x01"
      "bytes\xe9 \"q\"",
      75);
  log.NoStatsRecord();
  log.Close();
  EXPECT_EQ(folder.Read("fbkerr.log"), Golden("error_log_records.log"));
}

TEST(ErrorLog, QuotedLinesAreWrittenWholeAndAsRead) {
  const std::string long_line = "L 03/11/2002 - 20:16:00: " + std::string(275, 'x');
  ASSERT_EQ(long_line.size(), 300u);
  struct Case {
    const char* what;
    void (*write)(ErrorLog&, const std::string&);
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {"a 300-character unknown entry stays on one line",
       [](ErrorLog& log, const std::string& line) {
         log.UnknownEntryRecord("l0311002.log", 1, line);
       },
       long_line, "l0311002.log - Unknown Entry At Line  1\r\n***" + long_line + "***\r\n"},
      {"a 300-character crash line stays on one line",
       [](ErrorLog& log, const std::string& line) { log.CrashRecord(line, 57); }, long_line,
       "PROGRAM CRASH :" + long_line + "   ERR CODE 57 \r\n"},
      {"a crash before any line was read quotes nothing",
       [](ErrorLog& log, const std::string& line) { log.CrashRecord(line, 5); }, "",
       "PROGRAM CRASH :   ERR CODE 5 \r\n"},
      {"NUL and Ctrl-Z are quoted, a lone high byte is kept",
       [](ErrorLog& log, const std::string& line) {
         log.UnknownEntryRecord("l1231300.log", 1234567, line);
       },
       "L \0\x1a\xff end"s,
       "l1231300.log - Unknown Entry At Line  1234567\r\n***L \\x00\\x1A\xff end***\r\n"s},
      {"an empty corrupted line",
       [](ErrorLog& log, const std::string& line) {
         log.CorruptedEntryRecord("l0101000.log", line);
       },
       "", "l0101000.log   corrupted log entry () ignored\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    ErrorLog log;
    log.Open(folder.path() / "fbkerr.log");
    c.write(log, c.line);
    log.Close();
    EXPECT_EQ(folder.Read("fbkerr.log"), c.expected);
  }
}

TEST(ErrorLog, OpeningCutsTheLastRunsFile) {
  TempFolder folder;
  folder.Write("fbkerr.log", "a record of the last run that is much longer\r\n");
  ErrorLog log;
  log.Open(folder.path() / "fbkerr.log");
  log.StartRecord();
  log.Close();
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n");
}

// What a terminal would act on, in player names and chat: each such byte is
// written as \xHH, everything else as it was read.
TEST(ErrorLog, ControlBytesInQuotedLinesAreWrittenAsHex) {
  struct Case {
    const char* what;
    std::string name;
    std::string quoted;
  };
  const Case cases[] = {
      {"an OSC 0 window title", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"an OSC 52 clipboard write", "\x1b]52;c;cm0gLXJmIH4=\x1b\\",
       "\\x1B]52;c;cm0gLXJmIH4=\\x1B\\"},
      {"a screen clear", "\x1b[2J\x1b[H", "\\x1B[2J\\x1B[H"},
      {"BEL, backspace, DEL",
       "a\x07"
       "b\x08"
       "c\x7f",
       "a\\x07b\\x08c\\x7F"},
      {"NUL and the unit separator", "n\0u\x1f"s, "n\\x00u\\x1F"},
      {"TAB stays", "tab\there", "tab\there"},
      {"UTF-8 letters stay", "J\xc3\xbcrgen \xe4\xb8\xad \xf0\x9f\x98\x80",
       "J\xc3\xbcrgen \xe4\xb8\xad \xf0\x9f\x98\x80"},
      {"C1 controls in UTF-8",
       "\xc2\x9b"
       "2J\xc2\x9d"
       "0;x\xc2\x80\xc2\x9f",
       "\\xC2\\x9B2J\\xC2\\x9D0;x\\xC2\\x80\\xC2\\x9F"},
      {"C2 A0, a no-break space, stays",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
      {"C2 before C2 9B", "\xc2\xc2\x9b", "\xc2\\xC2\\x9B"},
      {"a lone C1 byte stays",
       "\x9b"
       "6n",
       "\x9b"
       "6n"},
      {"backslashes and hex-like text stay", "C:\\x1B\\", "C:\\x1B\\"},
      {"the edges of the printable range", " ~\x20\x7e", " ~ ~"},
  };
  // The name stands at every position of an eight-byte word, so that each
  // byte is met both in a word and in the last bytes of the line.
  for (const Case& c : cases) {
    for (int shift = 0; shift < 9; ++shift) {
      SCOPED_TRACE(std::string(c.what) + ", shift " + std::to_string(shift));
      std::string pad(static_cast<size_t>(shift), '.');
      std::string line = "L 03/11/2002 - 20:16:00: \"" + pad + c.name + "<4><STEAM_2><CT>\" waved";
      std::string quoted =
          "L 03/11/2002 - 20:16:00: \"" + pad + c.quoted + "<4><STEAM_2><CT>\" waved";
      for (const std::string& whole : {line, pad + c.name}) {
        std::string expected = whole == line ? quoted : pad + c.quoted;
        TempFolder folder;
        ErrorLog log;
        log.Open(folder.path() / "fbkerr.log");
        log.UnknownEntryRecord("l0311002.log", 7, whole);
        log.CorruptedEntryRecord("l0311002.log", whole);
        log.CrashRecord(whole, 57);
        log.Close();
        EXPECT_EQ(folder.Read("fbkerr.log"),
                  "l0311002.log - Unknown Entry At Line  7\r\n***" + expected +
                      "***\r\nl0311002.log   corrupted log entry (" + expected +
                      ") ignored\r\nPROGRAM CRASH :" + expected + "   ERR CODE 57 \r\n");
      }
    }
  }
}

TEST(ErrorLog, QuotingMatchesTheByteByByteRule) {
  // Lines of plain text with the bytes of interest sown in at random.
  const unsigned char kSown[] = {0,    7,    9,    10,   13,   27,   31,   32,   126,  127,
                                 0x80, 0x9B, 0x9F, 0xA0, 0xC2, 0xC2, 0xC3, 0xFF, '\\', 'x'};
  std::mt19937 random(20020311);
  for (int round = 0; round < 20000; ++round) {
    std::string line(random() % 40, 'a');
    for (char& c : line) {
      if (random() % 4 == 0) c = static_cast<char>(kSown[random() % sizeof kSown]);
    }
    std::string quoted = "<";
    AppendQuotedLine(quoted, line);
    ASSERT_EQ(quoted, "<" + QuotedByteByByte(line)) << ::testing::PrintToString(line);
  }
}

// Every kind of record, many of them, with lines of every length and odd bytes.
void WriteManyRecords(ErrorLog& log, bool flush_each) {
  std::mt19937 random(7);
  log.StartRecord();
  for (int i = 0; i < 5000; ++i) {
    std::string line(random() % (i == 4000 ? 100000 : 300), 'q');
    for (char& c : line) {
      if (random() % 16 == 0) c = static_cast<char>(random());
    }
    switch (random() % 6) {
      case 0:
        log.UnknownEntryRecord("l0311002.log", i, line);
        break;
      case 1:
        log.CorruptedEntryRecord("l0311002.log", line);
        break;
      case 2:
        log.PartialLogRecord("l0311002.log");
        break;
      case 3:
        log.CrashRecord(line, 57);
        break;
      case 4:
        log.UnknownEntryRecord("l0311003.log", i * 1000, line);
        break;
      default:
        log.NoStatsRecord();
        break;
    }
    if (flush_each) log.Flush();
  }
  log.CapacityRecord();
}

TEST(ErrorLog, BufferedRecordsAreTheBytesOfRecordByRecordWrites) {
  TempFolder folder;
  ErrorLog each;
  each.Open(folder.path() / "each.log");
  WriteManyRecords(each, true);
  each.Close();
  ErrorLog buffered;
  buffered.Open(folder.path() / "buffered.log");
  WriteManyRecords(buffered, false);
  buffered.Close();
  std::string expected = folder.Read("each.log");
  ASSERT_GT(expected.size(), size_t{512} << 10);
  EXPECT_TRUE(folder.Read("buffered.log") == expected) << "the two files differ";
}

TEST(ErrorLog, RecordsReachTheFileInLargeWritesOfWholeRecords) {
  TempFolder folder;
  ErrorLog log;
  log.Open(folder.path() / "fbkerr.log");
  log.StartRecord();
  EXPECT_EQ(folder.Read("fbkerr.log"), "") << "nothing is written before a flush";
  std::string all = "Output Log Started!\r\n";
  size_t writes = 0, last_size = 0;
  for (int i = 1; i <= 3000; ++i) {
    std::string line = LogLine("\"Al<2><S><CT>\" attacked #" + std::to_string(i));
    log.UnknownEntryRecord("l0311002.log", i, line);
    all +=
        "l0311002.log - Unknown Entry At Line  " + std::to_string(i) + "\r\n***" + line + "***\r\n";
    std::string now = folder.Read("fbkerr.log");
    if (now.size() == last_size) continue;
    ++writes;
    // Every write ends at the end of a record.
    ASSERT_TRUE(all.starts_with(now));
    ASSERT_TRUE(now.ends_with("***\r\n"));
    ASSERT_GE(now.size() - last_size, size_t{60} << 10) << "a write of less than the buffer";
    last_size = now.size();
  }
  EXPECT_GE(writes, 2u);
  log.Flush();
  EXPECT_EQ(folder.Read("fbkerr.log"), all);
  log.Close();
}

// Texts made in the buffer reach the file in the very writes that the same
// texts handed over whole make: around the buffer's limit, and over it.
TEST(ErrorLog, TextsMadeInTheBufferAreWrittenAsWholeTexts) {
  struct Row {
    const char* what;
    std::vector<size_t> sizes;
  };
  const Row kRows[] = {
      {"small texts that fill the buffer", std::vector<size_t>(1000, 150)},
      {"a text that ends exactly at the limit", {65000, 536, 1}},
      {"a text one byte past the limit", {65000, 537, 1}},
      {"a text over the limit after others", {100, 200000, 300}},
      {"a text over the limit first", {70000, 10}},
      {"texts at the limit in turn", {65536, 65536, 1, 65535, 2}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    TempFolder folder;
    OutputFile whole, made;
    whole.Open(folder.path() / "whole.log", 1);
    made.Open(folder.path() / "made.log", 1);
    char next = 'a';
    for (size_t size : row.sizes) {
      std::string text(size, next);
      next = next == 'z' ? 'a' : static_cast<char>(next + 1);
      whole.Write(text);
      made.WriteAppended([&](std::string& out) { out += text; });
      // The same bytes have reached each file so far.
      ASSERT_EQ(folder.Read("made.log"), folder.Read("whole.log"));
    }
    whole.Close();
    made.Close();
    EXPECT_EQ(folder.Read("made.log"), folder.Read("whole.log"));
  }
}

// A full disk takes the records without a word until they are handed over:
// the failure is met at the flush, once, with the error log's code and site.
TEST(ErrorLog, AFullDiskIsMetAtTheFlush) {
  FRAGBOK_SKIP_ON_WINDOWS("no device that is always full, as /dev/full is");
  // A device is written only through a link of the running user's.
  TempFolder folder;
  std::filesystem::create_symlink("/dev/full", folder.path() / "fbkerr.log");
  ErrorLog log;
  log.Open(folder.path() / "fbkerr.log");
  log.StartRecord();
  log.UnknownEntryRecord("l0311002.log", 1, "L x");
  try {
    log.Flush();
    ADD_FAILURE() << "the flush went through";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kDiskFull);
    EXPECT_EQ(failure.where(), kAtErrorLog);
  }
  // What failed is not written again by the next flush.
  EXPECT_NO_THROW(log.Flush());
  // When the buffer fills, the record that fills it meets the failure.
  size_t taken = 0;
  try {
    for (;; taken += 100) log.CorruptedEntryRecord("l0311002.log", std::string(59, 'k'));
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kDiskFull);
  }
  EXPECT_GE(taken, size_t{60} << 10);
  EXPECT_LE(taken, size_t{66} << 10);
  log.CrashRecord("L x", 61);
  EXPECT_THROW(log.Flush(), Failure) << "the crash record fails in turn";
}

}  // namespace
}  // namespace fragbok
