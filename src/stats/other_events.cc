#include "stats/other_events.h"

#include <array>
#include <bit>

#include "base/keyword_scan.h"
#include "base/number_text.h"
#include "base/identity_scan.h"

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
std::array<size_t, kSearches> FindTexts(std::string_view line, size_t readable_after) {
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
                         },
                         readable_after);
  return found;
}

// The outcome for the player whose identity stands in front of position t;
// an unknown entry when the line holds no usable name there.
OtherFacts ForPlayer(std::string_view line, size_t t, OtherOutcome outcome) {
  std::string_view name;
  if (!NameBefore(line, t, name)) return {};
  return {outcome, name.size(), PlayerTable::HashName(name)};
}

OtherFacts ReadOther(std::string_view line, size_t readable_after) {
  std::array<size_t, kSearches> found = FindTexts(line, readable_after);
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
        return ForPlayer(line, t, OtherOutcome::kPlant);
      case Effect::kBombing:
        return {OtherOutcome::kBombing, 0, 0};
      case Effect::kDefusal:
        return ForPlayer(line, t, OtherOutcome::kDefusal);
      case Effect::kRescue:
        return ForPlayer(line, t, OtherOutcome::kRescue);
      default:
        return {OtherOutcome::kDrop, 0, 0};
    }
  }
  for (size_t k = kMap; k < kSearches; ++k) {
    size_t at = found[k];
    if (at == 0) continue;
    if (kTests[k].effect == Effect::kDrop) return {OtherOutcome::kDrop, 0, 0};
    return ForPlayer(line, at, OtherOutcome::kSuicide);
  }
  // A line no test takes.
  return {};
}

}  // namespace

OtherFacts ReadOtherEvent(std::string_view line) { return ReadOther(line, 0); }

void ReadOtherEvent(std::string_view line, OtherFacts& facts, size_t readable_after) {
  facts = ReadOther(line, readable_after);
}

void ApplyOtherEvent(std::string_view line, const OtherFacts& facts, std::string_view log_name,
                     int64_t line_number, PlayerTable& players, RecordSink& records,
                     ObjectiveState& objectives) {
  auto player = [&] {
    return static_cast<size_t>(
        players.FindOrAddPlayer(PartOf(line, kNameStart - 1, facts.name_size), facts.name_hash));
  };
  switch (facts.outcome) {
    case OtherOutcome::kDrop:
      break;
    case OtherOutcome::kPlant:
      objectives.LastPlanter = static_cast<int32_t>(player());
      break;
    case OtherOutcome::kBombing:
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
      Increment(players.Deaths[slot]);
      Increment(players.Suicides[slot]);
      break;
    }
    case OtherOutcome::kUnknown:
      // A line no test takes, or an objective without a usable name.
      records.UnknownEntryRecord(log_name, line_number, line);
      break;
  }
}

void HandleOtherEvent(std::string_view line, std::string_view log_name, int64_t line_number,
                      PlayerTable& players, RecordSink& records, ObjectiveState& objectives) {
  ApplyOtherEvent(line, ReadOtherEvent(line), log_name, line_number, players, records, objectives);
}

}  // namespace fragbok
