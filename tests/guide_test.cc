// What the operator is told of the system the program runs on: the help
// argument and the end of the usage text.

#include "platform/guide.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace fragbok {
namespace {

TEST(Guide, TheSystemsOwnWords) {
  if (testing::kOnWindows) {
    EXPECT_EQ(SystemHelpArgument(), "/?");
    EXPECT_EQ(UsageEnd(),
              "fragbok /? shows this text too. The example settings are the fragbok.cfg of\n"
              "fragbok's ZIP: unzip the ZIP into the log folder, for example\n"
              "C:\\hlds\\cstrike\\logs, and edit fragbok.cfg there with Notepad. The settings\n"
              "and the exit statuses are in README.txt, in the same ZIP.\n");
  } else {
    EXPECT_EQ(SystemHelpArgument(), "");
    EXPECT_EQ(UsageEnd(),
              "The example settings are /usr/share/doc/fragbok/fragbok.cfg (under /usr/local\n"
              "after cmake --install): copy them into the log folder, for example\n"
              "/home/hlds/cstrike/logs, and edit them there. The settings and the exit\n"
              "statuses are in the manual, fragbok(1).\n");
  }
  EXPECT_EQ(ExampleSettingsAdvice(), testing::kNoSettingsAdvice);
}

}  // namespace
}  // namespace fragbok
