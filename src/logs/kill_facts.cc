#include "logs/kill_facts.h"

#include <array>
#include <bit>

#include "base/keyword_scan.h"
#include "base/name_hash.h"
#include "logs/identity.h"

namespace fragbok {
namespace {

constexpr std::string_view kKilled = "killed";

enum Mark : size_t { kKilledMark, kQuoteMark };
constexpr std::array<KeywordMark, 2> kKillMarks = {MarkOf(kKilled), KeywordMark{'"', '"', 0}};

// The number of bits set in `mask`, but 2 for any number above 2.
size_t AtMostTwo(uint64_t mask) {
  return static_cast<size_t>(mask != 0) + static_cast<size_t>((mask & (mask - 1)) != 0);
}

// The position of the first "killed" with at least two double quotes between
// the event text's start and it; 0 when there is none. A "killed" inside the
// killer's name has only the opening quote in front of it. Quotes and
// candidates are marked in one pass from the event text's start on.
size_t FindKill(std::string_view line, size_t readable_after) {
  size_t quotes = 0;  // double quotes before the stretch being looked at, counted up to 2
  size_t found = 0;
  ScanBlocks<kKillMarks>(
      line, kEventStart - 1,
      [&](size_t base, const std::array<uint64_t, 2>& masks) {
        for (uint64_t marks = masks[kKilledMark]; marks != 0; marks &= marks - 1) {
          int bit = std::countr_zero(marks);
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

// The team whose field opens at `field` (the first "<" met scanning back
// from before "killed", or from the line's end).
int32_t TeamInField(std::string_view line, size_t field) {
  return field == 0 ? 0 : TeamNamed(line.substr(field));
}

}  // namespace

void ReadKill(std::string_view line, KillFacts& facts, size_t readable_after) {
  facts.killed_at = FindKill(line, readable_after);
  if (facts.killed_at == 0) return;
  size_t killer_field = 0;
  size_t victim_field = 0;
  facts.killer_end = ThirdMarkBack(line, facts.killed_at - 3, killer_field);
  if (!KillerNameUsable(facts)) return;
  facts.killer_hash = HashName(KillerName(line, facts));
  facts.victim_end = ThirdMarkBack(line, line.size(), victim_field);
  if (!VictimNameUsable(facts)) return;
  facts.victim_hash = HashName(VictimName(line, facts));
  facts.killer_team = TeamInField(line, killer_field);
  facts.victim_team = TeamInField(line, victim_field);
}

}  // namespace fragbok
