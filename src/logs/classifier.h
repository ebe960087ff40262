#pragma once
// Classifying a log line: skip it, hand it to the join or rename rule, or to
// the event rules. The first test of the ordered table that applies decides.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "logs/identity.h"
#include "logs/kill_facts.h"
#include "logs/other_facts.h"

namespace fragbok {

/// The longest line that is classified. A longer one (a server gone wrong,
/// or a file that is no log) is recorded as a corrupted entry quoting its
/// first this many bytes; the rest of it is never held.
inline constexpr size_t kLongestLine = size_t{1} << 20;

enum class LineKind {
  kLogClosed,  // "Log file closed": the file ends here
  kSkip,       // a line that carries no statistics
  kJoin,       // a team join, handed the position of "joined"
  kRename,     // a name change, handed the position of "changed name to"
  kEvent,      // a kill or another event
  kTooLong,    // longer than kLongestLine: not classified, the line handed over is cut
};

/// The tests of the table, in the order they are tried: the one that decides
/// tells the line's kind.
enum ClassifierStep : int {
  kStepNone = 0,  // not classified: a line whose facts were not read
  kStepLogClosed = 1,
  kStepLogStarted,
  kStepNotALogLine,  // empty, or not starting with "L" or "l"
  kStepChat,
  kStepJoined,
  kStepServer,
  kStepStatsx,
  kStepMeta,
  kStepLoaded,
  kStepNsv,
  kStepPhpua,
  kStepRcon,
  kStepBooster,
  kStepValidated,
  kStepConnected,
  kStepEntered,
  kStepRenamed,
  kStepWorldTriggered,
  kStepEvent,    // none of the others: a kill or another event
  kStepTooLong,  // longer than kLongestLine: never tried
};

struct Classification {
  ClassifierStep step;  // the test of the table that decided
  size_t position;      // where the join or rename keyword starts (1-based)

  LineKind kind() const {
    switch (step) {
      case kStepLogClosed:
        return LineKind::kLogClosed;
      case kStepJoined:
        return LineKind::kJoin;
      case kStepRenamed:
        return LineKind::kRename;
      case kStepEvent:
        return LineKind::kEvent;
      case kStepTooLong:
        return LineKind::kTooLong;
      default:
        return LineKind::kSkip;
    }
  }
};

/// `readable_after`: how many bytes after the line's end may be read; they
/// never count.
Classification ClassifyLine(std::string_view line, size_t readable_after = 0);

/// All that a line says before the player table is consulted: how it is
/// classified, and what its rule needs from it. Found from the line alone,
/// so many lines can be looked at on other cores ahead of the run.
struct LineFacts {
  constexpr LineFacts() : other{} {}

  Classification classified{kStepNone, 0};
  bool holds_kill = false;  // for an event line: `kill` holds, else `other`
  // The rest holds for one kind of line only, told by `classified` and, for
  // an event, by `holds_kill`: one place for them all keeps the facts of the
  // many lines read ahead small. A setter makes its member anew and names it.
  union {
    OtherFacts other;    // for an event line that holds no kill
    KillFacts kill;      // for a kill line
    JoinFacts join;      // for a join line
    RenameFacts rename;  // for a rename line
  };

  KillFacts& SetKill() {
    holds_kill = true;
    return *std::construct_at(&kill);
  }
  OtherFacts& SetOther() {
    holds_kill = false;
    return *std::construct_at(&other);
  }
  JoinFacts& SetJoin() { return *std::construct_at(&join); }
  RenameFacts& SetRename() { return *std::construct_at(&rename); }
};

/// Writes what `line` says into `facts`, whatever they held: a record per
/// line is filled where it is kept, not made aside and copied there.
/// `readable_after` bytes after the line's end may be read; they never count.
void ReadLineFacts(std::string_view line, LineFacts& facts, size_t readable_after = 0);

}  // namespace fragbok
