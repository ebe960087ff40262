#pragma once
// The awards section and the footer of stats.htm, after the ranking table.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/config.h"
#include "base/date.h"
#include "report/page_writer.h"
#include "stats/counters.h"
#include "stats/player_table.h"

namespace fragbok {

/// Each counter has its award.
inline constexpr int kAwardCount = static_cast<int>(kCounterCount);
/// The holder slot of each award in the counters' order; 0 for no holder.
using AwardHolders = std::array<int32_t, kAwardCount>;

AwardHolders SelectAwards(const PlayerTable& players, const Settings& settings);

/// The time of writing, as the footer shows it.
struct FooterDate {
  Date date;
  std::string_view time;  // HH:MM:SS
};

/// The home page named in the footer link.
inline constexpr std::string_view kHomePageAddress = "https://fragbok.example.org/";

/// Writes the Top line, the award lines and the footer; `on_bots_note` is
/// called between the Top line and the awards when BotBlock is 1.
void WriteAwardsAndFooter(Page& page, const PlayerTable& players, const Settings& settings,
                          const AwardHolders& holders, int32_t ranked_count, const FooterDate& date,
                          const std::function<void()>& on_bots_note);

}  // namespace fragbok
