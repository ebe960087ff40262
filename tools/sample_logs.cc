// sample_logs: writes made-up game server logs for the last few days, named
// and laid out as the server writes them, so FragBok can be run, tested and
// timed without a live server. The same seed always gives the same bytes.
//
// Build: g++ -std=c++20 -O2 -o sample_logs tools/*.cc, leaving out
// tools/hostile_names.cc (a program of its own); or the sample_logs target.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "config_file.h"
#include "later_server.h"
#include "log_files.h"
#include "names.h"
#include "options.h"
#include "rng.h"
#include "server.h"

namespace {

constexpr int kExitBadArgs = 2;
constexpr int kExitIoError = 1;

// Reads the options and settles the date; the exit status if there is
// nothing to write.
std::optional<int> ReadOptions(int argc, char** argv, sample_logs::Options& options) {
  switch (sample_logs::ParseArgs(argc, argv, options)) {
    case sample_logs::ParseResult::kHelp:
      std::fputs(sample_logs::kUsage, stdout);
      return 0;
    case sample_logs::ParseResult::kBad:
      std::fputs(sample_logs::kUsage, stderr);
      return kExitBadArgs;
    case sample_logs::ParseResult::kRun:
      break;
  }
  if (!sample_logs::SettleDate(options)) {
    std::fputs(sample_logs::kUsage, stderr);
    return kExitBadArgs;
  }
  return std::nullopt;
}

bool CreateFolder(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!error) return true;
  std::fprintf(stderr, "sample_logs: cannot create %s: %s\n", dir.c_str(), error.message().c_str());
  return false;
}

// Writes the days of `server`, then the closing summary; the exit status.
template <typename ServerKind>
int WriteDays(ServerKind& server, const sample_logs::Options& options) {
  const sample_logs::Date today{options.today_month, options.today_day, options.year};
  if (!server.Run(sample_logs::DaysEndingAt(today, options.days))) return kExitIoError;
  if (options.config && !sample_logs::WriteConfig(options)) return kExitIoError;
  std::printf("wrote %d files, %lld lines in %s\n", server.files(), server.lines(),
              options.dir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  sample_logs::Options options;
  if (std::optional<int> status = ReadOptions(argc, argv, options)) return *status;
  if (!CreateFolder(options.dir)) return kExitIoError;

  sample_logs::Rng rng(options.seed);
  sample_logs::NameMaker names(rng);
  if (options.later) {
    sample_logs::LaterServer server(options, rng, names);
    return WriteDays(server, options);
  }
  sample_logs::Server server(options, rng, names);
  return WriteDays(server, options);
}
