/*
 * Writes the server's log lines into one file at a time and gives each its time stamp. A known
 * line runs from Begin() to End(), and End() also moves the clock on and may add unknown lines
 * behind it. Those go straight to the writer, so they count neither towards the day nor towards
 * the file's plan.
 */
#include "server_lines.h"

#include <algorithm>
#include <cstdint>

namespace sample_logs {
namespace {

void IdentityText(const Player& p, std::string& text) {
  text.assign("\"").append(p.name).append("<").append(std::to_string(p.uid)).append("><");
  text.append(p.id).append("><").append(TeamText(p.team)).append(">\"");
}

}  // namespace

ServerLines::ServerLines(const Options& options, Rng& rng, const Roster& roster)
    : rng_(rng),
      roster_(roster),
      unknown_(options.unknown_percent, options.unknown_as_chat, options.seed) {}

// Resets the per-file state, but not the day's count or the burst flag. The mean gap is the file's
// time span over its target: 3600 seconds and 1800 lines give 2000 ms. The target must not be
// zero, as it divides.
bool ServerLines::Open(const std::filesystem::path& path, const FilePlan& plan) {
  if (!out_.Open(path)) return false;
  out_.SetDate(plan.date);
  plan_ = plan;
  closing_ = false;
  file_start_lines_ = out_.lines();
  file_unknown_lines_ = 0;
  clock_ms_ = plan.start_second * 1000LL + rng_.Below(3000);
  mean_gap_ms_ = (plan.end_second - plan.start_second) * 1000LL / plan.target;
  return true;
}

long long ServerLines::FileLines() const {
  return out_.lines() - file_start_lines_ - file_unknown_lines_;
}

// Time stamps spread the file's lines over its share of the day, with
// random gaps.
void ServerLines::Begin() {
  // The random gaps can carry the clock past the file's share, so late lines are held at its last
  // second.
  long long second = std::min<long long>(clock_ms_ / 1000, plan_.end_second - 1);
  out_.Begin(static_cast<int>(second));
}

void ServerLines::End() {
  out_.End();
  ++day_lines_;
  // The draw is even from 0 to the limit, so a limit of twice the mean gap averages out at the
  // mean. A burst caps the limit at 400 ms.
  const long long limit = burst_ ? std::min(mean_gap_ms_, 400LL) : 2 * mean_gap_ms_;
  clock_ms_ += static_cast<long long>(rng_.Next() % static_cast<std::uint64_t>(limit + 1));
  if (unknown_.active() && !closing_) UnknownLinesAfter();
}

// Lines of the same moment that FragBok does not know, between two players
// on the server (or any two, when it is empty).
void ServerLines::UnknownLinesAfter() {
  for (int n = unknown_.CountAfterKnownLine(); n > 0; --n) {
    const Player& actor = AnyPlayer();
    const Player* target = &AnyPlayer();
    if (target == &actor && roster_.online().size() > 1) target = &AnyPlayer();
    IdentityText(actor, actor_text_);
    IdentityText(*target, target_text_);
    Begin();
    // This bypasses End(), which would move the clock, count the line as known and call this
    // method again.
    out_.Put(unknown_.Line(actor_text_, target_text_));
    out_.End();
    ++file_unknown_lines_;
  }
}

// Draws from the generator of the unknown lines, not from rng_, so that adding them leaves the
// known lines' random choices as they were.
const Player& ServerLines::AnyPlayer() {
  const std::vector<int>& online = roster_.online();
  const std::vector<Player>& players = roster_.players();
  if (!online.empty()) {
    return players[static_cast<std::size_t>(online[unknown_.PickPlayer(online.size())])];
  }
  return players[unknown_.PickPlayer(players.size())];
}

void ServerLines::Quoted(std::string_view text) {
  out_.Put('"');
  out_.Put(text);
  out_.Put('"');
}

void ServerLines::Identity(const Player& p) { Identity(p, TeamText(p.team)); }

void ServerLines::Identity(const Player& p, std::string_view team) {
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

void ServerLines::FileStarted(std::string_view file_name) {
  Begin();
  out_.Put("Log file started (file \"logs/");
  out_.Put(file_name);
  out_.Put("\") (game \"cstrike\") (version \"48/1.1.2.5/2.0.0.0\")");
  End();
}

void ServerLines::FileClosed() {
  // Must be set before End(), which could otherwise write unknown lines after this one.
  closing_ = true;
  Begin();
  out_.Put("Log file closed");
  End();
}

void ServerLines::World(std::string_view event) {
  Begin();
  out_.Put("World triggered ");
  Quoted(event);
  End();
}

void ServerLines::PlayerTriggered(const Player& p, std::string_view event) {
  Begin();
  Identity(p);
  out_.Put(" triggered ");
  Quoted(event);
  End();
}

void ServerLines::TeamTriggered(Team team, std::string_view event, int ct_score, int t_score) {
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

}  // namespace sample_logs
