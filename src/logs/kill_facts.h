#pragma once
// Kill lines: "killer<..><..><..>" killed "victim<..><..><..>" with "weapon".
// Where their parts stand, found from the line alone, so that it can be
// worked out ahead of the player table.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/name_span.h"

namespace fragbok {

struct KillFacts {
  // The killer's name runs from the event text's opening quote to the third
  // "<" back from before "killed"; the victim's from its opening quote after
  // "killed" to the third "<" back from the line's end. The victim is
  // unusable whenever the killer is.
  NameSpan killer;
  NameSpan victim;
  // The teams that the line's own identities name, for players whose join
  // the run has not read: a window of logs starts in the middle of a map.
  int32_t killer_team = 0;
  int32_t victim_team = 0;
};

/// The word that makes an event line a kill.
inline constexpr std::string_view kKilled = "killed";

/// The position (from 1) of the first "killed" with at least two double
/// quotes between the event text's start and it; 0 when the line holds no
/// kill. `readable_after` bytes after the line's end may be read and never count.
size_t FindKill(std::string_view line, size_t readable_after = 0);

/// FindKill in two steps. The first: the 0-based index of the event text's
/// second double quote, npos when it holds fewer; the kill's "killed" is the
/// first one after it.
size_t KillQuote(std::string_view line, size_t readable_after = 0);
/// The second: FindKill's answer when "killed" stands one space after
/// `quote` (KillQuote's answer), as on nearly every kill line; 0 otherwise,
/// when a "killed" further on may still make the line a kill.
size_t KillRightAfter(std::string_view line, size_t quote);
/// The position (from 1) of the first "killed" that starts at the 0-based
/// index `from` or after it, 0 for none: FindKill's answer from one past
/// the quote on, or from where a pass that read the line that far stopped.
size_t KillFrom(std::string_view line, size_t from, size_t readable_after = 0);

/// Writes what the kill line `line` says into `facts`, given the position
/// of "killed" that FindKill found.
void ReadKill(std::string_view line, size_t killed_at, KillFacts& facts);

}  // namespace fragbok
