#include "logs/kill_facts.h"

#include <array>
#include <bit>
#include <cstdint>

#include "base/keyword_scan.h"
#include "base/name_hash.h"
#include "logs/identity.h"
#include "logs/identity_scan.h"

namespace fragbok {
namespace {

constexpr std::array<KeywordMark, 1> kKilledMarks = {MarkOf(kKilled)};

// The 0-based index of the second double quote from `from` on; npos when the
// line holds fewer. `readable_after` bytes after the line's end may be read.
size_t SecondQuote(std::string_view line, size_t from, size_t readable_after) {
  const char* data = line.data();
  size_t size = line.size();
  int left = 2;
  size_t at = from;
  for (; at < size && at + kBlockBytes <= size + readable_after; at += kBlockBytes) {
    uint64_t marks = ByteMarks16(data + at, '"');
    if (size - at < kBlockBytes) marks &= (uint64_t{1} << (size - at)) - 1;
    for (; marks != 0; marks &= marks - 1) {
      if (--left == 0) return at + static_cast<size_t>(std::countr_zero(marks));
    }
  }
  for (; at < size; ++at) {
    if (data[at] == '"' && --left == 0) return at;
  }
  return std::string_view::npos;
}

// The team whose field opens at `field` (the first "<" met scanning back
// from before "killed", or from the line's end).
int32_t TeamInField(std::string_view line, size_t field) {
  return field == 0 ? 0 : TeamNamed(line.substr(field));
}

}  // namespace

size_t KillQuote(std::string_view line, size_t readable_after) {
  return SecondQuote(line, kEventStart - 1, readable_after);
}

size_t KillRightAfter(std::string_view line, size_t quote) {
  return quote != std::string_view::npos && TextAt(line, quote + 1, " killed") ? quote + 3 : 0;
}

// A "killed" inside the killer's name has only the opening quote in front of
// it: the kill's "killed" is the first one after the event text's second
// double quote. On a kill line that quote closes the killer's identity and
// "killed" stands one space after it, which is tried first.
size_t FindKill(std::string_view line, size_t readable_after) {
  size_t second = KillQuote(line, readable_after);
  if (second == std::string_view::npos) return 0;
  if (size_t killed_at = KillRightAfter(line, second); killed_at != 0) return killed_at;
  return KillFrom(line, second + 1, readable_after);
}

size_t KillFrom(std::string_view line, size_t from, size_t readable_after) {
  size_t found = 0;
  ScanBlocks<kKilledMarks>(
      line, from,
      [&](size_t base, const std::array<uint64_t, 1>& masks) {
        for (uint64_t marks = masks[0]; marks != 0; marks &= marks - 1) {
          size_t index = base + static_cast<size_t>(std::countr_zero(marks));
          if (TextAt(line, index, kKilled)) {
            found = index + 1;
            return false;
          }
        }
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
