// fbkerr.log: the seven records with their layouts, byte for byte and with
// CR LF ends; log lines quoted exactly as read, however long or odd.

#include "run/error_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "test_support.h"

namespace fragbok {
namespace {

using namespace std::string_literals;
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
      {"NUL and Ctrl-Z bytes are kept",
       [](ErrorLog& log, const std::string& line) {
         log.UnknownEntryRecord("l1231300.log", 1234567, line);
       },
       "L \0\x1a\xff end"s,
       "l1231300.log - Unknown Entry At Line  1234567\r\n***L \0\x1a\xff end***\r\n"s},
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

// A crash ends the run at once: every record written before it must already
// be in the file, not in a buffer.
TEST(ErrorLog, EachRecordReachesTheFileAtOnce) {
  TempFolder folder;
  ErrorLog log;
  log.Open(folder.path() / "fbkerr.log");
  log.StartRecord();
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n");
  log.PartialLogRecord("l0523000.log");
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\nl0523000.log was only a partial log\r\n");
  log.UnknownEntryRecord("l0523000.log", 3, "L x");
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\nl0523000.log was only a partial log\r\n"
            "l0523000.log - Unknown Entry At Line  3\r\n***L x***\r\n");
  log.Close();
}

}  // namespace
}  // namespace fragbok
