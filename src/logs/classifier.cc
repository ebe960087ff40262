#include "logs/classifier.h"

#include <array>
#include <bit>

#include "base/keyword_scan.h"
#include "logs/identity_scan.h"

namespace fragbok {
namespace {

// Whether `text` stands at the 1-based `position`.
bool At(std::string_view line, size_t position, std::string_view text) {
  return TextAt(line, position - 1, text);
}

// The tests of what the event text (or, for "loaded", the line) starts
// with, in order, after the join scan and before the skip keywords.
struct Prefix {
  ClassifierStep step;
  size_t position;
  std::string_view text;
};
constexpr Prefix kSkipPrefixes[] = {
    {kStepServer, kEventStart, "Server"}, {kStepStatsx, kEventStart, "[STATSX]"},
    {kStepMeta, kEventStart, "[META]"},   {kStepLoaded, 1, "loaded"},
    {kStepNsv, kEventStart, "[NSV]"},     {kStepPhpua, kEventStart, "[PHPUA]"},
    {kStepRcon, kEventStart, "Rcon"},     {kStepBooster, kEventStart, "[BOOSTER]"},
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
struct KeywordRow {
  std::string_view text;
  // The keyword is looked for by its first byte and the byte this far after
  // it, a near pair rare in server logs. The same distance for all of them
  // lets a block's marks come from two loads.
  size_t mark_offset;
  ClassifierStep step;
};
constexpr KeywordRow kKeywordRows[kKeywords] = {
    {">  say", 4, kStepChat},  // the two bytes after the ">" may be any
    {"joined", 4, kStepJoined},
    {"USERID validated", 4, kStepValidated},
    {"connected", 4, kStepConnected},
    {"entered the game", 4, kStepEntered},
    {"changed name to", 4, kStepRenamed},
};
constexpr std::string_view kSayText = kKeywordRows[kChat].text.substr(3);

constexpr std::array<KeywordMark, kKeywords> MarksOf(const KeywordRow (&rows)[kKeywords]) {
  std::array<KeywordMark, kKeywords> marks{};
  for (size_t keyword = 0; keyword < kKeywords; ++keyword) {
    marks[keyword] = MarkAt(rows[keyword].text, rows[keyword].mark_offset);
  }
  return marks;
}
constexpr std::array<KeywordMark, kKeywords> kMarks = MarksOf(kKeywordRows);

// Where each keyword was first found, as a 0-based index; npos for none.
struct KeywordHits {
  size_t at[kKeywords] = {std::string_view::npos, std::string_view::npos, std::string_view::npos,
                          std::string_view::npos, std::string_view::npos, std::string_view::npos};
  bool found(Keyword keyword) const { return at[keyword] != std::string_view::npos; }
};

// Whether `keyword`, marked at the 0-based `index`, really stands there and counts.
bool Confirm(std::string_view line, size_t keyword, size_t index) {
  switch (keyword) {
    case kChat:
      // The ">" may stand anywhere but on the line's last byte; "say" must
      // fit in the line.
      return index + 1 < line.size() && TextAt(line, index + 3, kSayText);
    case kJoined:
      // Looked for from the byte before the event text on, which is always
      // examined; a "joined" made of the line's last six bytes does not count.
      return index >= kEventStart - 2 && (index + 7 <= line.size() || index == kEventStart - 2) &&
             TextAt(line, index, kKeywordRows[kJoined].text);
    default:
      return index >= kEventStart - 1 && TextAt(line, index, kKeywordRows[keyword].text);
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
    for (size_t index = 0; index < line.size(); ++index) {
      marks |= static_cast<uint64_t>(line[index] == '>') << index;
    }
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
  ScanBlocks<kMarks>(
      line, kEventStart - 2,
      [&](size_t base, const std::array<uint64_t, kKeywords>& masks) {
        for (size_t keyword = 0; keyword < kKeywords; ++keyword) {
          if (hits.at[keyword] != std::string_view::npos) continue;
          for (uint64_t marks = masks[keyword]; marks != 0; marks &= marks - 1) {
            size_t index = base + static_cast<size_t>(std::countr_zero(marks));
            if (Confirm(line, keyword, index)) {
              hits.at[keyword] = index;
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
    if (At(line, kEventStart, "Log file closed")) return {kStepLogClosed, 0};
    if (At(line, kEventStart, "Log file started")) return {kStepLogStarted, 0};
  }
  if (line.empty() || (line[0] != 'L' && line[0] != 'l')) {
    return {kStepNotALogLine, 0};
  }
  KeywordHits hits = FindKeywords(line, readable_after);
  if (hits.found(kChat)) return {kKeywordRows[kChat].step, 0};
  if (hits.found(kJoined)) {
    return {kKeywordRows[kJoined].step, hits.at[kJoined] + 1};
  }
  // Event texts that begin with "S", "[" or "R", or a line that begins with
  // "l", are the only ones a fixed-position test can take.
  char lead = line.size() >= kEventStart ? line[kEventStart - 1] : '\0';
  if (lead == 'S' || lead == '[' || lead == 'R' || line[0] == 'l') {
    for (const Prefix& prefix : kSkipPrefixes) {
      if (At(line, prefix.position, prefix.text)) return {prefix.step, 0};
    }
  }
  for (Keyword keyword : {kValidated, kConnected, kEntered}) {
    if (hits.found(keyword)) return {kKeywordRows[keyword].step, 0};
  }
  if (hits.found(kRenamed)) {
    return {kKeywordRows[kRenamed].step, hits.at[kRenamed] + 1};
  }
  if (lead == 'W' && At(line, kEventStart, "World triggered")) {
    return {kStepWorldTriggered, 0};
  }
  return {kStepEvent, 0};
}

void ReadLineFacts(std::string_view line, LineFacts& facts, size_t readable_after) {
  facts.classified = ClassifyLine(line, readable_after);
  facts.holds_kill = false;
  switch (facts.classified.kind()) {
    case LineKind::kJoin:
      ReadJoin(line, facts.classified.position, facts.SetJoin());
      break;
    case LineKind::kRename:
      ReadRename(line, facts.classified.position, facts.SetRename());
      break;
    case LineKind::kEvent: {
      // Most kills are told at once; any other event line is read once more
      // for a kill further on and for the other events together.
      size_t quote = KillQuote(line, readable_after);
      size_t killed_at = KillRightAfter(line, quote);
      if (killed_at == 0) {
        killed_at = ReadOtherEventOrKill(line, quote, facts.SetOther(), readable_after);
      }
      if (killed_at != 0) ReadKill(line, killed_at, facts.SetKill());
      break;
    }
    case LineKind::kLogClosed:
    case LineKind::kSkip:
    case LineKind::kTooLong:
      break;
  }
}

}  // namespace fragbok
