/*
 * Writes the classic server's logs, one map to a file and one or more files to a day. Run goes
 * through the days, WriteDay splits a day's lines over its files and gives each a number and a
 * stretch of the day, and WriteFile opens the log, starts the map, plays rounds and closes it. The
 * roster carries over from file to file, and a crash empties it. All parts are given the same Rng,
 * so an added, dropped or moved draw changes what follows.
 */
#include "server.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace sample_logs {
namespace {

constexpr int kSecondsPerDay = 86400;
constexpr int kMaxFileNumber = 300;

constexpr std::string_view kBombMaps[] = {
    "de_dust2", "de_dust",  "de_aztec",   "de_inferno", "de_nuke",
    "de_train", "de_cbble", "de_prodigy", "de_dust2",   "de_inferno",
};

constexpr std::string_view kHostageMaps[] = {
    "cs_italy", "cs_office", "cs_assault", "cs_militia", "cs_estate",
};

struct Cvar {
  std::string_view name;
  std::string_view value;
};

constexpr Cvar kCvars[] = {
    {"mp_friendlyfire", "1"}, {"mp_timelimit", "30"},      {"mp_roundtime", "3"},
    {"mp_c4timer", "35"},     {"mp_freezetime", "6"},      {"mp_buytime", "1.5"},
    {"mp_startmoney", "800"}, {"mp_autoteambalance", "1"}, {"sv_gravity", "800"},
    {"sv_maxspeed", "320"},   {"mp_tkpunish", "0"},        {"sv_cheats", "0"},
};

constexpr std::string_view kServerSay[] = {
    "Welcome to the server!",     "Visit our forum",
    "No camping please",          "Next map vote in 5 minutes",
    "Teamkillers will be banned",
};

void PlainLine(ServerLines& lines, std::string_view text) {
  lines.Begin();
  lines.Put(text);
  lines.End();
}

void CvarLine(ServerLines& lines, const Cvar& cvar) {
  lines.Begin();
  lines.Put("Server cvar ");
  lines.Quoted(cvar.name);
  lines.Put(" = ");
  lines.Quoted(cvar.value);
  lines.End();
}

// A console asking for the status, or, rarely, a wrong rcon password, which
// is logged in a form the stats reader does not know.
void RconLines(ServerLines& lines, Rng& rng) {
  if (rng.PerMille(15)) {
    lines.Begin();
    lines.Put("Rcon: \"rcon ");
    lines.PutNumber(rng.Range(100000, 999999999));
    lines.Put(" ");
    lines.Put(rng.PerMille(500) ? "pass status" : "pass users");
    lines.Put("\" from \"");
    lines.Put(rng.PerMille(800) ? "10.0.0.5:1234" : "127.0.0.1:27015");
    lines.Put("\"");
    lines.End();
  }
  if (rng.PerMille(2)) {
    lines.Begin();
    lines.Put("Bad Rcon: \"rcon ");
    lines.PutNumber(rng.Range(100000, 999999999));
    lines.Put(" guess status\" from \"");
    lines.Put(rng.PerMille(500) ? "66.12.3.4:2045" : "81.7.44.2:1337");
    lines.Put("\"");
    lines.End();
  }
}

}  // namespace

// Members are built in the order the class declares them, whatever this list says. roster_ is
// handed to the three after it and lines_ to the last two, so the declarations have to keep this
// order.
Server::Server(const Options& options, Rng& rng, NameMaker& names)
    : options_(options),
      rng_(rng),
      roster_(options, rng, names),
      lines_(options, rng, roster_),
      visitors_(options, rng, names, roster_, lines_),
      rounds_(rng, roster_, lines_) {}

bool Server::Run(const std::vector<Date>& days) {
  for (std::size_t d = 0; d < days.size(); ++d) {
    if (!WriteDay(days[d], static_cast<int>(d))) return false;
  }
  return true;
}

// The day's lines are shared out over its files by random weights.
bool Server::WriteDay(const Date& date, int day_index) {
  const int files = FilesOfDay();
  // Within 10 % of the option: 3000 gives 2700 to 3300. For 1 line a day the division can give 0,
  // which max lifts to 1.
  const long long day_target = std::max(1LL, options_.lines_per_day * rng_.Range(900, 1100) / 1000);
  const std::vector<long long> targets = FileTargets(files, day_target);
  visitors_.NewDay(day_index, day_target);
  lines_.StartDay();

  // Numbers run from 0 to 300: 3 files leave 298 to skip, 301 files leave none.
  int slack = kMaxFileNumber + 1 - files;  // file numbers that may be skipped
  int number = -1;
  for (int f = 0; f < files; ++f) {
    number += 1 + SkippedNumbers(f, slack);
    FilePlan plan;
    plan.date = date;
    plan.number = number;
    plan.target = targets[static_cast<std::size_t>(f)];
    // Neighbouring files share a boundary: with 3 files, file 1 runs from second 28800 to 57600,
    // where file 2 starts.
    plan.start_second = static_cast<int>(static_cast<long long>(f) * kSecondsPerDay / files);
    plan.end_second = static_cast<int>(static_cast<long long>(f + 1) * kSecondsPerDay / files);
    plan.last_of_day = f + 1 == files;
    if (!WriteFile(plan)) return false;
  }
  return true;
}

std::vector<long long> Server::FileTargets(int files, long long day_target) {
  std::vector<long long> weights(static_cast<std::size_t>(files));
  long long weight_sum = 0;
  for (long long& w : weights) weight_sum += (w = rng_.Range(70, 130));
  // Each weight is replaced by its share: 3000 lines with weights 100, 70 and 130 become 1000, 700
  // and 1300. Rounding down can lose a few lines, and the minimum of 1 can add some.
  for (long long& w : weights) w = std::max(1LL, day_target * w / weight_sum);
  return weights;
}

// A file number is skipped now and then, as a server restart does; the
// numbers of the day's files still end at 300 at the most.
int Server::SkippedNumbers(int file, int& slack) {
  constexpr int kSkips[] = {0, 0, 0, 0, 1, 1, 2, 3};
  // Half of the table is 0, so later files skip numbers about every other time; the first file
  // skips at most one.
  int skip = file == 0 ? (rng_.PerMille(150) ? 1 : 0) : rng_.Pick(kSkips);
  skip = std::min(skip, slack);
  slack -= skip;
  return skip;
}

int Server::FilesOfDay() {
  int files = options_.files_per_day;
  // A setting of 1 stays exact; from 2 on the count varies by one, and 302 is cut to 301.
  if (files >= 2) files += rng_.Range(-1, 1);
  return std::clamp(files, 1, kMaxFileNumber + 1);
}

bool Server::WriteFile(const FilePlan& plan) {
  const std::string file_name = LogFileName(plan.date, plan.number);
  std::filesystem::path path = std::filesystem::path(options_.dir) / file_name;
  if (!lines_.Open(path, plan)) {
    std::fprintf(stderr, "sample_logs: cannot create %s\n", path.string().c_str());
    return false;
  }
  // A crashed server leaves its log without the closing line.
  const bool crash = rng_.PerMille(70);
  // A crash comes at 20 to 95 % of the file's share: for 1000 lines, at 200 to 950.
  const long long stop_at =
      crash ? std::max(1LL, plan.target * rng_.Range(20, 95) / 100) : plan.target;

  lines_.SetBurst(true);
  lines_.FileStarted(file_name);
  StartMap();
  lines_.SetBurst(false);
  PlayFile(stop_at);
  if (crash) {
    // No scores or closing line follow, and the next file starts from an empty server with user
    // numbers from 1.
    roster_.EveryoneLeaves();
  } else {
    // Comes before EndMap, whose player counts then include whatever this does to the roster.
    if (plan.last_of_day) BetweenRounds(true);
    EndMap();
    lines_.FileClosed();
  }
  ++files_;
  bool ok = lines_.Close();
  if (!ok) std::fprintf(stderr, "sample_logs: cannot write %s\n", path.string().c_str());
  return ok;
}

// Rounds until the file holds about its share of the day's known lines.
void Server::PlayFile(long long stop_at) {
  while (lines_.FileLines() < stop_at) {
    rounds_.Play();
    // Looked at again so that the last round is not followed by a pass between rounds. A round is
    // never cut short, so the file can run past stop_at.
    if (lines_.FileLines() >= stop_at) break;
    BetweenRounds(false);
  }
}

void Server::StartMap() {
  const bool bomb_map = rng_.PerMille(750);
  const std::string_view map = bomb_map ? rng_.Pick(kBombMaps) : rng_.Pick(kHostageMaps);
  rounds_.NewMap(bomb_map);
  MapLines(map);
  visitors_.EnterMap();
}

// Loading the map, the settings the server runs it with, and its start.
void Server::MapLines(std::string_view map) {
  lines_.Begin();
  lines_.Put("Loading map ");
  lines_.Quoted(map);
  lines_.End();
  PlainLine(lines_, "Server cvars start");
  for (const Cvar& cvar : kCvars) {
    if (rng_.PerMille(700)) CvarLine(lines_, cvar);
  }
  PlainLine(lines_, "Server cvars end");
  lines_.Begin();
  lines_.Put("Started map ");
  lines_.Quoted(map);
  lines_.Put(" (CRC \"");
  // Gives -2000000000 to 1999999999, so the number may be negative but fits a signed 32-bit
  // integer.
  lines_.PutNumber(static_cast<long long>(rng_.Next() % 4000000000ULL) - 2000000000LL);
  lines_.Put("\")");
  lines_.End();
}

void Server::EndMap() {
  // The counts are taken before BotsLeave, since CountTeam passes over bots that are off the
  // server.
  TeamScored("CT", rounds_.ct_score(), roster_.CountTeam(Team::kCt));
  TeamScored("TERRORIST", rounds_.t_score(), roster_.CountTeam(Team::kTerrorist));
  roster_.BotsLeave();
}

void Server::TeamScored(std::string_view team, int score, int players) {
  lines_.Begin();
  lines_.Put("Team \"");
  lines_.Put(team);
  lines_.Put("\" scored \"");
  lines_.PutNumber(score);
  lines_.Put("\" with \"");
  lines_.PutNumber(players);
  lines_.Put("\" players");
  lines_.End();
}

void Server::BetweenRounds(bool end_of_day) {
  visitors_.BetweenRounds(end_of_day);
  AdminLines();
}

// The server's own lines between rounds: rcon, its messages, a setting changed.
void Server::AdminLines() {
  RconLines(lines_, rng_);
  if (rng_.PerMille(20)) {
    lines_.Begin();
    lines_.Put("Server say ");
    lines_.Quoted(rng_.Pick(kServerSay));
    lines_.End();
  }
  if (rng_.PerMille(5)) CvarLine(lines_, rng_.Pick(kCvars));
}

}  // namespace sample_logs
