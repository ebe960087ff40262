// Sorting server log lines: the ordered table of fixed-position tests and
// keyword scans, each with a line it takes and a near miss that passes on.

#include "logs/classifier.h"

#include <gtest/gtest.h>

#include <string>

#include "run/error_log.h"
#include "stats/line_rules.h"
#include "stats/other_events.h"
#include "stats/player_table.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::LogLine;
using testing::MemoryRecords;

// The 25-character time-stamp prefix without its last character, so that the
// text after it starts at position 25.
const std::string kPrefix24 = "L 05/23/2004 - 12:00:00:";
// The same without its last two characters: text after it starts at 24.
const std::string kPrefix23 = "L 05/23/2004 - 12:00:00";

// A short identity for hand-counted positions: the opening quote stands at
// 26, the closing quote at 36, so a keyword after one blank starts at 38.
const std::string kA = "\"A<1><B><>\"";

struct ClassifyCase {
  const char* what;
  std::string line;
  LineKind kind;
  ClassifierStep step;
  size_t position;  // checked for joins and renames only
};

const ClassifyCase kClassifyCases[] = {
    // 1: the closing line, tested before anything else.
    {"closing line", LogLine("Log file closed"), LineKind::kLogClosed, kStepLogClosed, 0},
    {"closing line whatever its first character", "X" + LogLine("Log file closed").substr(1),
     LineKind::kLogClosed, kStepLogClosed, 0},
    {"closing line in lower case", LogLine("log file closed"), LineKind::kEvent, kStepEvent, 0},
    {"closing line one position late", LogLine(" Log file closed"), LineKind::kEvent, kStepEvent,
     0},
    {"closing text cut short by the line's end", LogLine("Log file close"), LineKind::kEvent,
     kStepEvent, 0},

    // 2: the opening line.
    {"opening line", LogLine("Log file started (file \"logs/L0523000.log\") (game \"cstrike\")"),
     LineKind::kSkip, kStepLogStarted, 0},
    {"opening line whatever its first character", "#" + LogLine("Log file started").substr(1),
     LineKind::kSkip, kStepLogStarted, 0},
    {"opening line with a capital F", LogLine("Log File started"), LineKind::kEvent, kStepEvent, 0},

    // 3: lines that are no log lines.
    {"empty line", "", LineKind::kSkip, kStepNotALogLine, 0},
    {"line not starting with L", "X 05/23/2004 - 12:00:00: " + kA + " killed " + kA,
     LineKind::kSkip, kStepNotALogLine, 0},
    {"line starting with a blank", " " + LogLine("x"), LineKind::kSkip, kStepNotALogLine, 0},
    {"lower-case l starts a log line too",
     "l" + LogLine("World triggered \"Round_Start\"").substr(1), LineKind::kSkip,
     kStepWorldTriggered, 0},
    {"a lone L goes on to the events", "L", LineKind::kEvent, kStepEvent, 0},

    // 4: chat, a ">" with "say" three positions after it, anywhere in the line.
    {"chat", LogLine("\"Bob<2><STEAM_0:1:1><CT>\" say \"hello\""), LineKind::kSkip, kStepChat, 0},
    {"team chat", LogLine("\"Bob<2><STEAM_0:1:1><CT>\" say_team \"rush B\""), LineKind::kSkip,
     kStepChat, 0},
    {"chat containing joined", LogLine("\"Bob<2><STEAM_0:1:1><CT>\" say \"who joined?\""),
     LineKind::kSkip, kStepChat, 0},
    {"\">\" at position 2 counts", "L>  say", LineKind::kSkip, kStepChat, 0},
    {"say four positions after the \">\"", LogLine("\"Bob<2><S><CT>\"  say \"hi\""),
     LineKind::kEvent, kStepEvent, 0},
    {"Say with a capital", LogLine("\"Bob<2><S><CT>\" Say \"hi\""), LineKind::kEvent, kStepEvent,
     0},
    {"say cut short by the line's end", LogLine("\"Bob<2><S><CT>\" sa"), LineKind::kEvent,
     kStepEvent, 0},

    // 5: the "joined" scan, start positions 25 to the line's length less 6.
    {"team join", LogLine(kA + " joined team \"CT\""), LineKind::kJoin, kStepJoined, 38},
    {"joined as the line's last six characters is not seen", LogLine(kA + " joined"),
     LineKind::kEvent, kStepEvent, 0},
    {"joined with one character after it", LogLine(kA + " joined."), LineKind::kJoin, kStepJoined,
     38},
    {"joined at position 25", kPrefix24 + "joined team \"CT\"", LineKind::kJoin, kStepJoined, 25},
    {"joined at position 24 is not scanned", kPrefix23 + "joined team \"CT\"", LineKind::kEvent,
     kStepEvent, 0},
    {"Joined with a capital", LogLine(kA + " Joined team \"CT\""), LineKind::kEvent, kStepEvent, 0},
    {"the first joined from the left", LogLine("\"joined<1><S><>\" joined team \"CT\""),
     LineKind::kJoin, kStepJoined, 27},
    // The victim's name holds the keyword: the join handler gets the line.
    {"kill of a player named joiner",
     LogLine(kA + " killed \"joined<2><S><TERRORIST>\" with \"ak47\""), LineKind::kJoin,
     kStepJoined, 46},
    {"Server text with joined", LogLine("Server say \"Bob joined the clan\""), LineKind::kJoin,
     kStepJoined, 42},

    // 6 to 13: the event text begins with a keyword (step 9: the whole line).
    {"Server", LogLine("Server cvars start"), LineKind::kSkip, kStepServer, 0},
    {"server in lower case", LogLine("server cvars start"), LineKind::kEvent, kStepEvent, 0},
    {"Server one position late", LogLine(" Server cvars start"), LineKind::kEvent, kStepEvent, 0},
    {"[STATSX]", LogLine("[STATSX] top15 written"), LineKind::kSkip, kStepStatsx, 0},
    {"[STATSx]", LogLine("[STATSx] top15 written"), LineKind::kEvent, kStepEvent, 0},
    {"[META]", LogLine("[META] ini: Begin reading plugins"), LineKind::kSkip, kStepMeta, 0},
    {"[META] cut short", LogLine("[META"), LineKind::kEvent, kStepEvent, 0},
    {"loaded", "loaded plugin \"admin.amxx\"", LineKind::kSkip, kStepLoaded, 0},
    {"Loaded with a capital", "Loaded plugin \"admin.amxx\"", LineKind::kEvent, kStepEvent, 0},
    {"loaded at position 26 is no test", LogLine("loaded plugin"), LineKind::kEvent, kStepEvent, 0},
    {"[NSV]", LogLine("[NSV] monitor started"), LineKind::kSkip, kStepNsv, 0},
    {"[NSV] one position late", LogLine(" [NSV] monitor started"), LineKind::kEvent, kStepEvent, 0},
    {"[PHPUA]", LogLine("[PHPUA] uptime 3h"), LineKind::kSkip, kStepPhpua, 0},
    {"[PHPUA cut short", LogLine("[PHPUA"), LineKind::kEvent, kStepEvent, 0},
    {"Rcon", LogLine("Rcon: \"rcon 1234 \"pw\" status\" from \"10.0.0.1:27005\""), LineKind::kSkip,
     kStepRcon, 0},
    {"RCON", LogLine("RCON: \"rcon 1234 \"pw\" status\""), LineKind::kEvent, kStepEvent, 0},
    {"[BOOSTER]", LogLine("[BOOSTER] fps 1000"), LineKind::kSkip, kStepBooster, 0},
    {"[Booster]", LogLine("[Booster] fps 1000"), LineKind::kEvent, kStepEvent, 0},

    // 14 to 16: keywords anywhere from position 26 on.
    {"USERID validated", LogLine(kA + " STEAM USERID validated"), LineKind::kSkip, kStepValidated,
     0},
    {"USERID validated as the line's end", LogLine("USERID validated"), LineKind::kSkip,
     kStepValidated, 0},
    {"USERID Validated", LogLine(kA + " STEAM USERID Validated"), LineKind::kEvent, kStepEvent, 0},
    {"USERID validate cut short", LogLine(kA + " STEAM USERID validate"), LineKind::kEvent,
     kStepEvent, 0},
    {"connected", LogLine(kA + " connected, address \"10.0.0.7:27005\""), LineKind::kSkip,
     kStepConnected, 0},
    {"disconnected", LogLine(kA + " disconnected"), LineKind::kSkip, kStepConnected, 0},
    {"connected as the line's last nine characters", LogLine(kA + " connected"), LineKind::kSkip,
     kStepConnected, 0},
    {"connected at position 25 is not scanned", kPrefix24 + "connected", LineKind::kEvent,
     kStepEvent, 0},
    {"Connected", LogLine(kA + " Connected"), LineKind::kEvent, kStepEvent, 0},
    {"kill of a player whose name holds connected",
     LogLine(kA + " killed \"disconnected<2><S><CT>\" with \"usp\""), LineKind::kSkip,
     kStepConnected, 0},
    {"kill by a player whose name holds USERID validated",
     LogLine("\"USERID validated<3><S><CT>\" killed " + kA + " with \"usp\""), LineKind::kSkip,
     kStepValidated, 0},
    {"entered the game", LogLine(kA + " entered the game"), LineKind::kSkip, kStepEntered, 0},
    {"entered the Game", LogLine(kA + " entered the Game"), LineKind::kEvent, kStepEvent, 0},
    {"entered the gam cut short", LogLine(kA + " entered the gam"), LineKind::kEvent, kStepEvent,
     0},
    {"kill of a player named entered the game",
     LogLine(kA + " killed \"entered the game<2><S><CT>\" with \"usp\""), LineKind::kSkip,
     kStepEntered, 0},

    // 17: the rename scan, 26 to the line's end.
    {"name change", LogLine(kA + " changed name to \"C\""), LineKind::kRename, kStepRenamed, 38},
    {"changed name to as the line's end", LogLine(kA + " changed name to"), LineKind::kRename,
     kStepRenamed, 38},
    {"changed name to at position 25 is not scanned", kPrefix24 + "changed name to \"x\"",
     LineKind::kEvent, kStepEvent, 0},
    {"changed Name to", LogLine(kA + " changed Name to \"C\""), LineKind::kEvent, kStepEvent, 0},
    {"a name holding connected changes name",
     LogLine("\"connected<1><S><>\" changed name to \"x\""), LineKind::kSkip, kStepConnected, 0},

    // 18: world events.
    {"World triggered", LogLine("World triggered \"Round_Start\""), LineKind::kSkip,
     kStepWorldTriggered, 0},
    {"World triggered one position late", LogLine(" World triggered \"Round_Start\""),
     LineKind::kEvent, kStepEvent, 0},
    {"World Triggered", LogLine("World Triggered \"Round_Start\""), LineKind::kEvent, kStepEvent,
     0},

    // 19: everything else.
    {"kill", LogLine(kA + " killed \"V<2><S><TERRORIST>\" with \"m4a1\""), LineKind::kEvent,
     kStepEvent, 0},
    {"bomb plant", LogLine(kA + " triggered \"Planted_The_Bomb\""), LineKind::kEvent, kStepEvent,
     0},
    {"a log line of only its prefix", LogLine(""), LineKind::kEvent, kStepEvent, 0},
};

TEST(ClassifyLine, EachStepTakesItsLinesAndPassesNearMisses) {
  for (const ClassifyCase& c : kClassifyCases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.line);
    Classification got = ClassifyLine(c.line);
    EXPECT_EQ(got.kind(), c.kind);
    EXPECT_EQ(got.step, c.step);
    if (c.kind == LineKind::kJoin || c.kind == LineKind::kRename) {
      EXPECT_EQ(got.position, c.position);
    }
  }
}

// Hand-counted positions above rely on the helper's prefix being 25 characters.
TEST(ClassifyLine, TheEventTextStartsAtPosition26) {
  ASSERT_EQ(LogLine("").size(), 25u);
  ASSERT_EQ(kPrefix24.size(), 24u);
  ASSERT_EQ(kA.size(), 11u);
}

// Lines of "L", filler and a keyword, so that nothing but the keyword can
// match: the answer depends only on where the keyword stands and how much of
// the line follows it, never on the line's length as such.
std::string Filler(size_t count) { return std::string(count, 'x'); }
std::string KeywordAt(size_t position, std::string_view keyword, size_t after) {
  return "L" + Filler(position - 2) + std::string(keyword) + Filler(after);
}

struct ScanRule {
  std::string_view keyword;
  LineKind kind;
  ClassifierStep step;
};

const ScanRule kScanRules[] = {
    {"joined", LineKind::kJoin, kStepJoined},
    {"USERID validated", LineKind::kSkip, kStepValidated},
    {"connected", LineKind::kSkip, kStepConnected},
    {"entered the game", LineKind::kSkip, kStepEntered},
    {"changed name to", LineKind::kRename, kStepRenamed},
};

TEST(ClassifyLine, KeywordScansAtEveryPosition) {
  for (const ScanRule& rule : kScanRules) {
    for (size_t position = 2; position <= 140; ++position) {
      for (size_t after : {0, 1, 2, 7, 8, 9, 15, 16, 17, 33, 48}) {
        std::string line = KeywordAt(position, rule.keyword, after);
        // "joined" is looked for from 25 (always examined) to the length less 6; the
        // others from 26 on, wherever they fit.
        bool found = rule.step == kStepJoined ? position == 25 || (position > 25 && after >= 1)
                                              : position >= 26;
        SCOPED_TRACE(line);
        Classification got = ClassifyLine(line);
        if (found) {
          EXPECT_EQ(got.step, rule.step);
          EXPECT_EQ(got.kind(), rule.kind);
          if (rule.kind != LineKind::kSkip) {
            EXPECT_EQ(got.position, position);
          }
        } else {
          EXPECT_EQ(got.step, kStepEvent);
        }
        if (HasFailure()) return;
      }
    }
  }
}

TEST(ClassifyLine, TheFirstOccurrenceInRangeIsTheOneHandedOn) {
  for (const ScanRule& rule : {kScanRules[0], kScanRules[4]}) {
    size_t first_start = rule.step == kStepJoined ? 25 : 26;
    for (size_t early = 2; early < first_start; ++early) {
      for (size_t gap = 0; gap <= 40; ++gap) {
        std::string line = KeywordAt(early, rule.keyword, gap) + std::string(rule.keyword) + "x";
        size_t second = early + rule.keyword.size() + gap;
        SCOPED_TRACE(line);
        Classification got = ClassifyLine(line);
        if (second >= first_start) {
          EXPECT_EQ(got.kind(), rule.kind);
          EXPECT_EQ(got.position, second);
        } else {
          EXPECT_EQ(got.step, kStepEvent);
        }
        if (HasFailure()) return;
      }
    }
  }
}

TEST(ClassifyLine, ChatAtEveryPosition) {
  for (size_t j = 2; j <= 140; ++j) {
    for (size_t after : {0, 1, 5, 20}) {
      SCOPED_TRACE(::testing::Message() << "> at " << j << ", " << after << " after");
      EXPECT_EQ(ClassifyLine(KeywordAt(j, ">xxsay", after)).step, kStepChat);
      // "say" two or four positions after the ">" is no chat.
      EXPECT_EQ(ClassifyLine(KeywordAt(j, ">xsay", after)).step, kStepEvent);
      EXPECT_EQ(ClassifyLine(KeywordAt(j, ">xxxsay", after)).step, kStepEvent);
      // Chat decides before any keyword standing in front of it.
      EXPECT_EQ(ClassifyLine(KeywordAt(30, "joined", j) + ">xxsay").step, kStepChat);
      if (HasFailure()) return;
    }
  }
}

// Where two keywords stand in one line, the table's order decides, not
// which comes first in the line.
TEST(ClassifyLine, TheEarlierStepWinsWhereverItsKeywordStands) {
  for (size_t first = 26; first <= 90; ++first) {
    for (size_t gap : {0, 1, 9, 16, 31}) {
      std::string connected_then_joined = KeywordAt(first, "connected", gap) + "joined!";
      std::string joined_then_connected = KeywordAt(first, "joined", gap) + "connected";
      std::string renamed_then_connected = KeywordAt(first, "changed name to", gap) + "connected";
      std::string entered_then_validated =
          KeywordAt(first, "entered the game", gap) + "USERID validated";
      SCOPED_TRACE(::testing::Message() << first << " " << gap);
      EXPECT_EQ(ClassifyLine(connected_then_joined).step, kStepJoined);
      EXPECT_EQ(ClassifyLine(connected_then_joined).position, first + 9 + gap);
      EXPECT_EQ(ClassifyLine(joined_then_connected).step, kStepJoined);
      EXPECT_EQ(ClassifyLine(renamed_then_connected).step, kStepConnected);
      EXPECT_EQ(ClassifyLine(entered_then_validated).step, kStepValidated);
      if (HasFailure()) return;
    }
  }
}

// What a line does to the table and the error log once it is sorted.
class ProcessLineTest : public ::testing::Test {
 protected:
  bool Process(const std::string& line) {
    ++line_number_;
    LineContext context{players_, errors_, objectives_, "l0523000.log", line_number_};
    return ProcessLine(line, testing::FactsOf(line), context);
  }

  std::string Records() { return errors_.text(); }

  MemoryRecords errors_;
  PlayerTable players_{1000};
  ObjectiveState objectives_;
  int64_t line_number_ = 0;
};

// A kill's "killed" is the first one after the event text's second double
// quote: told at once where it stands one space after that quote, else found
// in the pass that also reads the other events' texts.
TEST(ReadLineFacts, AKillIsTheFirstKilledAfterTheSecondQuote) {
  struct Case {
    const char* what;
    std::string event;
    size_t killed_at;      // 1-based in the whole line, 0 for no kill
    OtherOutcome outcome;  // for a line without a kill
  };
  const Case cases[] = {
      {"the common shape", kA + " killed \"V<2><S><CT>\" with \"x\"", 38, OtherOutcome::kUnknown},
      {"a quote in the killer's name", "\"A\"B<1><S><>\" killed \"V<2><S><CT>\" with \"x\"", 40,
       OtherOutcome::kUnknown},
      {"two blanks before killed", kA + "  killed \"V<2><S><CT>\" with \"x\"", 39,
       OtherOutcome::kUnknown},
      {"killed after another event's text", kA + " triggered \"x\" killed \"V<2><S><CT>\"", 52,
       OtherOutcome::kUnknown},
      {"killed blocks after a triggered",
       kA + " triggered \"Planted_The_Bomb_and_then_some_more_text\" killed \"V<2><S><CT>\"", 91,
       OtherOutcome::kUnknown},
      {"killed quoted in a suicide", kA + " committed suicide with \"killed\"", 62,
       OtherOutcome::kUnknown},
      {"killed in the name only", "\"killed<1><S><T>\" triggered \"Planted_The_Bomb\"", 0,
       OtherOutcome::kPlant},
      {"one quote only", "\"A killed<1><S><T> committed suicide", 0, OtherOutcome::kSuicide},
      {"no killed", kA + " committed suicide with \"world\"", 0, OtherOutcome::kSuicide},
      {"no test takes it", kA + " attacked \"V<2><S><CT>\" with \"x\"", 0, OtherOutcome::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line = LogLine(c.event);
    LineFacts facts;
    ReadLineFacts(line, facts);
    ASSERT_EQ(facts.classified.step, kStepEvent);
    EXPECT_EQ(FindKill(line), c.killed_at);
    ASSERT_EQ(facts.holds_kill, c.killed_at != 0);
    if (c.killed_at != 0) {
      EXPECT_EQ(line.substr(c.killed_at - 1, 6), "killed");
      KillFacts want;
      ReadKill(line, c.killed_at, want);
      EXPECT_EQ(facts.kill.killer.start, want.killer.start);
      EXPECT_EQ(facts.kill.killer.size, want.killer.size);
      EXPECT_EQ(facts.kill.victim.start, want.victim.start);
      EXPECT_EQ(facts.kill.victim.size, want.victim.size);
      EXPECT_EQ(facts.kill.killer_team, want.killer_team);
      EXPECT_EQ(facts.kill.victim_team, want.victim_team);
    } else {
      EXPECT_EQ(facts.other.outcome, c.outcome);
    }
  }
}

TEST_F(ProcessLineTest, OnlyTheClosingLineEndsTheFile) {
  EXPECT_FALSE(Process(LogLine("Log file closed")));
  EXPECT_TRUE(Process(LogLine("Log file started")));
  // Only the first 15 characters of the event text are compared.
  EXPECT_FALSE(Process(LogLine("Log file closed early")));
  EXPECT_TRUE(Process(LogLine("Log file Closed")));
  EXPECT_TRUE(Process(""));
}

TEST_F(ProcessLineTest, SkippedLinesLeaveNoTrace) {
  for (const char* event : {"\"Bob<2><S><CT>\" say \"Al joined late\"",
                            "\"Bob<2><S><CT>\" connected, address \"10.0.0.7:27005\"",
                            "\"Bob<2><S><CT>\" entered the game", "Server cvars start",
                            "World triggered \"Round_Start\"", "Rcon: \"rcon 1 \"pw\" status\""}) {
    SCOPED_TRACE(event);
    EXPECT_TRUE(Process(LogLine(event)));
  }
  EXPECT_TRUE(Process("loaded plugin \"admin.amxx\""));
  EXPECT_TRUE(Process("Q 05/23/2004 - 12:00:00: unknown words"));
  EXPECT_EQ(players_.PlayerCount(), 0);
  EXPECT_EQ(Records(), "");
}

TEST_F(ProcessLineTest, EventLinesGoToTheKillScanThenTheOtherEvents) {
  Process(LogLine("\"K<1><S><CT>\" killed \"V<2><S><TERRORIST>\" with \"m4a1\""));
  Process(LogLine("\"S<3><S><CT>\" committed suicide with \"world\""));
  Process("L");
  ASSERT_EQ(players_.PlayerCount(), 3);
  EXPECT_EQ(players_.PlayerName[1], "K");
  EXPECT_EQ(players_.Kills[1], 1);
  EXPECT_EQ(players_.Deaths[2], 1);
  EXPECT_EQ(players_.PlayerName[3], "S");
  EXPECT_EQ(players_.Suicides[3], 1);
  // The lone "L" reaches the last test and is recorded with its line number.
  EXPECT_EQ(Records(), "l0523000.log - Unknown Entry At Line  3\r\n***L***\r\n");
}

}  // namespace
}  // namespace fragbok
