/*
 * Formats log lines and runs the two counters behind them: a millisecond clock for the time stamps
 * and the debt of detail lines. Open sets the pace from the plan; then each line goes through
 * Begin, which stamps it, and End or EndDetail. End moves the clock on and raises the debt, while
 * EndDetail lowers the debt and leaves the clock alone. The debt is not reset by Open, so it
 * carries over from one log to the next.
 */
#include "later_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sample_logs {

std::string_view LaterTeamText(Team team) {
  return team == Team::kSpectator ? std::string_view("Spectator") : TeamText(team);
}

std::string_view SwitchTeamText(Team team) {
  return team == Team::kNone ? std::string_view("Unassigned") : LaterTeamText(team);
}

LaterLines::LaterLines(const Options& options, Rng& rng)
    : rng_(rng),
      per_line_(options.detail_percent <= 0
                    ? 0.0
                    : options.detail_percent / (100.0 - options.detail_percent)) {}

// The first line is stamped with the very second the log's name tells.
bool LaterLines::Open(const std::filesystem::path& path, const LaterFilePlan& plan) {
  if (!out_.Open(path)) return false;
  out_.SetDate(plan.date);
  plan_ = plan;
  file_start_lines_ = out_.lines();
  clock_ms_ = plan.start_second * 1000LL;
  // The detailed logging's lines take no time of their own.
  const auto timed_lines =
      static_cast<long long>(static_cast<double>(plan.target) / (1 + per_line_));
  // A map takes about as long as its lines need, within the log's stretch.
  constexpr long long kMostGapMs = 4000;
  // For a target of 10000 lines at a ratio of 0.25, 8000 lines take time; over 3600 seconds that
  // makes a mean gap of 450 ms. The max keeps a tiny target from dividing by zero.
  mean_gap_ms_ = std::min(
      kMostGapMs, (plan.end_second - plan.start_second) * 1000LL / std::max(1LL, timed_lines));
  return true;
}

void LaterLines::Begin() {
  // The clock may run past the end of the plan; the stamps then stay on its last second.
  long long second = std::min<long long>(clock_ms_ / 1000, plan_.end_second - 1);
  out_.Begin(static_cast<int>(second));
}

void LaterLines::End() {
  out_.End();
  owed_ += per_line_;
  // The step is drawn from 0 to limit, so a limit of twice the mean gap averages out at the mean
  // gap. The + 1 below also keeps the modulus above zero when the gap is 0.
  const long long limit = burst_ ? std::min(mean_gap_ms_, 400LL) : 2 * mean_gap_ms_;
  clock_ms_ += static_cast<long long>(rng_.Next() % static_cast<std::uint64_t>(limit + 1));
}

// The detailed logging writes its lines in the same moment as the shot or
// the purchase.
void LaterLines::EndDetail() {
  out_.End();
  // The debt may fall below zero, as when a kill writes a damage line nobody asked for. Later
  // calls of End work that off before Owes or OwedShare ask for more.
  owed_ -= 1;
}

int LaterLines::OwedShare(int parts) const {
  if (owed_ < 1) return 0;
  // With 7 lines owed and 3 parts this gives 3. The caller has to pass at least 1 part.
  return static_cast<int>(std::ceil(owed_ / parts));
}

void LaterLines::Quoted(std::string_view text) {
  out_.Put('"');
  out_.Put(text);
  out_.Put('"');
}

void LaterLines::Identity(const Player& p) { Identity(p, LaterTeamText(p.team)); }

void LaterLines::Identity(const Player& p, std::string_view team) {
  out_.Put('"');
  out_.Put(p.name);
  out_.Put('<');
  out_.PutNumber(p.uid);
  out_.Put("><");
  out_.Put(p.id);
  out_.Put("><");
  out_.Put(team);
  out_.Put(">\"");
}

void LaterLines::Position(const Spot& spot) {
  out_.Put(" [");
  out_.PutNumber(spot.x);
  out_.Put(' ');
  out_.PutNumber(spot.y);
  out_.Put(' ');
  out_.PutNumber(spot.z);
  out_.Put(']');
}

void LaterLines::Plain(std::string_view text) {
  Begin();
  out_.Put(text);
  End();
}

void LaterLines::FileStarted(std::string_view file_name) {
  Begin();
  out_.Put("Log file started (file \"logs/");
  out_.Put(file_name);
  out_.Put("\") (game \"/srv/game\") (version \"7543\")");
  End();
}

void LaterLines::FileClosed() { Plain("Log file closed"); }

void LaterLines::World(std::string_view event) {
  Begin();
  out_.Put("World triggered ");
  Quoted(event);
  End();
}

void LaterLines::PlayerTriggered(const Player& p, std::string_view event) {
  Begin();
  Identity(p);
  out_.Put(" triggered ");
  Quoted(event);
  End();
}

void LaterLines::TeamTriggered(Team team, std::string_view event, int ct_score, int t_score) {
  Begin();
  out_.Put("Team ");
  Quoted(TeamText(team));
  out_.Put(" triggered ");
  Quoted(event);
  out_.Put(" (CT \"");
  out_.PutNumber(ct_score);
  out_.Put("\") (T \"");
  out_.PutNumber(t_score);
  out_.Put("\")");
  End();
}

void LaterLines::TeamScored(Team team, int score, int players) {
  Begin();
  out_.Put("Team ");
  Quoted(TeamText(team));
  out_.Put(" scored \"");
  out_.PutNumber(score);
  out_.Put("\" with \"");
  out_.PutNumber(players);
  out_.Put("\" players");
  End();
}

void LaterLines::Switched(Player& p, Team to) {
  Begin();
  out_.Put('"');
  out_.Put(p.name);
  out_.Put('<');
  out_.PutNumber(p.uid);
  out_.Put("><");
  out_.Put(p.id);
  out_.Put(">\" switched from team <");
  out_.Put(SwitchTeamText(p.team));
  out_.Put("> to <");
  out_.Put(SwitchTeamText(to));
  out_.Put('>');
  End();
  // Set last, because the line above still needs the old team.
  p.team = to;
}

}  // namespace sample_logs
