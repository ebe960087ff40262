#pragma once
// The lines the server logs, with their time stamps, into one log file at a
// time; and, when asked for, the lines FragBok does not know among them.

#include <filesystem>
#include <string>
#include <string_view>

#include "log_files.h"
#include "options.h"
#include "players.h"
#include "rng.h"
#include "unknown_lines.h"

namespace sample_logs {

/// One log file's share of a day.
struct FilePlan {
  Date date;
  int number;        // of the file name, 0..300
  long long target;  // about this many known lines
  int start_second;  // of the day, the first time stamp
  int end_second;    // no time stamp reaches it
  bool last_of_day;
};

class ServerLines {
 public:
  ServerLines(const Options& options, Rng& rng, const Roster& roster);

  /// Starts writing the file at `path` with the time stamps of `plan`.
  bool Open(const std::filesystem::path& path, const FilePlan& plan);
  /// False if the file could not be written in full.
  bool Close() { return out_.Close(); }

  /// The known lines of the day are counted from here.
  void StartDay() { day_lines_ = 0; }
  long long day_lines() const { return day_lines_; }
  /// The known lines of the file: the unknown ones come on top of its plan.
  long long FileLines() const;
  /// Every line written, over every file.
  long long lines() const { return out_.lines(); }

  /// The lines of a map change come in one quick burst.
  void SetBurst(bool burst) { burst_ = burst; }

  /// A line is Begin(), then any Put()s, then End().
  void Begin();
  void End();
  void Put(std::string_view text) { out_.Put(text); }
  void PutNumber(long long number) { out_.PutNumber(number); }
  void Quoted(std::string_view text);
  /// The quoted identity "name<uid><id><team>", with the player's team or `team`.
  void Identity(const Player& p);
  void Identity(const Player& p, std::string_view team);

  void FileStarted(std::string_view file_name);
  /// The closing line; nothing FragBok would read follows it.
  void FileClosed();
  void World(std::string_view event);
  void PlayerTriggered(const Player& p, std::string_view event);
  void TeamTriggered(Team team, std::string_view event, int ct_score, int t_score);

 private:
  void UnknownLinesAfter();
  const Player& AnyPlayer();

  Rng& rng_;
  const Roster& roster_;
  LogWriter out_;
  UnknownLines unknown_;
  std::string actor_text_;
  std::string target_text_;

  FilePlan plan_{};
  bool closing_ = false;
  bool burst_ = false;
  long long clock_ms_ = 0;
  long long mean_gap_ms_ = 0;
  long long file_start_lines_ = 0;
  long long file_unknown_lines_ = 0;
  long long day_lines_ = 0;
};

}  // namespace sample_logs
