#include "stats/identity_events.h"

#include "logs/identity_scan.h"

namespace fragbok {

void ApplyJoin(std::string_view line, const JoinFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records) {
  if (!facts.usable) {
    records.CorruptedEntryRecord(log_name, line);
    return;
  }
  auto slot = static_cast<size_t>(
      players.FindOrAddPlayer(OpeningName(line, facts.name_size), facts.name_hash));
  if (facts.bot) players.BotFlag[slot] = 1;
  if (facts.team != 0) players.Team[slot] = facts.team;
}

void ApplyRename(std::string_view line, const RenameFacts& facts, std::string_view log_name,
                 PlayerTable& players, RecordSink& records) {
  if (!facts.usable) {
    records.CorruptedEntryRecord(log_name, line);
    return;
  }
  int32_t slot = players.FindOrAddPlayer(OpeningName(line, facts.name_size), facts.name_hash);
  players.Rename(slot, NewName(line, facts));
  if (facts.bot) players.BotFlag[static_cast<size_t>(slot)] = 1;
}

}  // namespace fragbok
