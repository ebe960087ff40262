/*
 * Turns the command line into a checked Options and settles the date of the last day. ParseArgs
 * offers each argument to SetFlag first and then to SetValued, which looks the name up in kValued
 * and calls that entry's reader. A reader checks one value by itself; rules that tie options
 * together wait until all arguments are read, so the order on the command line does not matter to
 * them. SettleDate comes after a successful parse and replaces the zeros that stand for a date not
 * given.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "log_files.h"

namespace sample_logs {

const char kUsage[] =
    "usage: sample_logs --dir DIR [options]\n"
    "  --dir DIR              folder to write the logs into (created if needed)\n"
    "  --days N               days of logs ending today, 1..28 (default 7)\n"
    "  --today MM-DD          last day written (default: today's local date)\n"
    "  --year YYYY            year of the last day (default: current year)\n"
    "  --seed S               generator seed (default 1)\n"
    "  --config               also write fragbok.cfg into DIR\n"
    "  --lines-per-day L      about L log lines a day (default 3000)\n"
    "  --players P            size of the pool of human names (default 40)\n"
    "  --files-per-day F      about F log files a day, 1..301 (default 3)\n"
    "  --renames-per-day R    name changes a day (default 2)\n"
    "  --bots B               bots on the server, 0..200 (default 6)\n"
    "  --weight-spread X      with --config: multiply SAkill and SAdeath by X\n"
    "                         (default 0: keep the usual weights)\n"
    "  --slots S              player slots on the server, 4..64 (default 24)\n"
    "  --turnover T           players come and go T times as often, 1..50\n"
    "                         (default 1); more distinct names for the lines\n"
    "  --unknown U            besides those lines, about U % of all lines are\n"
    "                         ones FragBok does not know (damage lines and the\n"
    "                         game's own events), 0..95 (default 0)\n"
    "  --unknown-as-chat      write those lines as chat lines of the same length\n"
    "  --later                write a later server's folder: logs named\n"
    "                         LAAA_BBB_CCC_DDD_PORT_YYYYMMDDhhmm_NNN.log, one a map,\n"
    "                         [U:1:n] identifiers, team switches, positions,\n"
    "                         damage, money and purchase lines; --lines-per-day\n"
    "                         then counts every line\n"
    "  --detail-share D       with --later: about D % of all lines are damage,\n"
    "                         money and purchase lines, 0..90 (default 75)\n"
    "  --help                 show this text\n";

namespace {

// Takes the text only as a whole: "7x", " 7" and "+7" fail, as does a number too big for T, and
// `out` then keeps its old value. from_chars reads a minus sign only for signed types, so "-1" is
// no valid seed.
template <typename T>
bool ParseInteger(std::string_view text, T lo, T hi, T& out) {
  T value{};
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  if (value < lo || value > hi) return false;
  out = value;
  return true;
}

bool ParseSpread(std::string_view text, double& out) {
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  // Written as a negated range so that "nan", which from_chars accepts, is refused too: comparing
  // with NaN gives false.
  if (!(value >= 0.0 && value <= 1e6)) return false;
  out = value;
  return true;
}

// Both numbers need two digits: "02-29" gives month 2 and day 29, while "2-29" is refused. A day
// up to 31 passes for every month here, because --year may still follow; SettleDate checks it
// against the month.
bool ParseToday(std::string_view text, Options& options) {
  if (text.size() != 5 || text[2] != '-') return false;
  return ParseInteger(text.substr(0, 2), 1, 12, options.today_month) &&
         ParseInteger(text.substr(3, 2), 1, 31, options.today_day);
}

bool SetDir(std::string_view value, Options& options) {
  options.dir = value;
  // An empty value, as in "--dir=", counts as a bad one.
  return !value.empty();
}

bool SetSpread(std::string_view value, Options& options) {
  return ParseSpread(value, options.weight_spread);
}

// The integer option at `kMember`, from `kLo` to `kHi`.
template <auto kMember, auto kLo, auto kHi>
bool SetInteger(std::string_view value, Options& options) {
  auto& out = options.*kMember;
  using T = std::remove_reference_t<decltype(out)>;
  // Naming T lets the member alone fix the type; otherwise `out` and both bounds would have to
  // deduce the same one.
  return ParseInteger<T>(value, kLo, kHi, out);
}

// An option that takes a value, and how that value is read into the options.
struct ValuedOption {
  std::string_view name;
  bool (*set)(std::string_view value, Options& options);
};

// The bounds in a row are inclusive and, where kUsage states them, have to change along with that
// text.
constexpr ValuedOption kValued[] = {
    {"--dir", SetDir},
    {"--days", SetInteger<&Options::days, 1, 28>},
    {"--today", ParseToday},
    {"--year", SetInteger<&Options::year, 1000, 9999>},
    {"--seed", SetInteger<&Options::seed, std::uint64_t{0}, UINT64_MAX>},
    {"--lines-per-day", SetInteger<&Options::lines_per_day, 1LL, 1000000000LL>},
    {"--players", SetInteger<&Options::players, 0, 10000000>},
    {"--files-per-day", SetInteger<&Options::files_per_day, 1, 301>},
    {"--renames-per-day", SetInteger<&Options::renames_per_day, 0, 10000000>},
    {"--bots", SetInteger<&Options::bots, 0, 200>},
    {"--weight-spread", SetSpread},
    {"--slots", SetInteger<&Options::slots, 4, 64>},
    {"--turnover", SetInteger<&Options::turnover, 1, 50>},
    {"--unknown", SetInteger<&Options::unknown_percent, 0, 95>},
    {"--detail-share", SetInteger<&Options::detail_percent, 0, 90>},
};

// The pointer is into kValued, so it stays good for the whole run; nullptr means no such name. The
// match is exact: a shortened name is not found.
const ValuedOption* FindValued(std::string_view name) {
  auto found = std::find_if(std::begin(kValued), std::end(kValued),
                            [name](const ValuedOption& option) { return option.name == name; });
  return found == std::end(kValued) ? nullptr : found;
}

// The options without a value; false if `arg` is none of them.
bool SetFlag(std::string_view arg, Options& options) {
  if (arg == "--config") {
    options.config = true;
  } else if (arg == "--unknown-as-chat") {
    options.unknown_as_chat = true;
  } else if (arg == "--later") {
    options.later = true;
  } else {
    return false;
  }
  return true;
}

// Reads the valued option at argv[i], its value given after '=' or as the
// next argument (then `i` steps over it).
bool SetValued(int argc, char** argv, int& i, Options& options) {
  std::string_view arg = argv[i];
  // Without '=' find gives npos and substr keeps the whole argument; "--days=5" is looked up as
  // "--days".
  const ValuedOption* option = FindValued(arg.substr(0, arg.find('=')));
  if (option == nullptr) {
    std::fprintf(stderr, "sample_logs: unknown option %.*s\n", static_cast<int>(arg.size()),
                 arg.data());
    return false;
  }
  std::string_view value;
  // Only the first '=' splits, so "--dir=a=b" gives the value "a=b".
  if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
    value = arg.substr(eq + 1);
    arg = arg.substr(0, eq);
  } else if (i + 1 < argc) {
    // The next argument is taken whatever it looks like: "--dir --config" names a folder
    // "--config". Stepping `i` here keeps ParseArgs from reading the value as an option.
    value = argv[++i];
  } else {
    std::fprintf(stderr, "sample_logs: %s needs a value\n", argv[i]);
    return false;
  }
  if (option->set(value, options)) return true;
  // `arg` may be a view cut off before '=', with no terminating zero there, so its length is
  // passed along.
  std::fprintf(stderr, "sample_logs: bad value for %.*s: %.*s\n", static_cast<int>(arg.size()),
               arg.data(), static_cast<int>(value.size()), value.data());
  return false;
}

// A later server writes lines of its own that FragBok does not know; the
// classic server's made-up ones are not mixed into them.
bool CheckLater(Options& options) {
  if (!options.later) {
    // -1 is outside what --detail-share accepts, so even "--detail-share 0" counts as given and
    // needs --later.
    if (options.detail_percent < 0) return true;
    std::fprintf(stderr, "sample_logs: --detail-share needs --later\n");
    return false;
  }
  // "--unknown 0" passes with --later, being the same as not giving it.
  if (options.unknown_percent > 0 || options.unknown_as_chat) {
    std::fprintf(stderr,
                 "sample_logs: --unknown and --unknown-as-chat are for the classic logs;"
                 " --later has --detail-share\n");
    return false;
  }
  if (options.detail_percent < 0) options.detail_percent = kDefaultDetailPercent;
  return true;
}

}  // namespace

ParseResult ParseArgs(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Help wins over whatever follows it, but a bad argument before it has already ended the loop.
    if (arg == "--help" || arg == "-h") return ParseResult::kHelp;
    if (SetFlag(arg, options)) continue;
    if (!SetValued(argc, argv, i, options)) return ParseResult::kBad;
  }
  if (options.dir.empty()) {
    std::fprintf(stderr, "sample_logs: --dir is required\n");
    return ParseResult::kBad;
  }
  // Lines that FragBok does not know name players: a server without any has none to name.
  if (options.unknown_percent > 0 && options.players == 0 && options.bots == 0) {
    std::fprintf(stderr, "sample_logs: --unknown needs players or bots to name\n");
    return ParseResult::kBad;
  }
  return CheckLater(options) ? ParseResult::kRun : ParseResult::kBad;
}

bool SettleDate(Options& options) {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return false;
  // ParseToday sets month and day together and refuses month 0, so a zero month means that neither
  // was given.
  if (options.today_month == 0) {
    options.today_month = local->tm_mon + 1;
    options.today_day = local->tm_mday;
  }
  if (options.year == 0) options.year = local->tm_year + 1900;
  // DaysInMonth is not told the year, so February gets its 29th day on the next line; that is why
  // the year is settled first. 02-29 passes with --year 2024 and fails with --year 2023.
  int last_day = DaysInMonth(options.today_month);
  if (options.today_month == 2 && IsLeapYear(options.year)) last_day = 29;
  if (options.today_day > last_day) {
    std::fprintf(stderr, "sample_logs: %02d-%02d is not a day of %d\n", options.today_month,
                 options.today_day, options.year);
    return false;
  }
  return true;
}

}  // namespace sample_logs
