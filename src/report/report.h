#pragma once
// The report stage: ranking, stats.htm, awards and footer, and the screen
// lines that go with them.

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "base/config.h"
#include "base/record_sink.h"
#include "run/status_screen.h"
#include "stats/player_table.h"

namespace fragbok {

struct ReportContext {
  PlayerTable& players;
  const Settings& settings;
  StatusScreen& screen;
  OutputFile& page_file;
  RecordSink& records;
  Clock& clock;
  int today_month;
  int today_day;
  WorkerPool* workers = nullptr;  // spare cores for a long table; none: all on this thread
};

/// Writes the whole page (or the no-stats record), closes stats.htm and then
/// the error log, and shows the closing lines.
void WriteReport(ReportContext& report);

}  // namespace fragbok
