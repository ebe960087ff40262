#include "logs/other_facts.h"

#include <array>
#include <bit>

#include "base/keyword_scan.h"
#include "logs/identity.h"
#include "logs/identity_scan.h"
#include "logs/kill_facts.h"

namespace fragbok {
namespace {

// The texts after "triggered", tried at the position where "triggered" is met.
struct Objective {
  std::string_view text;
  OtherOutcome outcome;
};
constexpr Objective kObjectives[] = {
    {"triggered \"Planted_The_Bomb\"", OtherOutcome::kPlant},
    {"triggered \"Target_Bombed\"", OtherOutcome::kBombing},
    // Later servers announce a bombing under this name.
    {"triggered \"SFUI_Notice_Target_Bombed\"", OtherOutcome::kBombing},
    {"triggered \"Defused_The_Bomb\"", OtherOutcome::kDefusal},
    {"triggered \"Rescued_A_Hostage\"", OtherOutcome::kRescue},
};

// The texts searched after the kill scan, in the order in which they decide:
// a "triggered" decides first, wherever it stands; then the others in turn.
// "say_team" starts with "say", so the search for "say" finds both. A later
// server's team change is looked for in the same pass, for a line that no
// other test takes.
enum Search : size_t { kTriggered, kMap, kSuicide, kScored, kKicked, kSay, kSwitch, kSearches };
struct Test {
  std::string_view text;
  size_t first;  // the first start position
  size_t back;   // the last start position is the line's length less this (`first` always tried)
  OtherOutcome outcome;
};
constexpr Test kTests[kSearches] = {
    {"triggered", 26, 6, OtherOutcome::kDrop},
    {"map", 26, 0, OtherOutcome::kDrop},
    {"committed suicide", 26, 10, OtherOutcome::kSuicide},
    {"scored", 26, 4, OtherOutcome::kDrop},
    {"kicked", 26, 4, OtherOutcome::kDrop},
    {"say", 26, 4, OtherOutcome::kDrop},
    {"switched from team <", 27, 0, OtherOutcome::kTeamSwitch},
};
// Each text's first byte and the byte two after it: near pairs, each rare
// in server logs, and all of them read from the same two loads of a block.
// After them, a kill's "killed", looked for in the same pass.
constexpr size_t kKillSearch = kSearches;
constexpr std::array<KeywordMark, kSearches + 1> kTestMarks = {
    MarkAt(kTests[0].text, 2), MarkAt(kTests[1].text, 2), MarkAt(kTests[2].text, 2),
    MarkAt(kTests[3].text, 2), MarkAt(kTests[4].text, 2), MarkAt(kTests[5].text, 2),
    MarkAt(kTests[6].text, 2), MarkAt(kKilled, 2)};

// Whether the text of `search` stands at the 0-based `index` and that is one
// of its start positions.
bool Counts(std::string_view line, size_t search, size_t index) {
  size_t size = line.size();
  const Test& test = kTests[search];
  size_t last = size > test.back + test.first ? size - test.back : test.first;
  return index + 1 >= test.first && index + 1 <= last && TextAt(line, index, test.text);
}

struct Found {
  std::array<size_t, kSearches> at{};  // each search's first start position (1-based), or 0
  size_t killed_at = 0;                // the kill's "killed" (1-based), or 0 for none
};

// The texts of the searches, and the first "killed" after `kill_quote`
// (none looked for when it is npos).
Found FindTexts(std::string_view line, size_t kill_quote, size_t readable_after) {
  Found found;
  const bool kill_possible = kill_quote != std::string_view::npos;
  size_t resume = 0;  // a start index up to which every "killed" mark was looked at
  ScanBlocks<kTestMarks>(
      line, kEventStart - 1,
      [&](size_t base, const std::array<uint64_t, kSearches + 1>& masks) {
        if (kill_possible) {
          // A kill decides the line, whatever else it holds.
          for (uint64_t marks = masks[kKillSearch]; marks != 0; marks &= marks - 1) {
            size_t index = base + static_cast<size_t>(std::countr_zero(marks));
            if (index > kill_quote && TextAt(line, index, kKilled)) {
              found.killed_at = index + 1;
              return false;
            }
          }
        }
        for (size_t search = 0; search < kSearches; ++search) {
          if (found.at[search] != 0) continue;
          for (uint64_t marks = masks[search]; marks != 0; marks &= marks - 1) {
            size_t index = base + static_cast<size_t>(std::countr_zero(marks));
            if (Counts(line, search, index)) {
              found.at[search] = index + 1;
              break;
            }
          }
        }
        // The first "triggered" decides the line whatever follows it, but a
        // kill, which a pass of its own looks for from the next block on.
        resume = base + kBlockBytes;
        return found.at[kTriggered] == 0;
      },
      readable_after);
  if (kill_possible && found.killed_at == 0 && found.at[kTriggered] != 0) {
    found.killed_at = KillFrom(line, resume > kill_quote ? resume : kill_quote + 1, readable_after);
  }
  return found;
}

// The facts of `outcome`, found at position `at`. An outcome that counts for
// a player takes the identity in front of `at`; the line is an unknown entry
// when it holds no usable name there. A bombing credits the last planter,
// whoever the line names.
OtherFacts Outcome(std::string_view line, size_t at, OtherOutcome outcome) {
  OtherFacts facts;
  if (outcome != OtherOutcome::kDrop && outcome != OtherOutcome::kBombing) {
    size_t mark = ThirdMarkBack(line, at);
    if (mark < kNameStart) return facts;
    facts.name = SpanOf(line, kNameStart - 1, mark - kNameStart);
  }
  facts.outcome = outcome;
  return facts;
}

// Later servers write a team change with two identity fields:
// "name<12><[U:1:345]>" switched from team <Unassigned> to <CT>
// Anything that falls short of that form stays an unknown entry.
constexpr std::string_view kSwitchedTo = "> to <";
// Besides the names a join reads, a later server writes its spectators so.
constexpr std::string_view kSpectators = "Spectator";
constexpr int32_t kSpectatorTeam = 5;

// `switched` is the 0-based index of "switched from team <".
OtherFacts ReadTeamSwitch(std::string_view line, size_t switched) {
  size_t to = line.find(kSwitchedTo, switched + kTests[kSwitch].text.size());
  if (to == std::string_view::npos) return {};
  // The second "<" back from the ">" that closes the identity opens its first field.
  size_t mark = NthMarkBack(line, switched - 2, '<', 2);
  if (mark < kNameStart + 1) return {};
  OtherFacts facts;
  facts.outcome = OtherOutcome::kTeamSwitch;
  facts.name = SpanOf(line, kNameStart - 1, mark - kNameStart);
  facts.bot = BotTest(line, mark, "BOT");
  std::string_view team = line.substr(to + kSwitchedTo.size());
  facts.team = TeamNamed(team);
  if (facts.team == 0 && team.starts_with(kSpectators)) facts.team = kSpectatorTeam;
  return facts;
}

OtherFacts ReadOther(std::string_view line, const std::array<size_t, kSearches>& found) {
  if (size_t at = found[kTriggered]; at != 0) {
    std::string_view rest = line.substr(at - 1);
    for (const Objective& objective : kObjectives) {
      if (TextAt(rest, 0, objective.text)) return Outcome(line, at, objective.outcome);
    }
    return Outcome(line, at, kTests[kTriggered].outcome);
  }
  for (size_t search = kMap; search < kSwitch; ++search) {
    if (size_t at = found[search]; at != 0) return Outcome(line, at, kTests[search].outcome);
  }
  // A line no test takes, unless a later server's team change.
  if (size_t at = found[kSwitch]; at != 0) return ReadTeamSwitch(line, at - 1);
  return {};
}

}  // namespace

size_t ReadOtherEventOrKill(std::string_view line, size_t kill_quote, OtherFacts& facts,
                            size_t readable_after) {
  Found found = FindTexts(line, kill_quote, readable_after);
  if (found.killed_at != 0) return found.killed_at;
  facts = ReadOther(line, found.at);
  return 0;
}

}  // namespace fragbok
