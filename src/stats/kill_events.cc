#include "stats/kill_events.h"

#include <array>
#include <bit>

#include "base/keyword_scan.h"
#include "base/number_text.h"
#include "base/identity_scan.h"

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
size_t FindKill(std::string_view line, size_t readable_after) {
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
      },
      readable_after);
  return found;
}

// The killer's name runs from kNameStart to before its mark; the victim's
// from the victim's opening quote's next position, 8 after "killed".
bool KillerNameUsable(size_t killer_end) { return killer_end >= kNameStart + 1; }
bool VictimNameUsable(const KillFacts& facts) { return facts.victim_end >= facts.killed + 9; }
std::string_view KillerName(std::string_view line, const KillFacts& facts) {
  return PartOf(line, kNameStart - 1, facts.killer_end - kNameStart);
}
std::string_view VictimName(std::string_view line, const KillFacts& facts) {
  return PartOf(line, facts.killed + 7, facts.victim_end - facts.killed - 8);
}

}  // namespace

KillFacts ReadKill(std::string_view line) {
  KillFacts facts;
  ReadKill(line, facts);
  return facts;
}

void ReadKill(std::string_view line, KillFacts& facts, size_t readable_after) {
  facts.killed = FindKill(line, readable_after);
  if (facts.killed == 0) return;
  facts.killer_end = ThirdMarkBack(line, facts.killed - 3);
  if (!KillerNameUsable(facts.killer_end)) return;
  facts.killer_hash = PlayerTable::HashName(KillerName(line, facts));
  facts.victim_end = ThirdMarkBack(line, line.size());
  if (VictimNameUsable(facts)) facts.victim_hash = PlayerTable::HashName(VictimName(line, facts));
}

bool ApplyKill(std::string_view line, const KillFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records) {
  if (facts.killed == 0) return false;
  if (!KillerNameUsable(facts.killer_end)) {
    records.CorruptedEntryRecord(log_name, line);
    return true;
  }
  int32_t killer = players.FindOrAddPlayer(KillerName(line, facts), facts.killer_hash);
  if (!VictimNameUsable(facts)) {
    // The killer just added stays in the table with its counters at 0.
    records.CorruptedEntryRecord(log_name, line);
    return true;
  }
  int32_t victim = players.FindOrAddPlayer(VictimName(line, facts), facts.victim_hash);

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

bool HandleKill(std::string_view line, std::string_view log_name, PlayerTable& players,
                RecordSink& records) {
  return ApplyKill(line, ReadKill(line), log_name, players, records);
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
