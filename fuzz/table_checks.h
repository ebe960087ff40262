#pragma once
// What the fuzz targets check of the player table after each line: the
// table never holds more players than its capacity, a line adds at most the
// two players it names, every name a line gives lies inside it, teams and
// bot marks hold known values, and counters and bot marks never go down.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "logs/classifier.h"
#include "logs/identity_scan.h"
#include "stats/counters.h"
#include "stats/line_rules.h"
#include "stats/player_table.h"

// The checks themselves are left out of the coverage that steers the
// fuzzer: their branches say nothing about the rules, and tracing their many
// comparisons would cost more than the rules do.
#define FUZZ_CHECK __attribute__((no_sanitize("coverage")))

namespace fragbok {

[[noreturn]] inline void Broken(const char* promise, std::string_view line = {}) {
  std::fprintf(stderr, "broken promise: %s\n", promise);
  if (!line.empty()) {
    std::fprintf(stderr, "line (%zu bytes): ", line.size());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::abort();
}

#define PROMISE(condition, ...)                                      \
  do {                                                               \
    if (!(condition)) Broken(#condition __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

struct SlotState {
  std::string name;
  int32_t counters[kCounterCount];
  int16_t bot;
};

/// The table's slots as they stand, written over `slots`, whose room is
/// kept from one line to the next.
FUZZ_CHECK inline void Snapshot(const PlayerTable& players, std::vector<SlotState>& slots) {
  slots.resize(static_cast<size_t>(players.PlayerCount()));
  for (size_t s = 1; s <= slots.size(); ++s) {
    SlotState& state = slots[s - 1];
    state.name.assign(players.PlayerName[s]);
    for (size_t c = 0; c < kCounterCount; ++c) {
      state.counters[c] = (players.*kCounters[c].column)[s];
    }
    state.bot = players.BotFlag[s];
  }
}

// A name is cut from the line itself: from the first character of the
// event's identity (position 27) on, never from outside the line.
FUZZ_CHECK inline bool LiesInside(std::string_view line, std::string_view name) {
  constexpr size_t kNameIndex = kNameStart - 1;
  if (line.size() < kNameIndex + name.size()) return false;
  return line.find(name, kNameIndex) != std::string_view::npos;
}

FUZZ_CHECK inline void CheckTable(PlayerTable& players, const std::vector<SlotState>& before,
                                  int64_t capacity, std::string_view line) {
  int32_t count = players.PlayerCount();
  PROMISE(count >= static_cast<int32_t>(before.size()), line);
  PROMISE(count <= capacity, line);
  PROMISE(count <= static_cast<int32_t>(before.size()) + 2, line);  // a kill names two players
  for (int32_t i = 1; i <= count; ++i) {
    auto s = static_cast<size_t>(i);
    PROMISE(players.BotFlag[s] == 0 || players.BotFlag[s] == 1, line);
    int32_t team = players.Team[s];
    PROMISE(team == 0 || team == 1 || team == 2 || team == 5, line);
    bool known = s <= before.size();
    const std::string& name = players.PlayerName[s];
    if (!known || name != before[s - 1].name) PROMISE(LiesInside(line, name), line);
    if (!known) continue;
    const SlotState& was = before[s - 1];
    PROMISE(players.BotFlag[s] >= was.bot, line);
    for (size_t c = 0; c < kCounterCount; ++c) {
      PROMISE((players.*kCounters[c].column)[s] >= was.counters[c], line);
    }
  }
}

/// Carries `line` out through the rules and checks the table against its
/// slots before: whether the log goes on after it. A full table is the one
/// failure the rules may meet; it sets `table_full`, and the log ends there.
FUZZ_CHECK inline bool CarryOutChecked(std::string_view line, const LineFacts& facts,
                                       LineContext& context, int64_t capacity,
                                       std::vector<SlotState>& before, bool& table_full) {
  PlayerTable& players = context.players;
  Snapshot(players, before);
  bool go_on = true;
  try {
    go_on = ProcessLine(line, facts, context);
  } catch (const Failure& failure) {
    PROMISE(failure.code() == kCapacityOverflow, line);
    PROMISE(players.PlayerCount() == capacity, line);
    table_full = true;
  }
  CheckTable(players, before, capacity, line);
  return go_on && !table_full;
}

}  // namespace fragbok
