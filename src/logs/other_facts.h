#pragma once
// Event lines that hold no kill: bomb plants, bombings, defusals, hostage
// rescues and suicides name what they count; lines without statistics are
// dropped; the rest are unknown entries. Found from the line alone.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/name_span.h"

namespace fragbok {

/// What an event line that holds no kill comes to.
enum class OtherOutcome : uint8_t {
  kUnknown,
  kDrop,
  kPlant,
  kBombing,
  kDefusal,
  kRescue,
  kSuicide,
  kTeamSwitch,  // a later server's team change, which names the player's new team
};
struct OtherFacts {
  NameSpan name;     // the player the outcome counts for; unused for a drop or a bombing
  int32_t team = 0;  // a team switch's new team; 0 when it names none of the teams
  OtherOutcome outcome = OtherOutcome::kUnknown;
  bool bot = false;  // a team switch's identity marks a bot
};

/// For an event line on which KillRightAfter found no kill, `kill_quote`
/// being KillQuote's answer: the position of the kill's "killed" (1-based)
/// when the line holds a kill after all, and `facts` are then left as they
/// were; else 0, what the line says written into `facts`. One pass looks
/// for the kill and the other events' texts together. `readable_after`
/// bytes after the line's end may be read and never count.
size_t ReadOtherEventOrKill(std::string_view line, size_t kill_quote, OtherFacts& facts,
                            size_t readable_after = 0);

}  // namespace fragbok
