#include "later_server.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace sample_logs {
namespace {

constexpr int kSecondsPerDay = 86400;

constexpr std::string_view kBombMaps[] = {
    "de_dust2", "de_mirage",  "de_inferno", "de_nuke",   "de_overpass",
    "de_train", "de_vertigo", "de_ancient", "de_anubis", "de_dust2",
};

constexpr std::string_view kHostageMaps[] = {"cs_office", "cs_italy", "cs_agency"};

struct Cvar {
  std::string_view name;
  std::string_view value;
};

constexpr Cvar kCvars[] = {
    {"mp_maxrounds", "30"},      {"mp_roundtime", "1.92"}, {"mp_freezetime", "15"},
    {"mp_buytime", "20"},        {"mp_startmoney", "800"}, {"mp_friendlyfire", "1"},
    {"mp_c4timer", "40"},        {"sv_cheats", "0"},       {"mp_halftime", "1"},
    {"mp_autoteambalance", "1"},
};

// A later server's identifier of the account behind "STEAM_0:X:Y": [U:1:2Y+X].
std::string AccountId(const std::string& steam_id) {
  const std::size_t last = steam_id.rfind(':');
  const long long low = steam_id[last - 1] - '0';
  const long long high = std::stoll(steam_id.substr(last + 1));
  return "[U:1:" + std::to_string(2 * high + low) + "]";
}

bool SameDay(const Date& a, const Date& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

LaterServer::LaterServer(const Options& options, Rng& rng, NameMaker& names)
    : options_(options),
      rng_(rng),
      roster_(options, rng, names),
      lines_(options, rng),
      visitors_(options, rng, names, roster_, lines_),
      rounds_(rng, roster_, lines_) {
  for (std::size_t i = 0; i < roster_.players().size(); ++i) {
    Player& p = roster_.At(static_cast<int>(i));
    if (!p.bot) p.id = AccountId(p.id);
  }
  address_ = {{rng_.Range(12, 220), rng_.Range(0, 255), rng_.Range(0, 255), rng_.Range(1, 254)},
              rng_.PerMille(700) ? 27015 : rng_.Range(27016, 27099)};
}

bool LaterServer::Run(const std::vector<Date>& days) {
  for (std::size_t d = 0; d < days.size(); ++d) {
    if (!WriteDay(days[d], static_cast<int>(d))) return false;
  }
  return true;
}

// Each log has a stretch of the day; now and then a map is changed at
// once, and its short log starts in the same minute as the next one.
bool LaterServer::WriteDay(const Date& date, int day_index) {
  const int logs = LogsOfDay();
  const long long day_target = std::max(1LL, options_.lines_per_day * rng_.Range(900, 1100) / 1000);
  const std::vector<long long> targets = LogTargets(logs, day_target);
  visitors_.NewDay(day_index, day_target);
  lines_.StartDay();
  for (int f = 0; f < logs; ++f) {
    const int from = static_cast<int>(static_cast<long long>(f) * kSecondsPerDay / logs);
    LaterFilePlan plan;
    plan.date = date;
    plan.end_second = static_cast<int>(static_cast<long long>(f + 1) * kSecondsPerDay / logs);
    // A minute early in the stretch, the first line within its first seconds.
    const int minute = (from + 59) / 60 + rng_.Range(0, (plan.end_second - from) / 60 / 6);
    plan.start_second = minute * 60 + rng_.Range(0, 15);
    plan.target = targets[static_cast<std::size_t>(f)];
    if (files_ > 0 && rng_.PerMille(60)) {
      LaterFilePlan short_map = plan;
      short_map.end_second = plan.start_second + 12;
      short_map.target = 8;
      if (!WriteShortMap(short_map)) return false;
      plan.start_second += rng_.Range(15, 25);
    }
    if (!WriteLog(plan, f + 1 == logs)) return false;
  }
  return true;
}

int LaterServer::LogsOfDay() {
  int logs = options_.files_per_day;
  if (logs >= 2) logs += rng_.Range(-1, 1);
  return std::clamp(logs, 1, 301);
}

std::vector<long long> LaterServer::LogTargets(int logs, long long day_target) {
  std::vector<long long> weights(static_cast<std::size_t>(logs));
  long long weight_sum = 0;
  for (long long& w : weights) weight_sum += (w = rng_.Range(70, 130));
  for (long long& w : weights) w = std::max(1LL, day_target * w / weight_sum);
  return weights;
}

// A map loaded and changed again at once, with nobody playing on it.
bool LaterServer::WriteShortMap(const LaterFilePlan& plan) {
  std::string file_name;
  if (!OpenLog(plan, file_name)) return false;
  lines_.SetBurst(true);
  lines_.FileStarted(file_name);
  MapLines();
  lines_.FileClosed();
  lines_.SetBurst(false);
  return CloseLog(file_name);
}

bool LaterServer::WriteLog(const LaterFilePlan& plan, bool last_of_day) {
  std::string file_name;
  if (!OpenLog(plan, file_name)) return false;
  // A crashed server leaves its log without the closing line.
  const bool crash = rng_.PerMille(50);
  const long long stop_at =
      crash ? std::max(1LL, plan.target * rng_.Range(20, 95) / 100) : plan.target;
  lines_.SetBurst(true);
  lines_.FileStarted(file_name);
  if (files_ == 0) {
    MidMatch();
  } else {
    StartMap();
  }
  lines_.SetBurst(false);
  Play(stop_at);
  if (crash) {
    roster_.EveryoneLeaves();
  } else {
    if (last_of_day) visitors_.BetweenRounds(true);
    roster_.BotsLeave();
    lines_.FileClosed();
  }
  return CloseLog(file_name);
}

// The log's name: the minute of its first line, and a number that tells it
// from a log started in the same minute.
bool LaterServer::OpenLog(const LaterFilePlan& plan, std::string& file_name) {
  const int minute = plan.start_second / 60;
  const bool same_minute = minute == last_minute_ && SameDay(plan.date, last_date_);
  last_number_ = same_minute ? last_number_ + 1 : 0;
  last_minute_ = minute;
  last_date_ = plan.date;
  file_name = LaterLogFileName(address_, plan.date, minute, last_number_);
  const std::filesystem::path path = std::filesystem::path(options_.dir) / file_name;
  if (lines_.Open(path, plan)) return true;
  std::fprintf(stderr, "sample_logs: cannot create %s\n", path.string().c_str());
  return false;
}

bool LaterServer::CloseLog(const std::string& file_name) {
  ++files_;
  if (lines_.Close()) return true;
  const std::filesystem::path path = std::filesystem::path(options_.dir) / file_name;
  std::fprintf(stderr, "sample_logs: cannot write %s\n", path.string().c_str());
  return false;
}

// Rounds until the log holds about its share of the day's lines.
void LaterServer::Play(long long stop_at) {
  while (lines_.FileLines() < stop_at) {
    rounds_.Play();
    if (lines_.FileLines() >= stop_at) break;
    visitors_.BetweenRounds(false);
    AdminLines();
  }
}

// The window's first log begins where an older one, not written, stopped:
// a few rounds into a map, with the players long on their sides.
void LaterServer::MidMatch() {
  const bool bomb_map = rng_.PerMille(850);
  rounds_.NewMap(bomb_map ? rng_.Pick(kBombMaps) : rng_.Pick(kHostageMaps), bomb_map);
  const int rounds = rng_.Range(2, 12);
  const int ct_score = rng_.Range(0, rounds);
  rounds_.Resume(rounds, ct_score, rounds - ct_score);
  visitors_.AlreadyPlaying();
}

void LaterServer::StartMap() {
  const std::string_view map = MapLines();
  rounds_.NewMap(map, map.starts_with("de_"));
  visitors_.EnterMap();
  rounds_.StartMatch();
}

// Loading the map, the settings the server runs it with, and its start.
std::string_view LaterServer::MapLines() {
  const bool bomb_map = rng_.PerMille(850);
  const std::string_view map = bomb_map ? rng_.Pick(kBombMaps) : rng_.Pick(kHostageMaps);
  lines_.Begin();
  lines_.Put("Loading map ");
  lines_.Quoted(map);
  lines_.End();
  lines_.Plain("server cvars start");
  for (const Cvar& cvar : kCvars) {
    if (!rng_.PerMille(600)) continue;
    lines_.Begin();
    lines_.Put("server_cvar: ");
    lines_.Quoted(cvar.name);
    lines_.Put(' ');
    lines_.Quoted(cvar.value);
    lines_.End();
  }
  lines_.Plain("server cvars end");
  lines_.Begin();
  lines_.Put("Started map ");
  lines_.Quoted(map);
  lines_.Put(" (CRC \"");
  lines_.PutNumber(static_cast<long long>(rng_.Next() % 4000000000ULL) - 2000000000LL);
  lines_.Put("\")");
  lines_.End();
  return map;
}

// The server's own lines between rounds: rcon, and a setting changed.
void LaterServer::AdminLines() {
  if (rng_.PerMille(10)) {
    lines_.Begin();
    lines_.Put("rcon from \"10.0.0.5:");
    lines_.PutNumber(rng_.Range(1024, 65000));
    lines_.Put(rng_.PerMille(500) ? "\": command \"status\"" : "\": command \"users\"");
    lines_.End();
  }
  if (rng_.PerMille(5)) {
    const Cvar& cvar = rng_.Pick(kCvars);
    lines_.Begin();
    lines_.Put("server_cvar: ");
    lines_.Quoted(cvar.name);
    lines_.Put(' ');
    lines_.Quoted(cvar.value);
    lines_.End();
  }
}

}  // namespace sample_logs
