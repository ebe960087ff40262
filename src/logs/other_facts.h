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

/// Writes what `line` says into `facts`; `readable_after` bytes after the
/// line's end may be read and never count.
void ReadOtherEvent(std::string_view line, OtherFacts& facts, size_t readable_after = 0);

}  // namespace fragbok
