#include "stats/other_events.h"

#include <array>
#include <bit>

#include "logs/keyword_scan.h"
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

// The texts searched after the kill scan, in the order of their tests: a
// "triggered" decides first, wherever it stands; then the others in turn.
// "say_team" starts with "say", so one search serves test 6.
enum Search : size_t { kTriggered, kMap, kSuicide, kScored, kKicked, kSay, kSearches };
struct Test {
  std::string_view text;
  size_t back;  // the last start position is n - back (26 always tried)
  Effect effect;
};
constexpr Test kTests[kSearches] = {
    {"triggered", 6, Effect::kDrop},
    {"map", 0, Effect::kDrop},
    {"committed suicide", 10, Effect::kSuicide},
    {"scored", 4, Effect::kDrop},
    {"kicked", 4, Effect::kDrop},
    {"say", 4, Effect::kDrop},
};
// Near byte pairs, each rare in server logs.
constexpr std::array<KeywordMark, kSearches> kTestMarks = {
    MarkAt(kTests[0].text, 3), MarkAt(kTests[1].text, 2), MarkAt(kTests[2].text, 3),
    MarkAt(kTests[3].text, 5), MarkAt(kTests[4].text, 2), MarkAt(kTests[5].text, 2)};

// Whether test k's text stands at the 0-based index i and i is one of its start positions.
bool Counts(std::string_view line, size_t k, size_t i) {
  size_t n = line.size();
  size_t last = n > kTests[k].back + kEventStart ? n - kTests[k].back : kEventStart;
  return i + 1 <= last && TextAt(line, i, kTests[k].text);
}

// The first start position (1-based) of every test's text, 0 where it is absent.
std::array<size_t, kSearches> FindTexts(std::string_view line) {
  std::array<size_t, kSearches> found{};
  ScanBlocks<kTestMarks>(line, kEventStart - 1,
                         [&](size_t base, const std::array<uint64_t, kSearches>& masks) {
                           for (size_t k = 0; k < kSearches; ++k) {
                             if (found[k] != 0) continue;
                             for (uint64_t m = masks[k]; m != 0; m &= m - 1) {
                               size_t i = base + static_cast<size_t>(std::countr_zero(m));
                               if (Counts(line, k, i)) {
                                 found[k] = i + 1;
                                 break;
                               }
                             }
                           }
                           // The first "triggered" decides the line whatever follows it.
                           return found[kTriggered] == 0;
                         });
  return found;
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
  std::array<size_t, kSearches> found = FindTexts(line);
  if (size_t t = found[kTriggered]; t != 0) {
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
    for (size_t k = kMap; k < kSearches; ++k) {
      size_t at = found[k];
      if (at == 0) continue;
      counted = kTests[k].effect == Effect::kDrop ||
                CountForPlayer(line, at, players, {&players.Deaths, &players.Suicides}, nullptr);
      break;
    }
  }
  // A line no test takes, or an objective without a usable name.
  if (!counted) errors.UnknownEntryRecord(log_name, line_number, line);
}

}  // namespace fragbok
