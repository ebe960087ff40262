#include "logs/classifier.h"

#include <array>
#include <bit>

#include "logs/identity.h"
#include "base/keyword_scan.h"

namespace fragbok {
namespace {

constexpr size_t kEventStart = 26;

// Whether `text` stands at the 1-based `position`.
bool At(std::string_view line, size_t position, std::string_view text) {
  return TextAt(line, position - 1, text);
}

// The fixed-position tests of steps 6 to 13, in order.
struct Prefix {
  int step;
  size_t position;
  std::string_view text;
};
constexpr Prefix kSkipPrefixes[] = {
    {6, kEventStart, "Server"}, {7, kEventStart, "[STATSX]"},   {8, kEventStart, "[META]"},
    {9, 1, "loaded"},           {10, kEventStart, "[NSV]"},     {11, kEventStart, "[PHPUA]"},
    {12, kEventStart, "Rcon"},  {13, kEventStart, "[BOOSTER]"},
};
// ClassifyLine tries these only when the line's lead bytes allow one of them.
constexpr bool LeadsCovered() {
  for (const Prefix& prefix : kSkipPrefixes) {
    char lead = prefix.text.front();
    bool covered = prefix.position == kEventStart ? lead == 'S' || lead == '[' || lead == 'R'
                                                  : prefix.position == 1 && lead == 'l';
    if (!covered) return false;
  }
  return true;
}
static_assert(LeadsCovered());

// The keywords looked for anywhere in the line, all in one pass. Player chat
// is a ">" with "say" starting three positions after it; the others count
// from the event text on ("joined" from one position earlier).
enum Keyword : size_t { kChat, kJoined, kValidated, kConnected, kEntered, kRenamed, kKeywords };
constexpr std::string_view kJoinedText = "joined";
constexpr std::string_view kSayText = "say";
constexpr std::string_view kSkipTexts[] = {"USERID validated", "connected", "entered the game"};
constexpr std::string_view kRenamedText = "changed name to";
// Near byte pairs, each rare in server logs (a chat's "y" of "say").
constexpr std::array<KeywordMark, kKeywords> kMarks = {
    KeywordMark{'>', 'y', 5}, MarkAt(kJoinedText, 5),   MarkAt(kSkipTexts[0], 1),
    MarkAt(kSkipTexts[1], 3), MarkAt(kSkipTexts[2], 6), MarkAt(kRenamedText, 4)};

// Where each keyword was first found, as a 0-based index; npos for none.
struct KeywordHits {
  size_t at[kKeywords] = {std::string_view::npos, std::string_view::npos, std::string_view::npos,
                          std::string_view::npos, std::string_view::npos, std::string_view::npos};
  bool found(Keyword k) const { return at[k] != std::string_view::npos; }
};

// Whether keyword k, marked at index i, really stands there and counts.
bool Confirm(std::string_view line, size_t k, size_t i) {
  switch (k) {
    case kChat:
      // j runs from 1 to LEN - 1; "say" must fit in the line.
      return i + 1 < line.size() && TextAt(line, i + 3, kSayText);
    case kJoined:
      // Searched from 25 to LEN - 6, position 25 always examined.
      return i >= kEventStart - 2 && (i + 7 <= line.size() || i == kEventStart - 2) &&
             TextAt(line, i, kJoinedText);
    case kValidated:
    case kConnected:
    case kEntered:
      return i >= kEventStart - 1 && TextAt(line, i, kSkipTexts[k - kValidated]);
    default:
      return i >= kEventStart - 1 && TextAt(line, i, kRenamedText);
  }
}

// Chat in the time stamp: a ">" among the first 24 bytes, which the other
// keywords never start in. Rare, so looked for on its own.
bool ChatInStamp(std::string_view line) {
  constexpr size_t kStamp = kEventStart - 2;
  uint64_t marks = 0;
  if (line.size() >= kStamp) {
    marks = ByteMarks16(line.data(), '>') | ByteMarks16(line.data() + kStamp - 16, '>')
                                                << (kStamp - 16);
  } else {
    for (size_t i = 0; i < line.size(); ++i) marks |= static_cast<uint64_t>(line[i] == '>') << i;
  }
  for (; marks != 0; marks &= marks - 1) {
    if (Confirm(line, kChat, static_cast<size_t>(std::countr_zero(marks)))) return true;
  }
  return false;
}

KeywordHits FindKeywords(std::string_view line, size_t readable_after) {
  KeywordHits hits;
  if (ChatInStamp(line)) {
    hits.at[kChat] = 0;
    return hits;
  }
  ScanBlocks<kMarks>(line, kEventStart - 2,
                     [&](size_t base, const std::array<uint64_t, kKeywords>& masks) {
                       for (size_t k = 0; k < kKeywords; ++k) {
                         if (hits.at[k] != std::string_view::npos) continue;
                         for (uint64_t m = masks[k]; m != 0; m &= m - 1) {
                           size_t i = base + static_cast<size_t>(std::countr_zero(m));
                           if (Confirm(line, k, i)) {
                             hits.at[k] = i;
                             break;
                           }
                         }
                       }
                       // Chat decides before every other keyword: nothing more to learn.
                       return !hits.found(kChat);
                     },
                     readable_after);
  return hits;
}

}  // namespace

Classification ClassifyLine(std::string_view line, size_t readable_after) {
  if (line.size() >= kEventStart && line[kEventStart - 1] == 'L') {
    if (At(line, kEventStart, "Log file closed")) return {LineKind::kLogClosed, 1, 0};
    if (At(line, kEventStart, "Log file started")) return {LineKind::kSkip, 2, 0};
  }
  if (line.empty() || (line[0] != 'L' && line[0] != 'l')) return {LineKind::kSkip, 3, 0};
  KeywordHits hits = FindKeywords(line, readable_after);
  if (hits.found(kChat)) return {LineKind::kSkip, 4, 0};
  if (hits.found(kJoined)) return {LineKind::kJoin, 5, hits.at[kJoined] + 1};
  // Event texts that begin with "S", "[" or "R", or a line that begins with
  // "l", are the only ones a fixed-position test can take.
  char lead = line.size() >= kEventStart ? line[kEventStart - 1] : '\0';
  if (lead == 'S' || lead == '[' || lead == 'R' || line[0] == 'l') {
    for (const Prefix& prefix : kSkipPrefixes) {
      if (At(line, prefix.position, prefix.text)) return {LineKind::kSkip, prefix.step, 0};
    }
  }
  for (Keyword k : {kValidated, kConnected, kEntered}) {
    if (hits.found(k)) return {LineKind::kSkip, 14 + static_cast<int>(k - kValidated), 0};
  }
  if (hits.found(kRenamed)) return {LineKind::kRename, 17, hits.at[kRenamed] + 1};
  if (lead == 'W' && At(line, kEventStart, "World triggered")) return {LineKind::kSkip, 18, 0};
  return {LineKind::kEvent, 19, 0};
}

LineFacts ReadLineFacts(std::string_view line) {
  LineFacts facts;
  ReadLineFacts(line, facts);
  return facts;
}

void ReadLineFacts(std::string_view line, LineFacts& facts, size_t readable_after) {
  facts.sorted = ClassifyLine(line, readable_after);
  if (facts.sorted.kind == LineKind::kJoin) ReadJoin(line, facts.sorted.position, facts.join);
  if (facts.sorted.kind == LineKind::kEvent) {
    ReadKill(line, facts.kill, readable_after);
    if (facts.kill.killed == 0) ReadOtherEvent(line, facts.other, readable_after);
  }
}

bool ProcessLine(std::string_view line, LineContext& context) {
  return ProcessLine(line, ReadLineFacts(line), context);
}

bool ProcessLine(std::string_view line, const LineFacts& facts, LineContext& context) {
  const Classification& sorted = facts.sorted;
  switch (sorted.kind) {
    case LineKind::kLogClosed:
      return false;
    case LineKind::kSkip:
      break;
    case LineKind::kJoin:
      ApplyJoin(line, facts.join, context.log_name, context.players, context.records);
      break;
    case LineKind::kRename:
      HandleRename(line, sorted.position, context.log_name, context.players, context.records);
      break;
    case LineKind::kEvent:
      if (!ApplyKill(line, facts.kill, context.log_name, context.players, context.records)) {
        ApplyOtherEvent(line, facts.other, context.log_name, context.line_number, context.players,
                        context.records, context.objectives);
      }
      break;
  }
  return true;
}

}  // namespace fragbok
