#include "report/report.h"

#include <exception>
#include <string>

#include "report/awards.h"
#include "report/page_writer.h"
#include "report/ranking.h"

namespace fragbok {
namespace {

// While stats.json is in hand, a stop's notice names it rather than the page.
class WritingJson {
 public:
  explicit WritingJson(std::string* stop_file) : stop_file_(stop_file) {
    if (stop_file_ == nullptr) return;
    before_ = *stop_file_;
    *stop_file_ = kStatsJsonName;
  }
  WritingJson(const WritingJson&) = delete;
  WritingJson& operator=(const WritingJson&) = delete;
  // A failure leaves the name for the stop's notice.
  ~WritingJson() {
    if (stop_file_ != nullptr && std::uncaught_exceptions() == failures_) *stop_file_ = before_;
  }

 private:
  std::string* stop_file_;
  std::string before_;
  int failures_ = std::uncaught_exceptions();
};

}  // namespace

void WriteReport(ReportContext& r) {
  r.screen.ShowFinishLines();
  PlayerTable& players = r.players;
  bool json_written = false;
  if (players.PlayerCount() == 0) {
    r.records.NoStatsRecord();
  } else {
    Page page(r.page_file);
    WritePageHead(page, r.settings);
    // The ranking and the awards look at no name: stats.json takes the
    // names before the page's braces replace their markup.
    ComputeSkills(players, r.settings, r.workers);
    auto [rows, ranked_count] = RankPlayers(players, r.settings.DisplayTop);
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
                         {{now.year, now.month, now.day}, time}, [&] { r.screen.ShowBotsNote(); });
    page.Flush();
    if (r.json_file != nullptr) {
      // Both new files go to the disk together: one wait covers most of both.
      r.page_file.StartWriteBack();
      WritingJson writing(r.stop_file);
      WriteStatsJson(*r.json_file, json, r.settings, r.figures, now, ranked_count);
      r.json_file->Flush();
      r.json_file->StartWriteBack();
      json_written = true;
    }
  }
  // A full disk is met here at the latest, before the error log is closed;
  // only now does the new page take the last one's place. With stats.json
  // both are first complete on the disk, so that a failure of either leaves
  // both as they were, and stats.json takes the last one's place just after.
  if (json_written) {
    r.page_file.Sync();
    WritingJson writing(r.stop_file);
    r.json_file->Sync();
  }
  r.page_file.Close();
  if (json_written) {
    WritingJson writing(r.stop_file);
    r.json_file->Close();
  } else if (r.json_file != nullptr) {
    r.json_file->Discard();
  }
  r.records.Close();
  r.screen.ShowClosingLines(r.today, players.PlayerCount() > 0);
}

}  // namespace fragbok
