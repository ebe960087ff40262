#include "stats/kill_events.h"

#include "run/number_text.h"
#include "stats/identity_scan.h"

namespace fragbok {
namespace {

constexpr std::string_view kKilled = "killed";
constexpr size_t kEventStart = 26;

// The position of the first "killed" with at least two double quotes between
// position 26 and it; 0 when there is none. A "killed" inside the killer's
// name has only the opening quote in front of it.
size_t FindKill(std::string_view line) {
  size_t n = line.size();
  if (n < kEventStart + kKilled.size() - 1) return 0;
  size_t quotes = 0;
  size_t counted_to = kEventStart - 1;  // index up to which quotes are counted
  for (size_t at = line.find(kKilled, kEventStart - 1); at != std::string_view::npos;
       at = line.find(kKilled, at + 1)) {
    for (; counted_to < at; ++counted_to) quotes += line[counted_to] == '"';
    if (quotes >= 2) return at + 1;
  }
  return 0;
}

}  // namespace

bool HandleKill(std::string_view line, std::string_view log_name, PlayerTable& players,
                ErrorLog& errors) {
  size_t p = FindKill(line);
  if (p == 0) return false;
  size_t c = ThirdMarkBack(line, p - 3);
  if (c == 0 || c < kNameStart + 1) {
    errors.CorruptedEntryRecord(log_name, line);
    return true;
  }
  int32_t killer = players.FindOrAddPlayer(line.substr(kNameStart - 1, c - kNameStart));

  size_t v = p + 8;
  size_t c2 = ThirdMarkBack(line, line.size());
  if (c2 < v + 1) {
    // The killer just added stays in the table with its counters at 0.
    errors.CorruptedEntryRecord(log_name, line);
    return true;
  }
  int32_t victim = players.FindOrAddPlayer(line.substr(v - 1, c2 - v));

  auto k = static_cast<size_t>(killer);
  auto d = static_cast<size_t>(victim);
  if (players.Team[k] == players.Team[d]) {
    Increment(players.TeamKills[k]);
  } else {
    Increment(players.Kills[k]);
  }
  Increment(players.Deaths[d]);
  return true;
}

int32_t SkillValue(const PlayerTable& players, int32_t slot, const Settings& s) {
  auto i = static_cast<size_t>(slot);
  long double total = s.StartSkill;
  total += static_cast<long double>(players.Kills[i]) * s.SAkill;
  total += static_cast<long double>(players.Deaths[i]) * s.SAdeath;
  total += static_cast<long double>(players.TeamKills[i]) * s.SAtk;
  total += static_cast<long double>(players.Suicides[i]) * s.SAsuicide;
  total += static_cast<long double>(players.BombPlants[i]) * s.SAbomb;
  total += static_cast<long double>(players.BombDefusals[i]) * s.SAdefuse;
  total += static_cast<long double>(players.HostageRescues[i]) * s.SAhost;
  return RoundToInt32(total);
}

}  // namespace fragbok
