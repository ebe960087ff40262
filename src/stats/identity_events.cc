/*
 * Finds or adds the player that a join or rename line names and updates that slot; a line with
 * unusable facts is recorded as corrupted and leaves the table untouched.
 */
#include "stats/identity_events.h"

namespace fragbok {

void ApplyJoin(std::string_view line, const JoinFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records) {
  if (!facts.name.usable()) {
    records.CorruptedEntryRecord(log_name, line);
    return;
  }
  auto slot = static_cast<size_t>(players.FindOrAddPlayer(line, facts.name));
  if (facts.bot) players.BotFlag[slot] = 1;
  // A team of 0 must not overwrite a known one.
  if (facts.team != 0) players.Team[slot] = facts.team;
}

void ApplyRename(std::string_view line, const RenameFacts& facts, std::string_view log_name,
                 PlayerTable& players, RecordSink& records) {
  if (!facts.usable()) {
    records.CorruptedEntryRecord(log_name, line);
    return;
  }
  int32_t slot = players.FindOrAddPlayer(line, facts.name);
  // The slot number stays, so its counters carry over to the new name.
  players.Rename(slot, facts.new_name.In(line), facts.new_name.hash);
  if (facts.bot) players.BotFlag[static_cast<size_t>(slot)] = 1;
}

}  // namespace fragbok
