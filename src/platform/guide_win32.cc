/*
 * Answers with fixed texts for a program unpacked from a ZIP, as views of literals that nobody
 * frees.
 */
#include "platform/guide.h"

namespace fragbok {

// Finishes a sentence begun by the caller, hence the small first letter and no full stop or line
// feed; UsageEnd brings its own line feeds.
std::string_view ExampleSettingsAdvice() {
  return "the example settings are the fragbok.cfg of fragbok's ZIP: unzip the ZIP into "
         "this folder";
}

std::string_view SystemHelpArgument() { return "/?"; }

std::string_view UsageEnd() {
  return "fragbok /? shows this text too. The example settings are the fragbok.cfg of\n"
         "fragbok's ZIP: unzip the ZIP into the log folder, for example\n"
         "C:\\hlds\\cstrike\\logs, and edit fragbok.cfg there with Notepad. The settings\n"
         "and the exit statuses are in README.txt, in the same ZIP.\n";
}

}  // namespace fragbok
