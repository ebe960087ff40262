// The log reader lets a line's scans read on past its end, into the next
// line's bytes: what they find there must never count. Every line here is cut
// at every length and scanned with the rest of its text still after it, so a
// keyword, a kill or a quote cut by the line's end stands just past it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "logs/classifier.h"

namespace fragbok {
namespace {

const char* const kLines[] = {
    "L 05/23/2026 - 12:00:01: \"Al<2><STEAM_0:1:2><CT>\" killed \"Bo<3><BOT><TERRORIST>\" with "
    "\"ak47\"",
    "L 05/23/2026 - 12:00:01: \"Al<2><STEAM_0:1:2><>\" joined team \"CT\"",
    "L 05/23/2026 - 12:00:01: \"Al<2><STEAM_0:1:2><CT>\" changed name to \"Bob\"",
    "L 05/23/2026 - 12:00:01: \"Al<2><STEAM_0:1:2><CT>\" say \"joined connected\"",
    "L 05/23/2026 - 12:00:01: \"Al<2><STEAM_0:1:2><CT>\" disconnected",
    "L 05/23/2026 - 12:00:01: \"Al<2><STEAM_0:1:2><>\" entered the game",
    "L 05/23/2026 - 12:00:01: \"Al<2><STEAM_0:1:2><>\" STEAM USERID validated",
    "L 05/23/2026 - 12:00:01: \"Al<2><STEAM_0:1:2><TERRORIST>\" triggered \"Planted_The_Bomb\"",
    "L 05/23/2026 - 12:00:01: \"Al<2><STEAM_0:1:2><CT>\" committed suicide with \"world\"",
    "L 05/23/2026 - 12:00:01: Team \"CT\" triggered \"Target_Bombed\"",
};

TEST(ScanPastEnd, BytesAfterTheLineNeverCount) {
  for (const char* text : kLines) {
    std::string full = std::string(text) + "\r\nL 05/23/2026 - 12:00:02: killed joined say";
    for (size_t size = 0; size <= full.size(); ++size) {
      std::string_view line(full.data(), size);
      std::string alone(line);  // nothing readable after it
      size_t readable = full.size() - size;
      SCOPED_TRACE(alone);
      Classification want = ClassifyLine(alone);
      Classification got = ClassifyLine(line, readable);
      ASSERT_EQ(got.kind, want.kind);
      ASSERT_EQ(got.step, want.step);
      ASSERT_EQ(got.position, want.position);
      LineFacts facts;
      ReadLineFacts(line, facts, readable);
      LineFacts expected = ReadLineFacts(alone);
      ASSERT_EQ(facts.kill.killed_at, expected.kill.killed_at);
      ASSERT_EQ(facts.kill.killer_end, expected.kill.killer_end);
      ASSERT_EQ(facts.kill.victim_end, expected.kill.victim_end);
      ASSERT_EQ(facts.kill.killer_hash, expected.kill.killer_hash);
      ASSERT_EQ(facts.kill.victim_hash, expected.kill.victim_hash);
      if (want.kind == LineKind::kEvent && expected.kill.killed_at == 0) {
        ASSERT_EQ(facts.other.outcome, expected.other.outcome);
        ASSERT_EQ(facts.other.name_size, expected.other.name_size);
        ASSERT_EQ(facts.other.name_hash, expected.other.name_hash);
      }
      if (want.kind == LineKind::kJoin) {
        ASSERT_EQ(facts.join.usable, expected.join.usable);
        ASSERT_EQ(facts.join.team, expected.join.team);
        ASSERT_EQ(facts.join.name_hash, expected.join.name_hash);
      }
      if (want.kind == LineKind::kRename) {
        ASSERT_EQ(facts.rename.usable, expected.rename.usable);
        ASSERT_EQ(facts.rename.name_hash, expected.rename.name_hash);
        ASSERT_EQ(facts.rename.new_name_size, expected.rename.new_name_size);
      }
    }
  }
}

}  // namespace
}  // namespace fragbok
