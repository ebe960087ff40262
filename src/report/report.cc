#include "report/report.h"

#include "report/awards.h"
#include "report/page_writer.h"
#include "report/ranking.h"

namespace fragbok {

void WriteReport(ReportContext& r) {
  r.screen.ShowFinishLines();
  PlayerTable& players = r.players;
  if (players.PlayerCount() == 0) {
    r.records.NoStatsRecord();
  } else {
    Page page(r.page_file);
    WritePageHead(page, r.settings);
    // The ranking and the awards look at no name: stats.json takes the
    // names before the page's braces replace their markup.
    ComputeSkills(players, r.settings, r.workers);
    std::vector<int32_t> rows;
    int32_t ranked_count = RankPlayers(players, r.settings.DisplayTop,
                                       [&](int32_t slot, int32_t) { rows.push_back(slot); });
    AwardHolders holders = SelectAwards(players, r.settings);
    StatsJsonBody json;
    if (r.json_file != nullptr) {
      json = MakeStatsJsonBody(players, rows, holders, ranked_count, r.workers);
    }
    EscapePlayerNames(players, r.workers);
    WriteTableHead(page, r.settings);
    WriteRankRows(page, players, rows, r.workers);
    r.screen.ReportRowsDone();
    WriteTableEnd(page);
    LocalTime now = r.clock.Now();
    std::string time = now.TimeText();
    WriteAwardsAndFooter(page, players, r.settings, holders, ranked_count,
                         {now.day, now.month, now.year, time}, [&] { r.screen.ShowBotsNote(); });
    page.Flush();
    if (r.json_file != nullptr) {
      WriteStatsJson(*r.json_file, json, r.settings, r.figures, now, ranked_count);
      r.json_file->Flush();
    }
  }
  // A full disk is met here at the latest, before the error log is closed;
  // only now does the new page take the last one's place, and stats.json
  // the last one's just after it.
  r.page_file.Close();
  if (r.json_file != nullptr) {
    if (players.PlayerCount() == 0) {
      r.json_file->Discard();
    } else {
      r.json_file->Close();
    }
  }
  r.records.Close();
  r.screen.ShowClosingLines(r.today_month, r.today_day, players.PlayerCount() > 0);
}

}  // namespace fragbok
