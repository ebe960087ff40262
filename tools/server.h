#pragma once
// A day of play on the sample server: the day's log files, a map per file,
// its rounds, and what happens between them.

#include <vector>

#include "log_files.h"
#include "names.h"
#include "options.h"
#include "players.h"
#include "rng.h"
#include "round.h"
#include "server_lines.h"
#include "visitors.h"

namespace sample_logs {

class Server {
 public:
  Server(const Options& options, Rng& rng, NameMaker& names);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Writes every file of every day; false (said on stderr) if a file could
  /// not be written.
  bool Run(const std::vector<Date>& days);

  int files() const { return files_; }
  long long lines() const { return lines_.lines(); }

 private:
  bool WriteDay(const Date& date, int day_index);
  int FilesOfDay();
  std::vector<long long> FileTargets(int files, long long day_target);
  int SkippedNumbers(int file, int& slack);
  bool WriteFile(const FilePlan& plan);
  void PlayFile(long long stop_at);
  void StartMap();
  void MapLines(std::string_view map);
  void EndMap();
  void TeamScored(std::string_view team, int score, int players);
  void BetweenRounds(bool end_of_day);
  void AdminLines();

  const Options& options_;
  Rng& rng_;
  Roster roster_;
  ServerLines lines_;
  Visitors visitors_;
  Rounds rounds_;
  int files_ = 0;
};

}  // namespace sample_logs
