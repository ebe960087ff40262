#include "logs/kill_facts.h"

#include <array>
#include <bit>

#include "base/keyword_scan.h"
#include "base/name_hash.h"
#include "logs/identity.h"
#include "logs/identity_scan.h"

namespace fragbok {
namespace {

constexpr std::string_view kKilled = "killed";

enum Mark : size_t { kKilledMark, kQuoteMark };
constexpr std::array<KeywordMark, 2> kKillMarks = {MarkOf(kKilled), KeywordMark{'"', '"', 0}};

// The number of bits set in `mask`, but 2 for any number above 2.
size_t AtMostTwo(uint64_t mask) {
  return static_cast<size_t>(mask != 0) + static_cast<size_t>((mask & (mask - 1)) != 0);
}

// The team whose field opens at `field` (the first "<" met scanning back
// from before "killed", or from the line's end).
int32_t TeamInField(std::string_view line, size_t field) {
  return field == 0 ? 0 : TeamNamed(line.substr(field));
}

}  // namespace

// A "killed" inside the killer's name has only the opening quote in front of
// it. Quotes and candidates are marked in one pass from the event text's
// start on.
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

void ReadKill(std::string_view line, size_t killed_at, KillFacts& facts) {
  size_t killer_field = 0;
  size_t victim_field = 0;
  size_t killer_end = ThirdMarkBack(line, killed_at - 3, killer_field);
  if (killer_end < kNameStart + 1) return;
  facts.killer = SpanOf(line, kNameStart - 1, killer_end - kNameStart);
  // The victim's name starts after its opening quote, 8 after "killed".
  size_t victim_end = ThirdMarkBack(line, line.size(), victim_field);
  if (victim_end < killed_at + 9) return;
  facts.victim = SpanOf(line, killed_at + 7, victim_end - killed_at - 8);
  facts.killer_team = TeamInField(line, killer_field);
  facts.victim_team = TeamInField(line, victim_field);
}

}  // namespace fragbok
