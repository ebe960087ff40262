// fragbok.cfg is read up to its EOF line and no further, whatever follows it
// and wherever the line falls among the reads.

#include "run/config_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "test_support.h"

namespace fragbok {
namespace {

using testing::TempFolder;

TEST(ConfigFile, ReadStopsAtTheEndOfTheEofLine) {
  const std::string far(70000, 'x');  // more than one read
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> read;  // nothing: no EOF line
  };
  const Case cases[] = {
      {"the marker alone", "EOF", "EOF"},
      {"CR LF after it", "DaysToLog 2\r\nEOF\r\nMaxPlayers 5\r\n", "DaysToLog 2\r\nEOF\r\n"},
      {"a lone CR ends the line before it", "DaysToLog 2\rEOF and more\rrest",
       "DaysToLog 2\rEOF and more\r"},
      {"LF", "EOF\nrest", "EOF\n"},
      {"EOF inside a line is no marker", "xEOF\n EOF\nEOFx\nrest", "xEOF\n EOF\nEOFx\n"},
      {"no marker: nothing", "DaysToLog 2\r\neof\r\n", std::nullopt},
      {"the marker after a long first line", far + "\nEOF\n" + far, far + "\nEOF\n"},
      {"an EOF line longer than 64 KiB is cut", "EOF" + far + "\nrest",
       "EOF" + far.substr(0, 65533)},
      {"an empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", c.bytes);
    InputFile file;
    ASSERT_TRUE(file.Open(folder.path() / "fragbok.cfg", 1));
    EXPECT_EQ(ReadUpToEndLine(file), c.read);
  }
}

TEST(ConfigFile, MarkerAcrossTwoReadsIsFound) {
  // Each place of the line start around the end of the first read.
  for (size_t before = 65530; before <= 65540; ++before) {
    SCOPED_TRACE(before);
    std::string head(before - 1, '#');
    head += '\n';
    TempFolder folder;
    folder.Write("fragbok.cfg", head + "EOF\r\n" + std::string(200000, '#'));
    InputFile file;
    ASSERT_TRUE(file.Open(folder.path() / "fragbok.cfg", 1));
    std::string read = ReadUpToEndLine(file).value_or("");
    EXPECT_EQ(read.size(), head.size() + 5);
    EXPECT_TRUE(read == head + "EOF\r\n");
  }
}

}  // namespace
}  // namespace fragbok
