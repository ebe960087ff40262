/*
 * Turns one non-kill event into counter, team or bot mark changes, keeping the last planter's slot
 * between calls so that a later bombing line can be credited.
 */
#include "stats/other_events.h"

#include "base/number_text.h"

namespace fragbok {

void ApplyOtherEvent(std::string_view line, const OtherFacts& facts, std::string_view log_name,
                     int64_t line_number, PlayerTable& players, RecordSink& records,
                     ObjectiveState& objectives) {
  // Called only in the cases that need a player, since a lookup may add one to the table.
  auto player = [&] { return static_cast<size_t>(players.FindOrAddPlayer(line, facts.name)); };
  switch (facts.outcome) {
    case OtherOutcome::kDrop:
      break;
    case OtherOutcome::kPlant:
      objectives.LastPlanter = static_cast<int32_t>(player());
      break;
    case OtherOutcome::kBombing:
      // Before any plant this counts in slot 0, which exists but is no player. A rename in between
      // does no harm, as slots don't move.
      Increment(players.BombPlants[static_cast<size_t>(objectives.LastPlanter)]);
      break;
    case OtherOutcome::kDefusal:
      Increment(players.BombDefusals[player()]);
      break;
    case OtherOutcome::kRescue:
      Increment(players.HostageRescues[player()]);
      break;
    case OtherOutcome::kSuicide: {
      size_t slot = player();
      // One suicide adds 1 to both columns.
      Increment(players.Deaths[slot]);
      Increment(players.Suicides[slot]);
      break;
    }
    case OtherOutcome::kTeamSwitch: {
      size_t slot = player();
      if (facts.bot) players.BotFlag[slot] = 1;
      if (facts.team != 0) players.Team[slot] = facts.team;
      break;
    }
    case OtherOutcome::kUnknown:
      // A line no test takes, or an objective without a usable name.
      records.UnknownEntryRecord(log_name, line_number, line);
      break;
  }
}

}  // namespace fragbok
