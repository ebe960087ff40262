// The log reader lets a line's scans read on past its end, into the next
// line's bytes: what they find there must never count. Every line here is cut
// at every length and scanned with the rest of its text still after it, so a
// keyword, a kill or a quote cut by the line's end stands just past it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "logs/classifier.h"
#include "test_support.h"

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
      ASSERT_EQ(got.kind(), want.kind());
      ASSERT_EQ(got.step, want.step);
      ASSERT_EQ(got.position, want.position);
      LineFacts facts;
      ReadLineFacts(line, facts, readable);
      ASSERT_TRUE(testing::SameFacts(facts, testing::FactsOf(alone)));
    }
  }
}

}  // namespace
}  // namespace fragbok
