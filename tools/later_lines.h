#pragma once
// The lines a later server logs, into one log at a time: identities with
// their [U:1:n] identifiers, team switches with two identity fields,
// positions, and the count of the detailed logging's lines (damage, money
// and purchases) against the share of them that the options ask for.

#include <filesystem>
#include <string_view>

#include "log_files.h"
#include "options.h"
#include "players.h"
#include "rng.h"

namespace sample_logs {

/// Where a player stands on the map.
struct Spot {
  int x = 0;
  int y = 0;
  int z = 0;
};

/// The team as a later server writes it in an identity; "" for no team.
std::string_view LaterTeamText(Team team);
/// The team as a later server writes it in a team switch.
std::string_view SwitchTeamText(Team team);

/// One log's stretch of its day.
struct LaterFilePlan {
  Date date;
  int start_second;  // of the day, the first time stamp (and the log's name)
  int end_second;    // no time stamp reaches it
  long long target;  // about this many lines, of every kind
};

class LaterLines {
 public:
  LaterLines(const Options& options, Rng& rng);

  /// Starts writing the log at `path` with the time stamps of `plan`.
  bool Open(const std::filesystem::path& path, const LaterFilePlan& plan);
  /// False if the log could not be written in full.
  bool Close() { return out_.Close(); }

  /// The lines of the day are counted from here.
  void StartDay() { day_start_lines_ = out_.lines(); }
  long long day_lines() const { return out_.lines() - day_start_lines_; }
  long long FileLines() const { return out_.lines() - file_start_lines_; }
  /// Every line written, over every log.
  long long lines() const { return out_.lines(); }

  /// The lines of a map change come in one quick burst.
  void SetBurst(bool burst) { burst_ = burst; }

  /// A line is Begin(), then any Put()s, then End() or, for a line of the
  /// detailed logging, EndDetail().
  void Begin();
  void End();
  void EndDetail();
  /// Whether the share still asks for `count` lines of the detailed logging.
  bool Owes(double count) const { return owed_ >= count; }
  /// A `parts`th of the lines of the detailed logging owed, rounded up.
  int OwedShare(int parts) const;
  /// Whether so many are owed that fire and grenades do the hurting, in many
  /// small hits.
  bool ManyOwed() const { return owed_ >= 8 + 8 * per_line_; }
  /// Whether the share asks for any lines of the detailed logging at all.
  bool Detailed() const { return per_line_ > 0; }

  void Put(std::string_view text) { out_.Put(text); }
  void Put(char c) { out_.Put(c); }
  void PutNumber(long long number) { out_.PutNumber(number); }
  void Quoted(std::string_view text);
  /// The quoted identity "name<uid><id><team>", with the player's team or `team`.
  void Identity(const Player& p);
  void Identity(const Player& p, std::string_view team);
  /// " [x y z]".
  void Position(const Spot& spot);

  void Plain(std::string_view text);
  void FileStarted(std::string_view file_name);
  void FileClosed();
  void World(std::string_view event);
  void PlayerTriggered(const Player& p, std::string_view event);
  void TeamTriggered(Team team, std::string_view event, int ct_score, int t_score);
  void TeamScored(Team team, int score, int players);
  /// `"name<uid><id>" switched from team <FROM> to <TO>`; the player's team becomes `to`.
  void Switched(Player& p, Team to);

 private:
  Rng& rng_;
  LogWriter out_;
  LaterFilePlan plan_{};
  double per_line_;  // lines of the detailed logging owed for each other line
  double owed_ = 0;
  bool burst_ = false;
  long long clock_ms_ = 0;
  long long mean_gap_ms_ = 0;
  long long file_start_lines_ = 0;
  long long day_start_lines_ = 0;
};

}  // namespace sample_logs
