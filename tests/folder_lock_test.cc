// One run per folder: the lock on fbkerr.log, as each platform takes it. On
// Windows a lock keeps others from reading the bytes it covers, so the lock
// must leave fbkerr.log readable to an operator who follows it during a run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/failure.h"
#include "platform/files.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::LogLine;
using testing::TempFolder;

// Reads from the current position until Read returns 0 and appends only the bytes each call
// delivered, so a short last chunk adds no leftovers. If every read fills the chunk, the 21-byte
// record below takes three reads of 7 and a fourth that ends the loop.
std::string ReadAll(InputFile& file) {
  std::string bytes;
  char chunk[7];  // several reads
  for (size_t got; (got = file.Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
  return bytes;
}

TEST(FolderLock, ASecondOpenOfTheLockedErrorLogIsBusyAndItsBytesStayReadable) {
  TempFolder folder;
  const std::string records = "Output Log Started!\r\n";
  folder.Write("fbkerr.log", records);
  OutputFile first;
  // With false as the last argument a missing file is not created, so the record has to be written
  // first.
  ASSERT_TRUE(first.Open(folder.path() / "fbkerr.log", kAtErrorLog, false));
  ASSERT_EQ(first.TryLock(), LockResult::kLocked);
  InputFile reader;
  ASSERT_TRUE(reader.Open(folder.path() / "fbkerr.log", kAtStartUp));
  EXPECT_EQ(ReadAll(reader), records);
  OutputFile second;
  ASSERT_TRUE(second.Open(folder.path() / "fbkerr.log", kAtErrorLog, false));
  // Opening a locked file succeeds; only TryLock tells that it is taken. Both opens are in one
  // process, so the lock has to belong to the open file: one held per process would be granted
  // again here.
  EXPECT_EQ(second.TryLock(), LockResult::kBusy);
  EXPECT_EQ(first.identity(), second.identity()) << "one file, whichever open reaches it";
  EXPECT_EQ(folder.Read("fbkerr.log"), records);
  // Closing the file lets the lock go.
  first.Close();
  // The second file, open since before the release, can take the lock without being reopened.
  EXPECT_EQ(second.TryLock(), LockResult::kLocked);
}

TEST(FolderLock, ARunInALockedFolderTouchesNoFile) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
  folder.Write("l0523000.log", LogLine("\"Ann<1><STEAM_0:1:1><>\" joined team \"CT\"") + "\r\n");
  // Neither this text nor the one in fbkerr.log is something a run would write, so any write to
  // either file shows in the comparisons below.
  folder.Write("stats.htm", "last run's page");
  folder.Write("fbkerr.log", "last run's records");
  OutputFile other_run;
  ASSERT_TRUE(other_run.Open(folder.path() / "fbkerr.log", kAtErrorLog, false));
  ASSERT_EQ(other_run.TryLock(), LockResult::kLocked);

  testing::RunResult run = testing::RunIn(folder, {2004, 5, 23, 12, 0, 0}, "T");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.messages, "fragbok: fragbok.cfg: another run is using this folder\n");
  EXPECT_EQ(folder.Read("stats.htm"), "last run's page");
  EXPECT_EQ(folder.Read("fbkerr.log"), "last run's records");

  other_run.Close();
  // Same folder, clock and keys as before: only the lock has changed, so it alone accounts for the
  // earlier status 2.
  run = testing::RunIn(folder, {2004, 5, 23, 12, 0, 0}, "T");
  EXPECT_EQ(run.status, 0) << run.messages;
  EXPECT_NE(folder.Read("stats.htm").find("<td>Ann</td>"), std::string::npos);
}

TEST(FolderLock, TheLockIsGoneOnceTheReportIsWrittenBeforeTheClosingWait) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
  folder.Write("l0523000.log", LogLine("\"Ann<1><STEAM_0:1:1><>\" joined team \"CT\"") + "\r\n");
  testing::FixedClock clock({2004, 5, 23, 12, 0, 0});
  testing::ScriptedKeyboard keyboard("T");
  // Starts at a value the test does not expect, so a hook that never runs, or whose Open fails,
  // cannot pass. A failed ASSERT_TRUE inside the lambda leaves only the lambda.
  LockResult at_the_wait = LockResult::kUnsupported;
  // Plays a second run that arrives while the first waits for a key. Its file closes when the
  // lambda returns, which gives the lock back.
  keyboard.before_first_key = [&] {
    OutputFile next_run;
    ASSERT_TRUE(next_run.Open(folder.path() / "fbkerr.log", kAtErrorLog, false));
    at_the_wait = next_run.TryLock();
  };
  testing::RecordingView display;
  std::ostringstream messages;
  RunPlatform platform{folder.path(), clock, keyboard, display, messages};
  ScreenModel screen;
  EXPECT_EQ(RunProgram(platform, screen), 0) << messages.str();
  EXPECT_EQ(at_the_wait, LockResult::kLocked);
}

// Counts entries whatever their names, so a leftover temporary file is noticed without knowing
// what it is called.
size_t EntriesIn(const TempFolder& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    ++count;
  }
  return count;
}

TEST(FolderFiles, AFileToReplaceStaysAsItWasUntilItsNewContentsAreComplete) {
  struct Case {
    const char* what;
    bool found;   // a file stood there before
    bool closed;  // closed, or dropped
  };
  const Case cases[] = {
      {"closed over the last file", true, true},
      {"dropped: the last file stays", true, false},
      {"closed where there was none", false, true},
      {"dropped where there was none", false, false},
  };
  // More than one buffer: the new contents reach the system before the close.
  const std::string contents = std::string(200000, 'x') + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (c.found) folder.Write("stats.htm", "last run's page");
    const std::string before = folder.Read("stats.htm");
    {
      OutputFile page;
      // The result tells whether a file was already there, not whether opening worked: it is false
      // for a missing file, yet the writes that follow still count.
      EXPECT_EQ(page.OpenToReplace(folder.path() / "stats.htm", kAtReport), c.found);
      page.Write(contents);
      // Pushes the bytes out before the check, so contents going straight into stats.htm would be
      // seen there.
      page.Flush();
      EXPECT_EQ(folder.Read("stats.htm"), before);
      EXPECT_EQ(EntriesIn(folder), c.found ? 2u : 1u) << "the new file beside the last";
      if (c.closed) {
        page.Close();
      } else {
        page.Discard();
      }
      EXPECT_FALSE(page.is_open());
    }
    EXPECT_EQ(folder.Read("stats.htm"), c.closed ? contents : before);
    // Only a drop with no earlier file leaves the folder empty; the other three cases end with
    // stats.htm alone.
    EXPECT_EQ(EntriesIn(folder), c.closed || c.found ? 1u : 0u) << "nothing left beside it";
  }
}

// Neither Close nor Discard is called, so the destructor has to drop the new contents and remove
// their file.
TEST(FolderFiles, AFileToReplaceLeftUnclosedStaysAsItWas) {
  TempFolder folder;
  folder.Write("stats.htm", "last run's page");
  {
    OutputFile page;
    ASSERT_TRUE(page.OpenToReplace(folder.path() / "stats.htm", kAtReport));
    page.Write(std::string(100000, 'x'));
  }
  EXPECT_EQ(folder.Read("stats.htm"), "last run's page");
  EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST(FolderFiles, AnEmptyReplacementEmptiesTheFile) {
  TempFolder folder;
  folder.Write("stats.htm", "last run's page");
  OutputFile page;
  ASSERT_TRUE(page.OpenToReplace(folder.path() / "stats.htm", kAtReport));
  // Close replaces the file even when nothing was written.
  page.Close();
  EXPECT_EQ(folder.Read("stats.htm"), "");
  EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST(FolderFiles, DifferentFilesHaveDifferentIdentities) {
  TempFolder folder;
  // Equal contents, so the identity cannot be derived from the bytes.
  folder.Write("l0523000.log", "a");
  folder.Write("l0523001.log", "a");
  InputFile one;
  InputFile other;
  ASSERT_TRUE(one.Open(folder.path() / "l0523000.log", kAtLogOpen));
  ASSERT_TRUE(other.Open(folder.path() / "l0523001.log", kAtLogOpen));
  EXPECT_FALSE(one.identity() == other.identity());
}

TEST(FolderFiles, OutputIsCutOnlyWhenAskedAndAMissingFileIsOnlyCreatedWhenAsked) {
  TempFolder folder;
  folder.Write("stats.htm", "last run's page");
  OutputFile page;
  ASSERT_TRUE(page.Open(folder.path() / "stats.htm", kAtReport, false));
  EXPECT_EQ(folder.Read("stats.htm"), "last run's page");
  // Without the cut, the 3 new bytes written at the start would leave "newt run's page".
  page.Truncate();
  page.Write("new");
  page.Close();
  EXPECT_EQ(folder.Read("stats.htm"), "new");

  OutputFile absent;
  EXPECT_FALSE(absent.Open(folder.path() / "fbkerr.log", kAtErrorLog, false));
  EXPECT_FALSE(folder.Exists("fbkerr.log"));
}

}  // namespace
}  // namespace fragbok
