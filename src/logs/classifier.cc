#include "logs/classifier.h"

#include <cstring>

#include "logs/identity.h"
#include "stats/kill_events.h"

namespace fragbok {
namespace {

constexpr size_t kEventStart = 26;

bool At(std::string_view line, size_t position, std::string_view text) {
  return line.size() >= position - 1 + text.size() &&
         std::memcmp(line.data() + position - 1, text.data(), text.size()) == 0;
}

// Scans start positions first..last for `text`; `first` is always examined.
size_t Scan(std::string_view line, std::string_view text, size_t first, size_t last) {
  size_t at = line.find(text, first - 1);
  if (at == std::string_view::npos) return 0;
  return at + 1 <= (last > first ? last : first) ? at + 1 : 0;
}

// Last start position n - back, with lines shorter than that taking 0.
size_t Last(std::string_view line, size_t back) {
  return line.size() > back ? line.size() - back : 0;
}

// Player chat: a ">" with "say" starting three positions after it.
bool IsChat(std::string_view line) {
  if (line.size() < 2) return false;
  const char* data = line.data();
  size_t last = line.size() - 1;  // j runs 1 .. LEN - 1
  for (const char* hit = static_cast<const char*>(std::memchr(data, '>', last)); hit != nullptr;
       hit = static_cast<const char*>(std::memchr(hit + 1, '>', last - static_cast<size_t>(hit + 1 - data)))) {
    size_t j = static_cast<size_t>(hit - data) + 1;
    if (At(line, j + 3, "say")) return true;
    if (j >= last) break;
  }
  return false;
}

// The fixed-position tests of steps 6 to 13, in order.
struct Prefix {
  int step;
  size_t position;
  std::string_view text;
};
constexpr Prefix kSkipPrefixes[] = {
    {6, kEventStart, "Server"},     {7, kEventStart, "[STATSX]"}, {8, kEventStart, "[META]"},
    {9, 1, "loaded"},               {10, kEventStart, "[NSV]"},   {11, kEventStart, "[PHPUA]"},
    {12, kEventStart, "Rcon"},      {13, kEventStart, "[BOOSTER]"},
};

// The keyword scans of steps 14 to 16: skipped wherever they stand from 26 on.
struct SkipScan {
  int step;
  std::string_view text;
  size_t back;
};
constexpr SkipScan kSkipScans[] = {
    {14, "USERID validated", 0}, {15, "connected", 8}, {16, "entered the game", 15}};

}  // namespace

Classification ClassifyLine(std::string_view line) {
  if (At(line, kEventStart, "Log file closed")) return {LineKind::kLogClosed, 1, 0};
  if (At(line, kEventStart, "Log file started")) return {LineKind::kSkip, 2, 0};
  if (line.empty() || (line[0] != 'L' && line[0] != 'l')) return {LineKind::kSkip, 3, 0};
  if (IsChat(line)) return {LineKind::kSkip, 4, 0};
  if (size_t at = Scan(line, "joined", 25, Last(line, 6)); at != 0) {
    return {LineKind::kJoin, 5, at};
  }
  for (const Prefix& prefix : kSkipPrefixes) {
    if (At(line, prefix.position, prefix.text)) return {LineKind::kSkip, prefix.step, 0};
  }
  for (const SkipScan& scan : kSkipScans) {
    if (Scan(line, scan.text, kEventStart, Last(line, scan.back)) != 0) {
      return {LineKind::kSkip, scan.step, 0};
    }
  }
  if (size_t at = Scan(line, "changed name to", kEventStart, line.size()); at != 0) {
    return {LineKind::kRename, 17, at};
  }
  if (At(line, kEventStart, "World triggered")) return {LineKind::kSkip, 18, 0};
  return {LineKind::kEvent, 19, 0};
}

bool ProcessLine(std::string_view line, LineContext& context) {
  Classification sorted = ClassifyLine(line);
  switch (sorted.kind) {
    case LineKind::kLogClosed:
      return false;
    case LineKind::kSkip:
      break;
    case LineKind::kJoin:
      HandleJoin(line, sorted.position, context.log_name, context.players, context.errors);
      break;
    case LineKind::kRename:
      HandleRename(line, sorted.position, context.log_name, context.players, context.errors);
      break;
    case LineKind::kEvent:
      if (!HandleKill(line, context.log_name, context.players, context.errors)) {
        HandleOtherEvent(line, context.log_name, context.line_number, context.players,
                         context.errors, context.objectives);
      }
      break;
  }
  return true;
}

}  // namespace fragbok
