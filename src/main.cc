// fragbok: run it in the game server's log folder. It reads fragbok.cfg and
// the logs of the last days, and writes stats.htm and fbkerr.log (and, asked
// for, stats.json).

#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "platform/account.h"
#include "platform/clock.h"
#include "platform/guide.h"
#include "platform/terminal.h"
#include "run/run_program.h"
#include "run/screen_model.h"

namespace {

// The first line is the synopsis of the man page fragbok(1); keep the two alike.
constexpr std::string_view kUsage =
    "Usage: fragbok [-h | --help | -V | --version | --settings] [--json]\n"
    "Run it without arguments in the game server's log folder: it reads fragbok.cfg\n"
    "and the server logs of the last DaysToLog days, writes the ranking page stats.htm\n"
    "and the error log fbkerr.log, and waits for the T key (or the end of its input).\n"
    "\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "  --settings     show how fragbok.cfg here is read: every setting, its value and\n"
    "                 the line it came from, then any warnings; writes no file\n"
    "  --json         also write stats.json beside stats.htm: the same rankings and\n"
    "                 awards as data, for a site or a bot (jq '.players[0]' stats.json)\n"
    "\n";

// The usage text ends with what this system's operator needs to know: where
// the example settings are and where the manual is.
void ShowUsage(std::ostream& out) { out << kUsage << fragbok::UsageEnd(); }

bool AsksForHelp(std::string_view arg) {
  std::string_view system_help = fragbok::SystemHelpArgument();
  return arg == "--help" || arg == "-h" || (!system_help.empty() && arg == system_help);
}

}  // namespace

int main(int argc, char** argv) {
  fragbok::SetUpSignals();
  bool settings = false;
  fragbok::RunOptions options;
  // --json goes with a run or with --settings, before or after it.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (std::erase(args, std::string_view("--json")) > 0) {
    options.json = true;
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--settings")) {
      std::cerr << "fragbok: unknown argument: " << args[0] << "\n";
      ShowUsage(std::cerr);
      return fragbok::kExitStartUp;
    }
    settings = args.size() == 1;
  } else if (argc > 1) {
    std::string_view arg = argv[1];
    if (argc == 2 && AsksForHelp(arg)) {
      ShowUsage(std::cout);
      return 0;
    }
    if (argc == 2 && (arg == "--version" || arg == "-V")) {
      std::cout << fragbok::kProgramBanner << "\n";
      return 0;
    }
    if (argc != 2 || arg != "--settings") {
      std::cerr << "fragbok: unknown argument: " << arg << "\n";
      ShowUsage(std::cerr);
      return fragbok::kExitStartUp;
    }
    settings = true;
  }
  // Under root's cron, the folder's owner decides whose rights the run has,
  // before the first file is opened.
  if (std::string refused = fragbok::WorkAsFolderOwner("."); !refused.empty()) {
    std::cerr << "fragbok: .: " << refused << "\n";
    return fragbok::kExitStartUp;
  }
  if (settings) return fragbok::CheckSettings(".", std::cout, std::cerr, options);
  fragbok::SystemClock clock;
  auto display = fragbok::MakeConsoleView();
  auto keyboard = fragbok::MakeConsoleKeyboard(*display);
  fragbok::RunPlatform platform{".", clock, *keyboard, *display, std::cerr};
  fragbok::ScreenModel screen;
  return fragbok::RunProgram(platform, screen, options);
}
