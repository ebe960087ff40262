#pragma once
// stats.json: the page's rankings as data, for an operator's own site, a
// chat bot or a spreadsheet. The same players in the same order as the
// page, the same awards, and what the run read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/date.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "report/awards.h"
#include "stats/player_table.h"

namespace fragbok {

/// What stats.json's "format" and "version" say; a reader checks them first.
inline constexpr std::string_view kStatsJsonFormat = "fragbok-stats";
inline constexpr int kStatsJsonVersion = 1;

/// What the run met on its way through the logs.
struct RunFigures {
  Date first_day;  // the walk's first day
  Date last_day;   // today
  int64_t logs = 0;
  int64_t lines = 0;
  /// Records about the logs in fbkerr.log: partial logs, corrupted and
  /// unknown entries.
  int64_t error_log_records = 0;
};

/// The parts of stats.json that hold players' names, made while the names
/// are still as the logs gave them (the page turns "<" and ">" into braces).
struct StatsJsonBody {
  /// The array's entries, one a line, in stretches made side by side and
  /// written in order.
  std::vector<std::string> players;
  std::string awards;
};

/// The entries of the players on the page (`rows`: their slots, in place
/// order) and of the awards that have a holder. A long list is made on the
/// workers, a stretch each; what one of them throws is thrown here.
StatsJsonBody MakeStatsJsonBody(const PlayerTable& players, const std::vector<int32_t>& rows,
                                const AwardHolders& holders, int32_t ranked_count,
                                WorkerPool* workers);

/// The file's name beside the page.
inline constexpr char kStatsJsonName[] = "stats.json";

/// The whole file, written to `file` (which is not closed).
void WriteStatsJson(OutputFile& file, const StatsJsonBody& body, const Settings& settings,
                    const RunFigures& figures, const LocalTime& now, int32_t ranked_count);

/// "2004-05-23".
std::string DateText(const Date& date);

}  // namespace fragbok
