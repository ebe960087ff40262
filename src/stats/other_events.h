#pragma once
// Everything that is no kill: bomb plants, bombings, defusals, hostage
// rescues and suicides are counted; lines without statistics are dropped; the
// rest is recorded in the error log as unknown entries.

#include <cstdint>
#include <string_view>

#include "run/error_log.h"
#include "stats/player_table.h"

namespace fragbok {

struct ObjectiveState {
  /// The player who planted the bomb most recently in the whole run; 0 for none.
  int32_t LastPlanter = 0;
};

void HandleOtherEvent(std::string_view line, std::string_view log_name, int64_t line_number,
                      PlayerTable& players, ErrorLog& errors, ObjectiveState& objectives);

}  // namespace fragbok
