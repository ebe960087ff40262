#pragma once
// The report stage: ranking, stats.htm, awards and footer, and the screen
// lines that go with them.

#include <string>

#include "base/config.h"
#include "base/date.h"
#include "base/record_sink.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "report/stats_json.h"
#include "stats/player_table.h"

namespace fragbok {

/// The report's steps, told as they are done: the run shows each on the
/// status screen.
class ReportProgress {
 public:
  virtual ~ReportProgress() = default;
  /// The report stage begins.
  virtual void ShowFinishLines() = 0;
  /// The ranking table's rows are written.
  virtual void ReportRowsDone() = 0;
  /// The page tells that bots were left out of the awards.
  virtual void ShowBotsNote() = 0;
  /// Both files are closed; `page_written` is false when no player was found.
  virtual void ShowClosingLines(const Date& today, bool page_written) = 0;
};

struct ReportContext {
  PlayerTable& players;
  const Settings& settings;
  ReportProgress& screen;
  OutputFile& page_file;
  RecordSink& records;
  Clock& clock;
  Date today;                     // the day the run began, shown by the closing lines
  WorkerPool* workers = nullptr;  // spare cores for a long table; none: all on this thread
  // stats.json beside the page, when the operator asks for it, and what it
  // tells of the run.
  OutputFile* json_file = nullptr;
  RunFigures figures{};
  /// The file a stop's notice names, set to stats.json while it is written.
  std::string* stop_file = nullptr;
};

/// Writes the whole page (or the no-stats record), closes stats.htm and then
/// the error log, and shows the closing lines. With a json_file, stats.json is
/// written beside the page and replaced just after it; without a page it is
/// left as it was.
void WriteReport(ReportContext& report);

}  // namespace fragbok
