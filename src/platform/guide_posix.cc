/*
 * Answers with fixed texts for an installed system; each view points at a string literal, so it
 * stays valid for the whole run.
 */
#include "platform/guide.h"

namespace fragbok {

std::string_view ExampleSettingsAdvice() {
  return "copy the example settings into it from /usr/share/doc/fragbok/fragbok.cfg "
         "(/usr/local/share/doc/fragbok/fragbok.cfg after cmake --install)";
}

// An empty command-line argument would equal this, so test for empty before comparing.
std::string_view SystemHelpArgument() { return ""; }

std::string_view UsageEnd() {
  return "The example settings are /usr/share/doc/fragbok/fragbok.cfg (under /usr/local\n"
         "after cmake --install): copy them into the log folder, for example\n"
         "/home/hlds/cstrike/logs, and edit them there. The settings and the exit\n"
         "statuses are in the manual, fragbok(1).\n";
}

}  // namespace fragbok
