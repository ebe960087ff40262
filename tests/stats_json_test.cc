// stats.json, the rankings as data: names as JSON text whatever bytes the
// players chose, the time with its offset from UTC, and whole runs whose file
// is checked against its JSON Schema by a real validator and read back
// against the page beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "run/run_program.h"
#include "test_support.h"

namespace fragbok::testing {
namespace {

std::string JsonString(std::string_view bytes) {
  std::string out;
  AppendJsonString(out, bytes);
  return out;
}

// Players' names, hostile ones first, with the string stats.json must hold
// for each: written from the rules, not taken from the program.
struct NameCase {
  const char* what;
  std::string name;
  std::string json;
};

std::vector<NameCase> HostileNames() {
  using namespace std::string_literals;
  return {
      {"quotes and backslashes", R"(Say "hi" \o/)", R"("Say \"hi\" \\o/")"},
      {"a script's end tag, and markup", "</script><b>&amp;",
       R"("\u003c/script\u003e\u003cb\u003e\u0026amp;")"},
      {"NUL", "nul\0byte"s, R"("nul\u0000byte")"},
      {"ESC and a terminal's colour", "esc\x1b[31mred", R"("esc\u001b[31mred")"},
      {"the short escapes", "a\tb\bc\fd", R"("a\tb\bc\fd")"},
      {"DEL is no control character for JSON", "del\x7f", "\"del\x7f\""},
      {"valid UTF-8 of two, three and four bytes", "\xc3\xa9 \xe5\x90\x8d \xf0\x9f\x8e\xae",
       "\"\xc3\xa9 \xe5\x90\x8d \xf0\x9f\x8e\xae\""},
      {"Latin-1 bytes become their characters", "Jos\xe9 M\xfcller",
       "\"Jos\xc3\xa9 M\xc3\xbcller\""},
      {"a lone continuation byte and a lone lead byte", "\x80x\xc3", "\"\xc2\x80x\xc3\x83\""},
      {"a sequence cut short by the next character", "\xe2\x82z", "\"\xc3\xa2\xc2\x82z\""},
      {"an overlong form", "\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},
      {"a surrogate", "\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xc2\x80\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\xc3\xb4\xc2\x90\xc2\x80\xc2\x80\""},
      {"the line separators a script does not allow",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       R"("a\u2028b\u2029")"},
      {"very long", std::string(100000, 'x') + "\xff",
       "\"" + std::string(100000, 'x') + "\xc3\xbf\""},
  };
}

TEST(JsonText, EveryNameBecomesAJsonStringOfTheSameText) {
  for (const NameCase& c : HostileNames()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JsonString(c.name), c.json);
  }
  EXPECT_EQ(JsonString(""), "\"\"");
}

TEST(LocalTimeText, TheTimeOfTheRunCarriesItsOffsetFromUtc) {
  struct Case {
    LocalTime time;
    const char* iso;
  };
  const Case cases[] = {
      {{2004, 5, 23, 21, 0, 0, 120}, "2004-05-23T21:00:00+02:00"},
      {{2004, 5, 23, 21, 0, 0, 0}, "2004-05-23T21:00:00+00:00"},
      {{1999, 12, 31, 23, 59, 59, -330}, "1999-12-31T23:59:59-05:30"},
      {{2026, 1, 2, 3, 4, 5, 345}, "2026-01-02T03:04:05+05:45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iso);
    EXPECT_EQ(c.time.IsoText(), c.iso);
  }
}

TEST(ReplacedFiles, AStopRemovesTheNewPageAndTheNewStatsJsonBothHalfWritten) {
  // There a file removed while it is open keeps its name until the exit.
  FRAGBOK_SKIP_ON_WINDOWS("a removed file's name stays while the program holds it open");
  TempFolder folder;
  folder.Write("stats.htm", "old page");
  folder.Write("stats.json", "old data");
  {
    OutputFile page, json;
    page.OpenToReplace(folder.path() / "stats.htm", 0);
    json.OpenToReplace(folder.path() / "stats.json", 0);
    page.Write("new page, half");
    page.Flush();
    json.Write("new data, half");
    json.Flush();
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      (void)entry;
      ++entries;
    }
    ASSERT_EQ(entries, 4u) << "both new files stand beside the old ones";
    RemoveUnfinishedReplacement();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"stats.htm", "stats.json"}));
    page.Discard();
    json.Discard();
  }
  EXPECT_EQ(folder.Read("stats.htm"), "old page");
  EXPECT_EQ(folder.Read("stats.json"), "old data");
}

// ---- Whole runs ----------------------------------------------------------------

const LocalTime kNow{2004, 5, 23, 21, 0, 0, 120};

struct JsonRun {
  int status;
  std::string messages;
};

JsonRun RunWith(const TempFolder& folder, bool json) {
  FixedClock clock(kNow);
  ScriptedKeyboard keyboard;
  RecordingView display;
  std::ostringstream messages;
  RunPlatform platform{folder.path(), clock, keyboard, display, messages};
  ScreenModel screen;
  RunOptions options;
  options.json = json;
  int status = RunProgram(platform, screen, options);
  return {status, messages.str()};
}

std::string BotIdentity(const std::string& name, int user, const std::string& team) {
  return "\"" + name + "<" + std::to_string(user) + "><BOT><" + team + ">\"";
}

// Two days: on the first, Alf kills Bea twice and waves (an unknown entry);
// on the second, a bot joins, every hostile name joins and is killed by
// Alf, the bot kills Bea, Alf kills the bot of his own team and the first
// hostile name kills itself; the log ends without its closing line.
void WriteLogs(const TempFolder& folder, const std::vector<NameCase>& names) {
  folder.Write("l0522000.log",
               Lines({Join("Alf", 2, "CT"), Join("Bea", 3, "TERRORIST"), Kill("Alf", 2, "Bea", 3),
                      Kill("Alf", 2, "Bea", 3), LogLine(Identity("Alf", 2) + " waved"), kClosed}));
  std::string day2 = LogLine(BotIdentity("Bot Ann", 4, "") + " joined team \"CT\"") + "\r\n";
  for (size_t i = 0; i < names.size(); ++i) {
    int user = 10 + static_cast<int>(i);
    day2 += Join(names[i].name, user, "TERRORIST") + "\r\n";
    day2 += Kill("Alf", 2, names[i].name, user) + "\r\n";
  }
  day2 += LogLine(BotIdentity("Bot Ann", 4, "CT") + " killed " + Identity("Bea", 3, "TERRORIST") +
                  " with \"m4a1\"") +
          "\r\n";
  day2 += LogLine(Identity("Alf", 2, "CT") + " killed " + BotIdentity("Bot Ann", 4, "CT") +
                  " with \"m4a1\"") +
          "\r\n";
  day2 += LogLine(Identity(names[0].name, 10, "TERRORIST") + " committed suicide with \"world\"") +
          "\r\n";
  folder.Write("l0523000.log", day2);
}

std::string FolderText(const std::filesystem::path& folder) { return folder.string(); }

// What tests/stats_json_check.py says of the folder's stats.json: its summary
// line when the file is valid under the schema and says what the page says,
// else the difference.
std::string CheckedSummary(const TempFolder& folder) {
  const std::string data = FRAGBOK_TEST_DATA;
  const std::string script = data + "/../stats_json_check.py";
  const std::string schema = data + "/../../docs/stats.schema.json";
  // Debian's interpreter, with Debian's python3-jsonschema.
  std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  TempFolder out;
  const std::string said = (out.path() / "said").string();
  std::string command = python + " '" + script + "' '" + schema + "' '" +
                        FolderText(folder.path()) + "' >'" + said + "' 2>&1";
  int status = std::system(command.c_str());
  std::string text = out.Read("said");
  if (status != 0) return "failed: " + text;
  return text;
}

TEST(StatsJson, EachFileIsValidAndSaysWhatThePageSays) {
  FRAGBOK_SKIP_ON_WINDOWS("the validator is Debian's python3-jsonschema");
  const std::vector<NameCase> names = HostileNames();
  const int hostile = static_cast<int>(names.size());
  // Alf, Bea, Bot Ann and the hostile names; the awards that someone won
  // with the default minimums: kills, deaths, team kills and suicides.
  struct Case {
    const char* what;
    std::vector<std::string> settings;
    int players;
    int awards;
    int ranked;
  };
  const Case cases[] = {
      {"every player", {"DaysToLog 2"}, 3 + hostile, 4, 3 + hostile},
      {"the top 3, bots left out",
       {"DisplayTop 3", "DaysToLog 2", "BotBlock 1"},
       3,
       4,
       2 + hostile},
      {"no Grim Reaper below 99 kills",
       {"MinAKill 99", "DaysToLog 2"},
       3 + hostile,
       3,
       3 + hostile},
  };
  // Day one's 6 lines; day two's bot, two lines a hostile name, three more.
  const int lines = 6 + 1 + 2 * hostile + 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder, twin;
    std::string config;
    for (const std::string& line : c.settings) config += line + "\r\n";
    config += "EOF\r\n";
    for (const TempFolder* f : {&folder, &twin}) {
      f->Write("fragbok.cfg", config);
      WriteLogs(*f, names);
    }
    JsonRun run = RunWith(folder, true);
    JsonRun plain = RunWith(twin, false);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(run.messages, plain.messages);
    EXPECT_EQ(CheckedSummary(folder),
              "players=" + std::to_string(c.players) + " awards=" + std::to_string(c.awards) +
                  " ranked=" + std::to_string(c.ranked) + " logs=2 lines=" + std::to_string(lines) +
                  " records=2 days=2004-05-22..2004-05-23 (2) "
                  "generated=2004-05-23T21:00:00+02:00\n");
    std::string json = folder.Read("stats.json");
    if (c.players == 3 + hostile) {
      for (const NameCase& name : names) {
        SCOPED_TRACE(name.what);
        EXPECT_NE(json.find("\"name\": " + name.json + ","), std::string::npos);
      }
    }
    // Without --json the page and the error log are the same, byte for byte,
    // and nothing else is written.
    EXPECT_EQ(folder.Read("stats.htm"), twin.Read("stats.htm"));
    EXPECT_EQ(folder.Read("fbkerr.log"), twin.Read("fbkerr.log"));
    EXPECT_FALSE(twin.Exists("stats.json"));
  }
}

TEST(StatsJson, ARunThatWritesNoPageLeavesItAsItWasAndSaysSo) {
  const std::string kept = "fragbok: stats.json: not written; the last one is left as it was\n";
  const std::string old = "{\"last run\": true}\n";
  struct Case {
    const char* what;
    void (*setup)(const TempFolder&);
    int status;
  };
  const Case cases[] = {
      {"no log line", [](const TempFolder&) {}, 0},
      {"no player",
       [](const TempFolder& f) {
         f.Write("l0523000.log", Lines({LogLine("World triggered \"Round_Start\""), kClosed}));
       },
       0},
      {"more players than MaxPlayers",
       [](const TempFolder& f) {
         std::string log;
         for (int i = 0; i <= 1000; ++i) log += Join("P" + std::to_string(i), i + 2, "CT") + "\r\n";
         f.Write("l0523000.log", log);
       },
       3},
      {"a log name that is a folder: the crash stop",
       [](const TempFolder& f) {
         f.Write("l0523000.log", Lines({Kill("Alf", 2, "Bea", 3), kClosed}));
         std::filesystem::create_directory(f.path() / "l0523001.log");
       },
       1},
  };
  for (const Case& c : cases) {
    for (bool had_one : {true, false}) {
      SCOPED_TRACE(std::string(c.what) +
                   (had_one ? ", after a stats.json" : ", where there was none"));
      TempFolder folder, twin;
      for (const TempFolder* f : {&folder, &twin}) {
        f->Write("fragbok.cfg", Config({"DaysToLog 1"}));
        c.setup(*f);
      }
      if (had_one) folder.Write("stats.json", old);
      JsonRun run = RunWith(folder, true);
      JsonRun plain = RunWith(twin, false);
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(plain.status, c.status);
      // The notices name each run's own folder.
      std::string twin_messages = plain.messages;
      const std::string twin_path = std::filesystem::canonical(twin.path()).string();
      const std::string path = std::filesystem::canonical(folder.path()).string();
      for (size_t at = twin_messages.find(twin_path); at != std::string::npos;
           at = twin_messages.find(twin_path, at + path.size())) {
        twin_messages.replace(at, twin_path.size(), path);
      }
      EXPECT_EQ(run.messages, twin_messages + kept);
      EXPECT_EQ(folder.Read("stats.json"), had_one ? old : "<absent>");
      EXPECT_EQ(folder.Read("stats.htm"), twin.Read("stats.htm"));
      for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".stats"))
            << "a new file left beside: " << entry.path();
      }
    }
  }
}

}  // namespace
}  // namespace fragbok::testing
