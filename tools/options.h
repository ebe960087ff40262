#pragma once
// The sample-log tool's command line: what to write, and where.

#include <cstdint>
#include <string>

namespace sample_logs {

constexpr int kDefaultSlots = 24;

struct Options {
  std::string dir;
  int days = 7;
  int today_month = 0;  // 0 = take the local date
  int today_day = 0;
  int year = 0;  // 0 = take the local year
  std::uint64_t seed = 1;
  bool config = false;
  long long lines_per_day = 3000;
  int players = 40;
  int files_per_day = 3;
  int renames_per_day = 2;
  int bots = 6;
  double weight_spread = 0.0;
  int slots = kDefaultSlots;
  int turnover = 1;
  int unknown_percent = 0;
  bool unknown_as_chat = false;
  bool later = false;       // a later server's folder: its log names and its lines
  int detail_percent = -1;  // -1 = not given: kDefaultDetailPercent with --later
};

/// The share of a later server's lines that its detailed logging writes
/// (damage, money and purchases) when --detail-share is not given.
constexpr int kDefaultDetailPercent = 75;

/// The --help text.
extern const char kUsage[];

enum class ParseResult { kRun, kHelp, kBad };

/// Reads the arguments into `options`; on kBad it has said why on stderr.
ParseResult ParseArgs(int argc, char** argv, Options& options);

/// Fills in today's date and the year from the local clock where not given,
/// and checks that the last day exists; false (said on stderr) if not.
bool SettleDate(Options& options);

}  // namespace sample_logs
