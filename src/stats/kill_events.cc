#include "stats/kill_events.h"

#include "base/number_text.h"

namespace fragbok {

bool ApplyKill(std::string_view line, const KillFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records) {
  if (facts.killed_at == 0) return false;
  if (!KillerNameUsable(facts)) {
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

  auto killer_slot = static_cast<size_t>(killer);
  auto victim_slot = static_cast<size_t>(victim);
  if (players.Team[killer_slot] == players.Team[victim_slot]) {
    Increment(players.TeamKills[killer_slot]);
  } else {
    Increment(players.Kills[killer_slot]);
  }
  Increment(players.Deaths[victim_slot]);
  return true;
}

}  // namespace fragbok
