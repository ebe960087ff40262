/*
 * Runs the whole program on a folder that holds a config but no logs, and checks its status, error
 * log and report.
 */
#include "test_support.h"

namespace fragbok::testing {
namespace {

TEST(WholeRun, NoLogsGivesStartAndNoStatsRecords) {
  TempFolder folder;
  folder.Write("fragbok.cfg", "EOF\r\n");
  RunResult run = RunIn(folder, {2004, 5, 14, 10, 0, 0});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\nFragbok found no stats to process\r\n");
  EXPECT_EQ(folder.Read("stats.htm"), "");
}

}  // namespace
}  // namespace fragbok::testing
