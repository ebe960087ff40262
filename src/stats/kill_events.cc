#include "stats/kill_events.h"

#include <array>
#include <bit>

#include "logs/keyword_scan.h"
#include "run/number_text.h"
#include "stats/identity_scan.h"

namespace fragbok {
namespace {

constexpr std::string_view kKilled = "killed";
constexpr size_t kEventStart = 26;

enum Mark : size_t { kKilledMark, kQuoteMark };
constexpr std::array<KeywordMark, 2> kKillMarks = {MarkOf(kKilled), KeywordMark{'"', '"', 0}};

// The number of bits set in `mask`, but 2 for any number above 2.
size_t AtMostTwo(uint64_t mask) {
  return static_cast<size_t>(mask != 0) + static_cast<size_t>((mask & (mask - 1)) != 0);
}

// The position of the first "killed" with at least two double quotes between
// position 26 and it; 0 when there is none. A "killed" inside the killer's
// name has only the opening quote in front of it. Quotes and candidates are
// marked in one pass from position 26 on.
size_t FindKill(std::string_view line) {
  size_t quotes = 0;  // double quotes before the stretch being looked at, counted up to 2
  size_t found = 0;
  ScanBlocks<kKillMarks>(
      line, kEventStart - 1, [&](size_t base, const std::array<uint64_t, 2>& masks) {
        for (uint64_t m = masks[kKilledMark]; m != 0; m &= m - 1) {
          int bit = std::countr_zero(m);
          if (quotes + AtMostTwo(masks[kQuoteMark] & ((uint64_t{1} << bit) - 1)) >= 2 &&
              TextAt(line, base + static_cast<size_t>(bit), kKilled)) {
            found = base + static_cast<size_t>(bit) + 1;
            return false;
          }
        }
        quotes += AtMostTwo(masks[kQuoteMark]);
        if (quotes > 2) quotes = 2;
        return true;
      });
  return found;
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
