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
    EscapePlayerNames(players, r.workers);
    ComputeSkills(players, r.settings, r.workers);
    WriteTableHead(page, r.settings);
    std::vector<int32_t> rows;
    int32_t ranked_count = RankPlayers(players, r.settings.DisplayTop,
                                       [&](int32_t slot, int32_t) { rows.push_back(slot); });
    WriteRankRows(page, players, rows, r.workers);
    r.screen.ReportRowsDone();
    WriteTableEnd(page);
    AwardHolders holders = SelectAwards(players, r.settings);
    LocalTime now = r.clock.Now();
    std::string time = now.TimeText();
    WriteAwardsAndFooter(page, players, r.settings, holders, ranked_count,
                         {now.day, now.month, now.year, time}, [&] { r.screen.ShowBotsNote(); });
    page.Flush();
  }
  // A full disk is met here at the latest, before the error log is closed;
  // only now does the new page take the last one's place.
  r.page_file.Close();
  r.records.Close();
  r.screen.ShowClosingLines(r.today_month, r.today_day, players.PlayerCount() > 0);
}

}  // namespace fragbok
