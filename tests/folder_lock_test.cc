// One run per folder: the lock on fbkerr.log, as each platform takes it. On
// Windows a lock keeps others from reading the bytes it covers, so the lock
// must leave fbkerr.log readable to an operator who follows it during a run.

#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "platform/files.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::LogLine;
using testing::TempFolder;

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
  ASSERT_TRUE(first.Open(folder.path() / "fbkerr.log", kAtErrorLog, false));
  ASSERT_EQ(first.TryLock(), LockResult::kLocked);
  InputFile reader;
  ASSERT_TRUE(reader.Open(folder.path() / "fbkerr.log", kAtStartUp));
  EXPECT_EQ(ReadAll(reader), records);
  OutputFile second;
  ASSERT_TRUE(second.Open(folder.path() / "fbkerr.log", kAtErrorLog, false));
  EXPECT_EQ(second.TryLock(), LockResult::kBusy);
  EXPECT_EQ(first.identity(), second.identity()) << "one file, whichever open reaches it";
  EXPECT_EQ(folder.Read("fbkerr.log"), records);
  // Closing the file lets the lock go.
  first.Close();
  EXPECT_EQ(second.TryLock(), LockResult::kLocked);
}

TEST(FolderLock, ARunInALockedFolderTouchesNoFile) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "DaysToLog 1\r\nEOF\r\n");
  folder.Write("l0523000.log", LogLine("\"Ann<1><STEAM_0:1:1><>\" joined team \"CT\"") + "\r\n");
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
  LockResult at_the_wait = LockResult::kUnsupported;
  keyboard.before_first_key = [&] {
    OutputFile next_run;
    ASSERT_TRUE(next_run.Open(folder.path() / "fbkerr.log", kAtErrorLog, false));
    at_the_wait = next_run.TryLock();
  };
  testing::RecordingDisplay display;
  std::ostringstream messages;
  RunPlatform platform{folder.path(), clock, keyboard, display, messages};
  StatusScreen screen;
  EXPECT_EQ(RunProgram(platform, screen), 0) << messages.str();
  EXPECT_EQ(at_the_wait, LockResult::kLocked);
}

TEST(FolderFiles, DifferentFilesHaveDifferentIdentities) {
  TempFolder folder;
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
