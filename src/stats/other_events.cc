#include "stats/other_events.h"

#include "run/number_text.h"
#include "stats/identity_scan.h"

namespace fragbok {
namespace {

constexpr size_t kEventStart = 26;

enum class Effect { kPlant, kBombing, kDefusal, kRescue, kDrop, kSuicide };

// The texts after "triggered", tried at the position where "triggered" is met.
struct Objective {
  std::string_view text;
  Effect effect;
};
constexpr Objective kObjectives[] = {
    {"triggered \"Planted_The_Bomb\"", Effect::kPlant},
    {"triggered \"Target_Bombed\"", Effect::kBombing},
    {"triggered \"Defused_The_Bomb\"", Effect::kDefusal},
    {"triggered \"Rescued_A_Hostage\"", Effect::kRescue},
};

// Tests after the objectives, in order, with how far past the line's length
// their last start position lies (n - back).
struct Test {
  std::string_view text;
  size_t back;
  Effect effect;
};
constexpr Test kTests[] = {
    {"map", 0, Effect::kDrop},
    {"committed suicide", 10, Effect::kSuicide},
    {"scored", 4, Effect::kDrop},
    {"kicked", 4, Effect::kDrop},
    {"say", 4, Effect::kDrop},  // "say_team" starts with "say"
};

// First position from 26 to n - back (26 always tried) where `text` stands; 0 for none.
size_t Search(std::string_view line, std::string_view text, size_t back) {
  size_t at = line.find(text, kEventStart - 1);
  if (at == std::string_view::npos) return 0;
  size_t last = line.size() > back + kEventStart ? line.size() - back : kEventStart;
  return at + 1 <= last ? at + 1 : 0;
}

// Adds 1 to `column` of the player whose identity stands in front of position t.
bool CountForPlayer(std::string_view line, size_t t, PlayerTable& players,
                    std::initializer_list<std::vector<int32_t>*> columns, int32_t* slot_out) {
  std::string_view name;
  if (!NameBefore(line, t, name)) return false;
  int32_t slot = players.FindOrAddPlayer(name);
  for (auto* column : columns) Increment((*column)[static_cast<size_t>(slot)]);
  if (slot_out != nullptr) *slot_out = slot;
  return true;
}

}  // namespace

void HandleOtherEvent(std::string_view line, std::string_view log_name, int64_t line_number,
                      PlayerTable& players, ErrorLog& errors, ObjectiveState& objectives) {
  bool counted = true;
  if (size_t t = Search(line, "triggered", 6); t != 0) {
    std::string_view rest = line.substr(t - 1);
    Effect effect = Effect::kDrop;
    for (const Objective& objective : kObjectives) {
      if (rest.starts_with(objective.text)) {
        effect = objective.effect;
        break;
      }
    }
    switch (effect) {
      case Effect::kPlant:
        counted = CountForPlayer(line, t, players, {}, &objectives.LastPlanter);
        break;
      case Effect::kBombing:
        Increment(players.BombPlants[static_cast<size_t>(objectives.LastPlanter)]);
        break;
      case Effect::kDefusal:
        counted = CountForPlayer(line, t, players, {&players.BombDefusals}, nullptr);
        break;
      case Effect::kRescue:
        counted = CountForPlayer(line, t, players, {&players.HostageRescues}, nullptr);
        break;
      default:
        break;
    }
  } else {
    counted = false;
    for (const Test& test : kTests) {
      size_t at = Search(line, test.text, test.back);
      if (at == 0) continue;
      counted = test.effect == Effect::kDrop ||
                CountForPlayer(line, at, players, {&players.Deaths, &players.Suicides}, nullptr);
      break;
    }
  }
  // A line no test takes, or an objective without a usable name.
  if (!counted) errors.UnknownEntryRecord(log_name, line_number, line);
}

}  // namespace fragbok
