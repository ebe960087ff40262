#include "stats/kill_events.h"

#include "base/number_text.h"

namespace fragbok {
namespace {

// A player whose join the run has not read (most of them, when the window of
// logs starts in the middle of a map) is taken to be on the team that the
// kill line's own identity names; a known team is the table's.
bool SameTeam(const PlayerTable& players, size_t killer, size_t victim, const KillFacts& facts) {
  int32_t killer_team = players.Team[killer] != 0 ? players.Team[killer] : facts.killer_team;
  int32_t victim_team = players.Team[victim] != 0 ? players.Team[victim] : facts.victim_team;
  return killer_team == victim_team;
}

}  // namespace

void ApplyKill(std::string_view line, const KillFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records) {
  if (!facts.killer.usable()) {
    records.CorruptedEntryRecord(log_name, line);
    return;
  }
  int32_t killer = players.FindOrAddPlayer(line, facts.killer);
  if (!facts.victim.usable()) {
    // The killer just added stays in the table with its counters at 0.
    records.CorruptedEntryRecord(log_name, line);
    return;
  }
  int32_t victim = players.FindOrAddPlayer(line, facts.victim);

  auto killer_slot = static_cast<size_t>(killer);
  auto victim_slot = static_cast<size_t>(victim);
  if (killer == victim || SameTeam(players, killer_slot, victim_slot, facts)) {
    Increment(players.TeamKills[killer_slot]);
  } else {
    Increment(players.Kills[killer_slot]);
  }
  Increment(players.Deaths[victim_slot]);
}

}  // namespace fragbok
