#pragma once
// A run replayed the plain way: the logs of the walk read one line after
// another on the test's thread and fed to the line handling, then the report
// written, as the run does it. What the run builds with its readers ahead
// and its workers must come out the same as this.

#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/config.h"
#include "logs/calendar.h"
#include "logs/classifier.h"
#include "logs/later_logs.h"
#include "logs/line_reader.h"
#include "platform/files.h"
#include "report/report.h"
#include "run/error_log.h"
#include "run/report_progress.h"
#include "run/screen_model.h"
#include "stats/line_rules.h"
#include "stats/other_events.h"
#include "stats/player_table.h"
#include "test_support.h"

namespace fragbok::testing {

/// Every log of the walk in `logs`, from the calendar's first day on, fed
/// line by line into `players`; a log that ends without its closing line
/// gets its partial-log record in `errors`.
inline void ReplayWalk(const std::filesystem::path& logs, LogCalendar& calendar,
                       PlayerTable& players, ErrorLog& errors) {
  ObjectiveState objectives;
  const LaterLogs later(ListFolder(logs));
  calendar.Include(later);
  do {
    InputFile file;
    if (!file.Open(logs / calendar.FileName(), 0)) continue;
    LogLineReader reader(file);
    LineContext context{players, errors, objectives, calendar.FileName(), 0};
    std::string_view line;
    for (;;) {
      if (!reader.ReadLine(line)) {
        errors.PartialLogRecord(calendar.FileName());
        break;
      }
      ++context.line_number;
      if (!ProcessLine(line, FactsOf(line), context)) break;
    }
  } while (calendar.Advance());
}

/// The player table of the walk over `days_to_log` days up to `today`, its
/// records in `record_file`.
inline PlayerTable ReplayTable(const TempFolder& logs, LocalTime today, float days_to_log,
                               const std::filesystem::path& record_file) {
  PlayerTable players(1000);
  ErrorLog errors;
  errors.Open(record_file);
  LogCalendar calendar;
  calendar.Start({today.year, today.month, today.day}, days_to_log);
  ReplayWalk(logs.path(), calendar, players, errors);
  return players;
}

/// A whole run on the folder `logs` and its fragbok.cfg, its fbkerr.log and
/// stats.htm written into `out`.
inline void ReplayRun(const TempFolder& logs, const TempFolder& out, LocalTime today) {
  Settings settings{};
  SetDefaults(settings);
  ASSERT_TRUE(logs.Exists("fragbok.cfg"));
  ReadConfiguration(logs.Read("fragbok.cfg"), settings);
  ApplyLimits(settings);
  PlayerTable players(static_cast<int64_t>(std::nearbyint(settings.MaxPlayers)));
  ErrorLog errors;
  errors.Open(out.path() / "fbkerr.log");
  OutputFile page;
  page.Create(out.path() / "stats.htm", 0);
  errors.StartRecord();
  LogCalendar calendar;
  calendar.Start({today.year, today.month, today.day}, settings.DaysToLog);
  ReplayWalk(logs.path(), calendar, players, errors);
  ScreenModel screen;
  ReportProgressShown progress(screen);
  FixedClock clock(today);
  ReportContext report{players, settings, progress, page, errors, clock, calendar.today()};
  WriteReport(report);
}

}  // namespace fragbok::testing
