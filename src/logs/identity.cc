#include "logs/identity.h"

#include "base/same_bytes.h"
#include "logs/identity_scan.h"

namespace fragbok {
namespace {

struct TeamCode {
  std::string_view name;
  int32_t code;
};
constexpr TeamCode kTeams[] = {{"CT", 1}, {"TERRORIST", 2}, {"SPECTATOR", 5}};
constexpr bool LeadsDistinct() {
  for (const TeamCode& a : kTeams) {
    for (const TeamCode& b : kTeams) {
      if (&a != &b && a.name.front() == b.name.front()) return false;
    }
  }
  return true;
}
static_assert(LeadsDistinct());

}  // namespace

// Every kill line names two teams: the names start with distinct letters,
// so the first byte tells which one to compare, in place.
int32_t TeamNamed(std::string_view text) {
  if (text.empty()) return 0;
  for (const TeamCode& known : kTeams) {
    if (text.front() != known.name.front()) continue;
    return text.size() >= known.name.size() &&
                   SameBytes(text.data(), known.name.data(), known.name.size())
               ? known.code
               : 0;
  }
  return 0;
}

bool BotTest(std::string_view line, size_t mark, std::string_view marker) {
  int marks = 0;
  for (size_t position = mark; position <= line.size(); ++position) {
    char here = line[position - 1];
    if (here == marker.front() && line.substr(position - 1, marker.size()) == marker) return true;
    if (here == '<' && ++marks == 3) return false;
  }
  return false;
}

void ReadJoin(std::string_view line, size_t joined_at, JoinFacts& facts) {
  size_t closing = joined_at - 3;  // the ">" that closes the identity's third field
  size_t mark = ThirdMarkBack(line, closing);
  if (mark < kNameStart) return;
  facts.name = SpanOf(line, kNameStart - 1, mark - kNameStart);
  facts.bot = BotTest(line, mark, "BOT");
  // The team's name stands inside the quotes after "joined team ".
  if (closing + 16 > line.size()) return;
  facts.team = TeamNamed(line.substr(closing + 15));
}

void ReadRename(std::string_view line, size_t changed_at, RenameFacts& facts) {
  size_t mark = ThirdMarkBack(line, changed_at);
  // The new name's first character, after "changed name to" and its opening quote.
  size_t new_name_start = changed_at + 17;
  if (mark < kNameStart || line.size() < new_name_start) return;
  facts.name = SpanOf(line, kNameStart - 1, mark - kNameStart);
  facts.bot = BotTest(line, mark, "bot");
  // Everything up to the line's last character, the closing double quote.
  facts.new_name = SpanOf(line, new_name_start - 1, line.size() - new_name_start);
}

}  // namespace fragbok
