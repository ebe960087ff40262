#pragma once
// A later server's days: a log for each map it runs, named by the server's
// address, port and the minute the log starts; the first log of the window
// begins in the middle of a match.

#include <string>
#include <vector>

#include "later_lines.h"
#include "later_round.h"
#include "later_visitors.h"
#include "log_files.h"
#include "names.h"
#include "options.h"
#include "players.h"
#include "rng.h"

namespace sample_logs {

class LaterServer {
 public:
  LaterServer(const Options& options, Rng& rng, NameMaker& names);
  LaterServer(const LaterServer&) = delete;
  LaterServer& operator=(const LaterServer&) = delete;

  /// Writes every log of every day; false (said on stderr) if a log could
  /// not be written.
  bool Run(const std::vector<Date>& days);

  int files() const { return files_; }
  long long lines() const { return lines_.lines(); }

 private:
  bool WriteDay(const Date& date, int day_index);
  int LogsOfDay();
  std::vector<long long> LogTargets(int logs, long long day_target);
  bool WriteShortMap(const LaterFilePlan& plan);
  bool WriteLog(const LaterFilePlan& plan, bool last_of_day);
  bool OpenLog(const LaterFilePlan& plan, std::string& file_name);
  bool CloseLog(const std::string& file_name);
  void Play(long long stop_at);
  void MidMatch();
  void StartMap();
  std::string_view MapLines();
  void AdminLines();

  const Options& options_;
  Rng& rng_;
  Roster roster_;
  LaterLines lines_;
  LaterVisitors visitors_;
  LaterRounds rounds_;
  ServerAddress address_{};
  int files_ = 0;
  // The minute of the day and the number of the last log's name.
  Date last_date_{};
  int last_minute_ = -1;
  int last_number_ = 0;
};

}  // namespace sample_logs
