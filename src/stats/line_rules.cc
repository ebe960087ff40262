/*
 * Hands each line to the rule for its kind and tells the caller whether to read on: only a
 * log-closing line gives false, while a skipped or corrupted one still gives true.
 */
#include "stats/line_rules.h"

#include "stats/identity_events.h"
#include "stats/kill_events.h"

namespace fragbok {

bool ProcessLine(std::string_view line, const LineFacts& facts, LineContext& context) {
  switch (facts.classified.kind()) {
    case LineKind::kLogClosed:
      return false;
    case LineKind::kSkip:
      break;
    case LineKind::kJoin:
      ApplyJoin(line, facts.join, context.log_name, context.players, context.records);
      break;
    case LineKind::kRename:
      ApplyRename(line, facts.rename, context.log_name, context.players, context.records);
      break;
    case LineKind::kEvent:
      if (facts.holds_kill) {
        ApplyKill(line, facts.kill, context.log_name, context.players, context.records);
      } else {
        // The objectives come from the context because a plant and its bombing are separate lines.
        ApplyOtherEvent(line, facts.other, context.log_name, context.line_number, context.players,
                        context.records, context.objectives);
      }
      break;
    case LineKind::kTooLong:
      // Recorded whole, with none of its other facts read.
      context.records.CorruptedEntryRecord(context.log_name, line);
      break;
  }
  return true;
}

}  // namespace fragbok
