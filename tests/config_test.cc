// fragbok.cfg: keys matched by their first characters in table order, values
// cut from fixed columns, numbers read as the operator wrote them, and the
// limits that keep a careless setting from breaking the run.

#include "base/config.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

namespace fragbok {
namespace {

using namespace std::string_literals;

using testing::Lines;
using testing::ListingWith;
using testing::ReadConfiguration;

// The given lines with the server's CR LF ends, then the end line.
std::string Cfg(std::initializer_list<std::string> lines) { return testing::Config(lines); }

// One setting after a file was read: as read, and after the limits.
struct ConfigCase {
  // Shown through SCOPED_TRACE when a check fails. All cases run through the same few EXPECT
  // lines, so without this text a failure would not tell which file contents caused it.
  std::string what;
  // The whole content of fragbok.cfg as bytes. Most cases build it with Cfg, which adds CR LF and
  // the end line; cases about line ends or about text after EOF spell the bytes out themselves.
  std::string file;
  // A pointer to the member under test, so one loop can check any numeric setting. Number and Text
  // set exactly one of this and the text pointer below; the one left null tells the loop which
  // checks to skip.
  float Settings::*number = nullptr;
  // The value straight after ReadConfiguration, before any limit. It is compared with EXPECT_EQ,
  // not with a tolerance, so the literal must be the very single-precision value: 0.1f, not
  // something near it.
  float read = 0;
  // The value after ApplyLimits. For "DaysToLog .5" read is 0.5 and limited is 1, so a limit
  // applied too early, during reading, would fail the first check even though the final value is
  // right.
  float limited = 0;
  // Null in a numeric case. Unlike numbers, a text has one expected value only, checked once after
  // the limits, so these cases also show that ApplyLimits leaves texts as they were read.
  std::string Settings::*text = nullptr;
  // A std::string rather than a C string because one case expects a NUL byte inside the title, and
  // the comparison has to run past it.
  std::string text_value;
};

// For a setting that a limit may change: read comes first, then limited. Both are floats, so
// swapping them in a call compiles without a word and only shows as a failing case.
ConfigCase Number(std::string what, std::string file, float Settings::*setting, float read,
                  float limited) {
  // The braces fill ConfigCase in the order its fields are declared. Moving a field there means
  // changing this line and the one in Text as well.
  return {std::move(what), std::move(file), setting, read, limited, nullptr, ""};
}
// For a value that the limits leave alone. The overload is picked by the number of arguments
// alone. Many of its cases expect the default, for example 1000 for "maxplayers 2500", which
// proves that the line was ignored, not that it was read.
ConfigCase Number(std::string what, std::string file, float Settings::*setting, float value) {
  // Giving the same value twice still checks both stages: "DaysToLog 28" has to be 28 after
  // reading and 28 after the limit, which pins the upper edge from the inside, while "DaysToLog
  // 29" pins it from the outside.
  return Number(std::move(what), std::move(file), setting, value, value);
}
// The counterpart of Number for colours and whole-line texts.
ConfigCase Text(std::string what, std::string file, std::string Settings::*setting,
                std::string value) {
  // The null number pointer makes the loop skip both numeric checks, so the two zeros here are
  // never compared with anything.
  return {std::move(what), std::move(file), nullptr, 0, 0, setting, std::move(value)};
}

// Returned by reference, so the caller loops over the one table without copying its strings. The
// columns behind the cases count from 1: a value starts after the key and one separator, so SAkill
// has its value at column 8 and DaysToLog at column 11. In "StartSkills 50" the extra s takes the
// separator's place, the reading starts at the blank in column 12, and the number is still 50. In
// "SAtkill 9" column 6 is a letter, so the result is 0.
const std::vector<ConfigCase>& Cases() {
  // Static, so that the reference handed out stays valid and the table is built once, on the first
  // call. Two cases depend on the order inside ApplyLimits: with "MaxPlayers 500" and "DisplayTop
  // 0.5", MaxPlayers must be raised to 1000 before DisplayTop copies it, or DisplayTop would end
  // at 500. Colours start at column 7, two characters after a four-letter key, which is why "CCBG
  // #123456" with its single blank loses the # in column 6.
  static const std::vector<ConfigCase> cases = {
      // Which lines are which key.
      Number("any separator character", Cfg({"MaxPlayers=2500"}), &Settings::MaxPlayers, 2500),
      Number("a key in lower case is not the key", Cfg({"maxplayers 2500"}), &Settings::MaxPlayers,
             1000),
      Number("a line shorter than the key does not match", Cfg({"MaxPlayer 2500"}),
             &Settings::MaxPlayers, 1000),
      Number("a longer word that begins with the key is the key", Cfg({"StartSkills 50"}),
             &Settings::StartSkill, 50),
      Number("SAtkill is SAtk with its value at column 6", Cfg({"SAtkill 9"}), &Settings::SAtk, 0),
      Number("a blank before the key hides it", Cfg({" SAkill 5"}), &Settings::SAkill, 2),
      Number("a comment line is ignored", Cfg({"# SAkill 5", "", "SAkill 6"}), &Settings::SAkill,
             6),

      // Values at fixed columns.
      Number("value after two separators: leading blank skipped", Cfg({"SAkill  5"}),
             &Settings::SAkill, 5),
      Number("no separator: column 8 is past the line", Cfg({"SAkill5"}), &Settings::SAkill, 0),
      Number("the bare key gives 0", Cfg({"SAkill"}), &Settings::SAkill, 0),
      Number("only ten characters are read", Cfg({"SAkill 12345678901"}), &Settings::SAkill,
             1234567890.0f),
      Number("words after the number end it", Cfg({"SAkill 5 points"}), &Settings::SAkill, 5),
      Number("a blank inside the number ends it", Cfg({"SAkill 1 000"}), &Settings::SAkill, 1),
      Number("MaxPlayers at column 12", Cfg({"MaxPlayers 4000"}), &Settings::MaxPlayers, 4000),
      Number("MinADeath at column 11", Cfg({"MinADeath 3"}), &Settings::MinADeath, 3),
      Number("MinASuicide at column 13", Cfg({"MinASuicide 4"}), &Settings::MinASuicide, 4),

      // Number conversion.
      Number("plus sign", Cfg({"SAkill +7"}), &Settings::SAkill, 7),
      Number("minus sign", Cfg({"SAkill -7"}), &Settings::SAkill, -7),
      Number("negative fraction", Cfg({"SAkill -0.25"}), &Settings::SAkill, -0.25f),
      Number("a point with no fraction", Cfg({"SAkill 5."}), &Settings::SAkill, 5),
      Number("a fraction with no digits before the point", Cfg({"SAkill .5"}), &Settings::SAkill,
             0.5f),
      Number("signed fraction without leading digit", Cfg({"SAkill -.5"}), &Settings::SAkill,
             -0.5f),
      Number("exponent", Cfg({"SAkill 1e3"}), &Settings::SAkill, 1000),
      Number("exponent with capital E and sign", Cfg({"SAkill 1E+2"}), &Settings::SAkill, 100),
      Number("negative exponent", Cfg({"SAkill 25e-1"}), &Settings::SAkill, 2.5f),
      Number("point then exponent", Cfg({"SAkill 5.e1"}), &Settings::SAkill, 50),
      Number("exponent letter without digits is not read", Cfg({"SAkill 2e"}), &Settings::SAkill,
             2),
      Number("exponent sign without digits is not read", Cfg({"SAkill 2e+"}), &Settings::SAkill, 2),
      Number("exponent followed by a letter", Cfg({"SAkill 2E-x"}), &Settings::SAkill, 2),
      Number("a word gives 0", Cfg({"SAkill abc"}), &Settings::SAkill, 0),
      Number("inf is not a number", Cfg({"SAkill inf"}), &Settings::SAkill, 0),
      Number("nan is not a number", Cfg({"SAkill nan"}), &Settings::SAkill, 0),
      Number("hexadecimal prefix is not read", Cfg({"SAkill 0x1A"}), &Settings::SAkill, 0),
      Number("a leading zero is not octal", Cfg({"SAkill 010"}), &Settings::SAkill, 10),
      Number("a lone point gives 0", Cfg({"SAkill ."}), &Settings::SAkill, 0),
      Number("a lone sign gives 0", Cfg({"SAkill -"}), &Settings::SAkill, 0),
      Number("a sign then a blank gives 0", Cfg({"SAkill - 5"}), &Settings::SAkill, 0),
      Number("tabs and blanks before the number", Cfg({"SAkill \t 3"}), &Settings::SAkill, 3),
      Number("nearest single-precision value", Cfg({"SAkill 0.1"}), &Settings::SAkill, 0.1f),
      Number("an odd integer beyond 2^24 rounds to even", Cfg({"SAkill 16777217"}),
             &Settings::SAkill, 16777216.0f),
      Number("just below the largest single value", Cfg({"SAkill 3.40282e38"}), &Settings::SAkill,
             3.40282e38f),
      Number("too small for single precision becomes 0", Cfg({"SAkill 1e-50"}), &Settings::SAkill,
             0),

      // DaysToLog and BotBlock take two characters.
      Number("DaysToLog 14", Cfg({"DaysToLog 14"}), &Settings::DaysToLog, 14),
      Number("DaysToLog 2.5 reads 2.", Cfg({"DaysToLog 2.5"}), &Settings::DaysToLog, 2),
      Number("DaysToLog 1.5 reads 1.", Cfg({"DaysToLog 1.5"}), &Settings::DaysToLog, 1),
      Number("DaysToLog .5 is half a day, then 1", Cfg({"DaysToLog .5"}), &Settings::DaysToLog,
             0.5f, 1),
      Number("DaysToLog 123 reads 12", Cfg({"DaysToLog 123"}), &Settings::DaysToLog, 12),
      Number("DaysToLog 0 becomes 1", Cfg({"DaysToLog 0"}), &Settings::DaysToLog, 0, 1),
      Number("DaysToLog -5 becomes 1", Cfg({"DaysToLog -5"}), &Settings::DaysToLog, -5, 1),
      Number("DaysToLog a letter becomes 1", Cfg({"DaysToLog x"}), &Settings::DaysToLog, 0, 1),
      Number("DaysToLog 1 stays", Cfg({"DaysToLog 1"}), &Settings::DaysToLog, 1),
      Number("DaysToLog 28 stays", Cfg({"DaysToLog 28"}), &Settings::DaysToLog, 28),
      Number("DaysToLog 29 becomes 28", Cfg({"DaysToLog 29"}), &Settings::DaysToLog, 29, 28),
      Number("DaysToLog 99 becomes 28", Cfg({"DaysToLog 99"}), &Settings::DaysToLog, 99, 28),
      Number("BotBlock 1 stays", Cfg({"BotBlock 1"}), &Settings::BotBlock, 1),
      Number("BotBlock 0 stays", Cfg({"BotBlock 0"}), &Settings::BotBlock, 0),
      Number("BotBlock 1. is 1", Cfg({"BotBlock 1."}), &Settings::BotBlock, 1),
      Number("BotBlock 01 is 1", Cfg({"BotBlock 01"}), &Settings::BotBlock, 1),
      Number("BotBlock 2 becomes 0", Cfg({"BotBlock 2"}), &Settings::BotBlock, 2, 0),
      Number("BotBlock -1 becomes 0", Cfg({"BotBlock -1"}), &Settings::BotBlock, -1, 0),
      Number("BotBlock .5 becomes 0", Cfg({"BotBlock .5"}), &Settings::BotBlock, 0.5f, 0),
      Number("BotBlock 10 becomes 0", Cfg({"BotBlock 10"}), &Settings::BotBlock, 10, 0),

      // The other limits.
      Number("MaxPlayers 500 becomes 1000", Cfg({"MaxPlayers 500"}), &Settings::MaxPlayers, 500,
             1000),
      Number("MaxPlayers 999.9 becomes 1000", Cfg({"MaxPlayers 999.9"}), &Settings::MaxPlayers,
             999.9f, 1000),
      Number("MaxPlayers as a word becomes 1000", Cfg({"MaxPlayers many"}), &Settings::MaxPlayers,
             0, 1000),
      Number("MaxPlayers 5000 stays", Cfg({"MaxPlayers 5000"}), &Settings::MaxPlayers, 5000),
      Number("MaxPlayers keeps its fraction", Cfg({"MaxPlayers 1000.5"}), &Settings::MaxPlayers,
             1000.5f),
      Number("DisplayTop 0 shows every place", Cfg({"DisplayTop 0"}), &Settings::DisplayTop, 0,
             1000),
      Number("DisplayTop below 1 follows MaxPlayers", Cfg({"MaxPlayers 5000", "DisplayTop -3"}),
             &Settings::DisplayTop, -3, 5000),
      Number("DisplayTop follows MaxPlayers after its own limit",
             Cfg({"MaxPlayers 500", "DisplayTop 0.5"}), &Settings::DisplayTop, 0.5f, 1000),
      Number("DisplayTop 1 stays", Cfg({"DisplayTop 1"}), &Settings::DisplayTop, 1),
      Number("DisplayTop keeps its fraction", Cfg({"DisplayTop 10.5"}), &Settings::DisplayTop,
             10.5f),
      Number("DisplayTop above MaxPlayers stays", Cfg({"DisplayTop 20000"}), &Settings::DisplayTop,
             20000),
      Number("MinAKill 0 becomes 1", Cfg({"MinAKill 0"}), &Settings::MinAKill, 0, 1),
      Number("MinAKill -2 becomes 1", Cfg({"MinAKill -2"}), &Settings::MinAKill, -2, 1),
      Number("MinAKill 0.99 becomes 1", Cfg({"MinAKill 0.99"}), &Settings::MinAKill, 0.99f, 1),
      Number("MinAKill 1.5 stays", Cfg({"MinAKill 1.5"}), &Settings::MinAKill, 1.5f),
      Number("MinAKill 5 stays", Cfg({"MinAKill 5"}), &Settings::MinAKill, 5),
      Number("MinADeath 0 becomes 1", Cfg({"MinADeath 0"}), &Settings::MinADeath, 0, 1),
      Number("MinATK 0 becomes 1", Cfg({"MinATK 0"}), &Settings::MinATK, 0, 1),
      Number("MinASuicide 0 becomes 1", Cfg({"MinASuicide 0"}), &Settings::MinASuicide, 0, 1),
      Number("MinAHost 0 becomes 1", Cfg({"MinAHost 0"}), &Settings::MinAHost, 0, 1),
      Number("MinADefuse 0 becomes 1", Cfg({"MinADefuse 0"}), &Settings::MinADefuse, 0, 1),
      Number("MinABomb 0 becomes 1", Cfg({"MinABomb 0"}), &Settings::MinABomb, 0, 1),
      Number("weights have no limit", Cfg({"SAdeath -50"}), &Settings::SAdeath, -50),
      Number("StartSkill has no limit", Cfg({"StartSkill -100"}), &Settings::StartSkill, -100),

      // Colours: seven characters from column 7.
      Text("colour after two separators", Cfg({"CCBG  #123456"}), &Settings::CCBG, "#123456"),
      Text("colour after one separator loses its first character", Cfg({"CCBG #123456"}),
           &Settings::CCBG, "123456"),
      Text("only seven characters of a colour", Cfg({"CCTX  #abcdef99"}), &Settings::CCTX,
           "#abcdef"),
      Text("any two separators", Cfg({"CCBG::#00ff00"}), &Settings::CCBG, "#00ff00"),
      Text("a short colour", Cfg({"CCTB  red"}), &Settings::CCTB, "red"),
      Text("a bare colour key gives an empty colour", Cfg({"CCTB"}), &Settings::CCTB, ""),

      // Whole-line texts.
      Text("title", Cfg({"CTITLE My Server"}), &Settings::CTITLE, "My Server"),
      Text("title keeps its blanks", Cfg({"CTITLE   spaced out  "}), &Settings::CTITLE,
           "  spaced out  "),
      Text("title with markup", Cfg({"CTITLE:<b>Top</b>"}), &Settings::CTITLE, "<b>Top</b>"),
      Text("key and separator only: empty title", Cfg({"CTITLE "}), &Settings::CTITLE, ""),
      Text("the bare CTITLE key: empty title", Cfg({"CTITLE"}), &Settings::CTITLE, ""),
      Text("the bare CHEAD key: empty heading", Cfg({"CHEAD"}), &Settings::CHEAD, ""),
      Text("the bare CHOME key: empty home link", Cfg({"CHOME"}), &Settings::CHOME, ""),
      Text("heading", Cfg({"CHEAD Frag Masters"}), &Settings::CHEAD, "Frag Masters"),
      Text("home page", Cfg({"CHOME http://clan.example/"}), &Settings::CHOME,
           "http://clan.example/"),
      Text("home page in lower case stays as written", Cfg({"CHOME none"}), &Settings::CHOME,
           "none"),
      Text("a NUL byte is part of the title", Cfg({"CTITLE a\0b"s}), &Settings::CTITLE, "a\0b"s),
      Text("a lone CR ends a line", "CTITLE A\rCHEAD B\nEOF\n", &Settings::CTITLE, "A"),
      Text("the line after a lone CR is read", "CTITLE A\rCHEAD B\nEOF\n", &Settings::CHEAD, "B"),
      Text("LF line ends", "CTITLE Unix\nEOF\n", &Settings::CTITLE, "Unix"),

      // Repeated keys and the end line.
      Number("a key given twice keeps its last value", Cfg({"SAkill 5", "SAkill 7"}),
             &Settings::SAkill, 7),
      Text("a text given twice keeps its last value", Cfg({"CTITLE First", "CTITLE Second"}),
           &Settings::CTITLE, "Second"),
      Number("lines after EOF are never read", "EOF\r\nSAkill 7\r\n", &Settings::SAkill, 2),
      Number("a line starting with EOF ends the reading", "EOFX\r\nSAkill 7\r\nEOF\r\n",
             &Settings::SAkill, 2),
      Number("a number too large after EOF is never read", "EOF\r\nSAkill 1e39\r\n",
             &Settings::SAkill, 2),
      Number("EOF without a line end", "SAkill 4\r\nEOF", &Settings::SAkill, 4),
  };
  return cases;
}

// Each rule is kept alike whether or not the limits also warn.
TEST(Configuration, ReadsEachRuleOfTheFile) {
  // Each case runs twice, once for each form of ApplyLimits, with the same expected values. That
  // ties the two forms together: a rule changed in one of them only fails here in one of the two
  // passes.
  for (const ConfigCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    for (bool noting : {false, true}) {
      SCOPED_TRACE(noting ? "limits that warn" : "limits that do not warn");
      // Fresh objects for every pass. ApplyLimits changes the settings in place, so reusing them
      // would let the first pass hide an error of the second.
      Settings settings;
      SettingsNotes notes;
      // Has to come before the reading, which sets only the settings whose keys stand in the file.
      // Cases about ignored lines expect the defaults put in here, such as 2 for SAkill.
      SetDefaults(settings);
      // An assertion that ends the whole test, later cases included, when the file is refused:
      // after a throw the settings may be half read, and the checks below would only add noise.
      ASSERT_NO_THROW(ReadConfiguration(c.file, settings, notes));
      // This check must stay above ApplyLimits, which overwrites the value as read. After it,
      // "BotBlock 10" could no longer be told from "BotBlock 0".
      if (c.number != nullptr) {
        EXPECT_EQ(settings.*c.number, c.read) << "as read";
      }
      // The choice is between the two overloads, with and without notes. Reading takes the notes
      // in both passes, so only the limits differ between them.
      if (noting) {
        ApplyLimits(settings, notes);
      } else {
        ApplyLimits(settings);
      }
      if (c.number != nullptr) {
        EXPECT_EQ(settings.*c.number, c.limited) << "after the limits";
      }
      // Outside the numeric checks because a text case has a null number pointer, and using a null
      // pointer to member is undefined behaviour.
      if (c.text != nullptr) {
        EXPECT_EQ(settings.*c.text, c.text_value);
      }
    }
  }
}

// --- Warnings ------------------------------------------------------------------

// A file, the warnings it must give, word for word, and one setting it must
// still be read with, just as without the warnings.
struct WarningCase {
  // Printed by SCOPED_TRACE when a check of this case fails; it takes no part in the comparisons.
  std::string what;
  std::string file;
  // In the order they must come out, and complete: the joined text is compared as a whole, so an
  // extra warning fails just as a lost one does. An empty list states that the file must give no
  // warning at all.
  std::vector<std::string>
      warnings;        // the lines for standard error, without "fragbok: fragbok.cfg "
  // Must be spelt as the key itself, letter case included, since ListedAs looks for it at the
  // start of a listing line. It need not be a key the file sets: for an ignored line it is the one
  // the operator meant, to show that it kept its default.
  std::string key;     // the setting checked, as --settings lists it
  std::string listed;  // its line of the listing after the key: "line 1     5"
};

// The listing's line for one key, the key and its padding taken off.
std::string ListedAs(const std::string& listing, const std::string& key) {
  // Splits the listing at LF only, and returns at the first line that fits.
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // The blank after the key keeps a short key from matching a longer one that begins with it:
    // "SAtk " does not fit a line starting with "SAtkill".
    if (line.starts_with(key + " ")) {
      size_t from = line.find_first_not_of(' ', key.size());
      // When nothing but blanks follows the key there is no position to cut from, and substr would
      // throw on npos, so the result is empty instead.
      return from == std::string::npos ? "" : line.substr(from);
    }
  }
  // A text that no case expects, so a key absent from the listing fails the comparison and says
  // why in the failure message.
  return "<not listed>";
}

// A warning never changes how a line is read; each case therefore checks the words of the warnings
// and also the value that was really taken. The near-miss cases come with their opposites, free
// text and comments that resemble keys, so that a looser match for misspelt keys shows up as a
// warning too many.
TEST(ConfigurationWarnings, EachLineReadOtherThanItLooks) {
  // The three bytes of the UTF-8 byte-order mark. They push the first key out of column 1, so
  // MaxPlayers stays at 1000 and a warning is due; in front of a comment line they hide nothing,
  // and the expected list is empty.
  const std::string bom = "\xEF\xBB\xBF";
  // Some values here follow from the columns. "DaysToLog    5" has blanks in columns 11 and 12, so
  // it reads 0 and then becomes 1, with one warning for each step. "DaysToLog14" has its 1 in
  // column 10, the separator's place, and reads 4; "SAdeath-4" loses its sign the same way.
  // "MinAKill5" reads 0 and is raised to 1, but only the warning about the position is given,
  // since the operator never wrote a 0. "DaysToLog 10." is cut to "10", which is the same number,
  // so nothing is said.
  const WarningCase cases[] = {
      // Keys in disguise: the line is ignored, as it always was.
      {"a key in other letter case",
       Cfg({"DisplayTOP 10"}),
       {"line 1: DisplayTOP is not a key: letter case counts (DisplayTop), so the line is ignored"},
       "DisplayTop",
       "default    0 (every place, 1000)"},
      {"a key in lower case followed by another separator",
       Cfg({"", "botblock=1"}),
       {"line 2: botblock is not a key: letter case counts (BotBlock), so the line is ignored"},
       "BotBlock",
       "default    0"},
      {"free text that begins with a key's word",
       Cfg({"Daystolog is how far back we go"}),
       {"line 1: Daystolog is not a key: letter case counts (DaysToLog), so the line is ignored"},
       "DaysToLog",
       "default    7"},
      {"an indented key",
       Cfg({"SAkill 4", "  SAkill 5"}),
       {"line 2: blanks before SAkill: a key starts in column 1, so the line is ignored"},
       "SAkill",
       "line 1     4"},
      {"a key after a tab",
       Cfg({"\tCTITLE Ours"}),
       {"line 1: blanks before CTITLE: a key starts in column 1, so the line is ignored"},
       "CTITLE",
       "default    \"Player Rankings Table\""},
      {"an indented key in other letter case gives both",
       " Eof\r\nEOF\r\n",
       {"line 1: blanks before EOF: a key starts in column 1, so the line is ignored",
        "line 1: Eof is not a key: letter case counts (EOF), so the line is ignored"},
       "MaxPlayers",
       "default    1000"},
      {"a byte-order mark before the first key",
       bom + "MaxPlayers 2000\r\nEOF\r\n",
       {"line 1: a byte-order mark stands before MaxPlayers, so the line is ignored; save "
        "fragbok.cfg without it"},
       "MaxPlayers",
       "default    1000"},
      {"a byte-order mark before a comment hides no key",
       Cfg({bom + "# ours", "DaysToLog 3"}),
       {},
       "DaysToLog",
       "line 2     3"},

      // Colours.
      {"a colour after one blank loses its #",
       Cfg({"CCTB #003366"}),
       {"line 1: CCTB is read as \"003366\": write a colour after two blanks, as # and six "
        "hexadecimal digits"},
       "CCTB",
       "line 1     \"003366\""},
      {"a colour after three blanks is cut short",
       Cfg({"CCBG   #003366"}),
       {"line 1: CCBG is read as \" #00336\": write a colour after two blanks, as # and six "
        "hexadecimal digits"},
       "CCBG",
       "line 1     \" #00336\""},
      {"a colour name is cut to seven characters",
       Cfg({"CCTX  darkblue"}),
       {"line 1: CCTX is read as \"darkblu\": write a colour after two blanks, as # and six "
        "hexadecimal digits"},
       "CCTX",
       "line 1     \"darkblu\""},
      {"other separators than two blanks",
       Cfg({"CCBG::#00ff00"}),
       {"line 1: CCBG is read as \"#00ff00\": write a colour after two blanks, as # and six "
        "hexadecimal digits"},
       "CCBG",
       "line 1     \"#00ff00\""},
      {"a bare colour key",
       Cfg({"CCTB"}),
       {"line 1: CCTB is read as \"\": write a colour after two blanks, as # and six hexadecimal "
        "digits"},
       "CCTB",
       "line 1     \"\""},
      {"a colour as it should be, upper-case digits and words after it",
       Cfg({"CCTB  #A0b0C0 red"}),
       {},
       "CCTB",
       "line 1     \"#A0b0C0\""},

      // CHOME.
      {"NONE with a blank after it is a link",
       Cfg({"CHOME NONE "}),
       {"line 1: CHOME is read as \"NONE \", a link: only NONE without blanks around it writes no "
        "link"},
       "CHOME",
       "line 1     \"NONE \""},
      {"NONE after two blanks is a link",
       Cfg({"CHOME \tNONE"}),
       {"line 1: CHOME is read as \"\tNONE\", a link: only NONE without blanks around it writes no "
        "link"},
       "CHOME",
       "line 1     \"\tNONE\""},
      {"NONE as it should be", Cfg({"CHOME NONE"}), {}, "CHOME", "line 1     \"NONE\""},
      {"a link",
       Cfg({"CHOME http://clan.example/"}),
       {},
       "CHOME",
       "line 1     \"http://clan.example/\""},

      // Numbers that their columns cut short.
      {"DaysToLog 100 reads 10",
       Cfg({"DaysToLog 100"}),
       {"line 1: DaysToLog takes 2 characters from column 11: \"100\" is read as 10"},
       "DaysToLog",
       "line 1     10"},
      {"DaysToLog 2.5 reads 2",
       Cfg({"DaysToLog 2.5"}),
       {"line 1: DaysToLog takes 2 characters from column 11: \"2.5\" is read as 2"},
       "DaysToLog",
       "line 1     2"},
      {"blanks that push the number out of its columns",
       Cfg({"BotBlock   1"}),
       {"line 1: BotBlock takes 2 characters from column 10: \"  1\" is read as 0"},
       "BotBlock",
       "line 1     0"},
      {"eleven digits of a weight",
       Cfg({"SAkill 12345678901"}),
       {"line 1: SAkill takes 10 characters from column 8: \"12345678901\" is read as "
        "1.234568E+09"},
       "SAkill",
       "line 1     1.234568E+09"},
      {"a cut that leaves the value as written gives none",
       Cfg({"DaysToLog 10.", "BotBlock 1.0"}),
       {},
       "DaysToLog",
       "line 1     10"},
      {"words after the number give none", Cfg({"SAkill 5 points"}), {}, "SAkill", "line 1     5"},

      // Values that a limit changed.
      {"DaysToLog 99 is read as 28",
       Cfg({"DaysToLog 99"}),
       {"line 1: DaysToLog 99 is read as 28 (1 to 28)"},
       "DaysToLog",
       "line 1     28"},
      {"DaysToLog 0 is read as 1",
       Cfg({"DaysToLog 0"}),
       {"line 1: DaysToLog 0 is read as 1 (1 to 28)"},
       "DaysToLog",
       "line 1     1"},
      {"a cut and then a limit",
       Cfg({"DaysToLog    5"}),
       {"line 1: DaysToLog takes 2 characters from column 11: \"   5\" is read as 0",
        "line 1: DaysToLog 0 is read as 1 (1 to 28)"},
       "DaysToLog",
       "line 1     1"},
      {"MaxPlayers below 1000",
       Cfg({"MaxPlayers 500"}),
       {"line 1: MaxPlayers 500 is read as 1000 (at least 1000)"},
       "MaxPlayers",
       "line 1     1000"},
      {"MaxPlayers as a word",
       Cfg({"MaxPlayers many"}),
       {"line 1: MaxPlayers 0 is read as 1000 (at least 1000)"},
       "MaxPlayers",
       "line 1     1000"},
      {"each minimum below 1",
       Cfg({"MinAKill 0", "MinADeath -1", "MinATK 0.5", "MinASuicide 0", "MinAHost 0",
            "MinADefuse 0", "MinABomb 0"}),
       {"line 1: MinAKill 0 is read as 1 (at least 1)",
        "line 2: MinADeath -1 is read as 1 (at least 1)",
        "line 3: MinATK 0.5 is read as 1 (at least 1)",
        "line 4: MinASuicide 0 is read as 1 (at least 1)",
        "line 5: MinAHost 0 is read as 1 (at least 1)",
        "line 6: MinADefuse 0 is read as 1 (at least 1)",
        "line 7: MinABomb 0 is read as 1 (at least 1)"},
       "MinATK",
       "line 3     1"},
      {"BotBlock 2",
       Cfg({"BotBlock 2"}),
       {"line 1: BotBlock 2 is read as 0 (0 or 1 only)"},
       "BotBlock",
       "line 1     0"},
      {"the limit names the last line of a key given twice",
       Cfg({"DaysToLog 99", "DaysToLog 40"}),
       {"line 2: DaysToLog 40 is read as 28 (1 to 28)"},
       "DaysToLog",
       "line 2     28"},
      {"DisplayTop 0 asks for every place",
       Cfg({"DisplayTop 0"}),
       {},
       "DisplayTop",
       "line 1     0 (every place, 1000)"},
      {"DisplayTop 5 is five places", Cfg({"DisplayTop 5"}), {}, "DisplayTop", "line 1     5"},

      // Near misses: a misspelt key, or a value written against its key.
      {"a letter left out",
       Cfg({"MinKill 5"}),
       {"line 1: MinKill is not a key, so the line is ignored: is it MinAKill?"},
       "MinAKill",
       "default    1"},
      {"a letter left out at the end",
       Cfg({"MaxPlayer 4000"}),
       {"line 1: MaxPlayer is not a key, so the line is ignored: is it MaxPlayers?"},
       "MaxPlayers",
       "default    1000"},
      {"two letters left out",
       Cfg({"MaxPlyer=4000"}),
       {"line 1: MaxPlyer is not a key, so the line is ignored: is it MaxPlayers?"},
       "MaxPlayers",
       "default    1000"},
      {"two letters swapped",
       Cfg({"MinADeaht 2"}),
       {"line 1: MinADeaht is not a key, so the line is ignored: is it MinADeath?"},
       "MinADeath",
       "default    1"},
      {"a short key with a letter changed",
       Cfg({"SAkil 3"}),
       {"line 1: SAkil is not a key, so the line is ignored: is it SAkill?"},
       "SAkill",
       "default    2"},
      {"a colour key misspelt",
       Cfg({"CCGB  #101010"}),
       {"line 1: CCGB is not a key, so the line is ignored: is it CCBG?"},
       "CCBG",
       "default    \"#000000\""},
      {"a text key misspelt",
       Cfg({"CTITEL Wolves"}),
       {"line 1: CTITEL is not a key, so the line is ignored: is it CTITLE?"},
       "CTITLE",
       "default    \"Player Rankings Table\""},
      {"a misspelt key in other letter case",
       Cfg({"daystolg 3"}),
       {"line 1: daystolg is not a key, so the line is ignored: is it DaysToLog?"},
       "DaysToLog",
       "default    7"},
      {"a value against its key, and no word about a 0 never written",
       Cfg({"MinAKill5"}),
       {"line 1: \"MinAKill5\": the value stands against the key, so it is not read as "
        "written; write \"MinAKill 5\", with a blank between them"},
       "MinAKill",
       "line 1     1"},
      {"a two-column value against its key",
       Cfg({"DaysToLog14"}),
       {"line 1: \"DaysToLog14\": the value stands against the key, so it is not read as "
        "written; write \"DaysToLog 14\", with a blank between them"},
       "DaysToLog",
       "line 1     4"},
      {"a sign against its key",
       Cfg({"SAdeath-4"}),
       {"line 1: \"SAdeath-4\": the value stands against the key, so it is not read as "
        "written; write \"SAdeath -4\", with a blank between them"},
       "SAdeath",
       "line 1     4"},
      {"an operator's file with comment lines",
       Cfg({"FragBok settings for the Wolves clan server",
            "Players and places",
            "MaxPlayers 20000",
            "DisplayTop 50",
            "Awards need at least this many",
            "MinAKill 10",
            "MinADeath 10",
            "Skill points",
            "SAkill 2",
            "SAtk -5",
            "Colours of the page",
            "CCBG  #101010",
            "Title and heading",
            "CTITLE Wolves Den Rankings",
            "Home link, NONE for none",
            "CHOME http://wolves.example.org",
            "Days of logs to read, 1 to 28",
            "DaysToLog 14",
            "Keep bots out: 1",
            "BotBlock 1",
            "Last line"}),
       {},
       "DaysToLog",
       "line 18    14"},
      {"free text with a near miss but no value",
       Cfg({"MinKill is what we call it", "Sack it"}),
       {},
       "MinAKill",
       "default    1"},
      {"free text on words near the short and the text keys",
       Cfg({"Of course", "For our clan", "Title of the page", "Home page below", "Head admin: Bob",
            "Colours as # and six digits", "Days to log", "EOF."}),
       {},
       "CTITLE",
       "default    \"Player Rankings Table\""},

      // What gives no warning.
      {"comments and free text",
       Cfg({"# MaxPlayers 5000", "#DaysToLog 100", "", "Hello there", "Max players is set below"}),
       {},
       "MaxPlayers",
       "default    1000"},
      {"a longer word that begins with a key is read as the key",
       Cfg({"StartSkills 50"}),
       {},
       "StartSkill",
       "line 1     50"},
      {"lines after EOF are never read",
       "EOF\r\nDaysToLog 99\r\n  SAkill 5\r\n",
       {},
       "DaysToLog",
       "default    7"},

      // Control bytes of the file reach the terminal as text.
      {"an escape in a colour",
       Cfg({"CCBG  \x1b[31m#"}),
       {"line 1: CCBG is read as \"\\x1B[31m#\": write a colour after two blanks, as # and six "
        "hexadecimal digits"},
       "CCBG",
       "line 1     \"\\x1B[31m#\""},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings;
    SettingsNotes notes;
    SetDefaults(settings);
    // The notes are filled while reading and again by ApplyLimits, so the same object has to go to
    // both calls, in this order, before WarningLines is asked for the text.
    ASSERT_NO_THROW(ReadConfiguration(c.file, settings, notes));
    ApplyLimits(settings, notes);
    std::string expected;
    // Puts back the prefix left out of the table and ends each warning with LF. With no warnings
    // the expected text stays empty, so silence is checked by the same comparison.
    for (const std::string& warning : c.warnings)
      expected += "fragbok: fragbok.cfg " + warning + "\n";
    EXPECT_EQ(WarningLines(notes), expected);
    // The listing is made from the values and the notes together: the notes supply where a value
    // came from, the settings supply the value after its limit.
    EXPECT_EQ(ListedAs(SettingsListing(settings, notes), c.key), c.listed);

    // The same settings as limits that do not warn.
    Settings plain;
    // The second reading needs its own defaults, as the first object already carries values from
    // the file and from the limits.
    SetDefaults(plain);
    // The overloads without notes, for both the reading and the limits.
    ReadConfiguration(c.file, plain);
    ApplyLimits(plain);
    // Both listings get the same notes, so their origin columns agree by construction and a
    // difference can only come from the values. This compares every listed setting, where the
    // check above looks at one key.
    EXPECT_EQ(SettingsListing(settings, notes), SettingsListing(plain, notes));
  }
}

// The warnings found before a failure are kept, for the run to tell.
TEST(ConfigurationWarnings, KeptWhenTheFileEndsTheRun) {
  // Declared outside the throwing call and handed over by reference, so what was noted before the
  // exception can still be read after it.
  Settings settings;
  SettingsNotes notes;
  SetDefaults(settings);
  // Lines is used because Cfg would add a proper end line. The blank before EOF keeps the last
  // line from being one, so the reading runs off the end of the file and throws after both lines
  // were noted.
  EXPECT_THROW(ReadConfiguration(Lines({"DaysToLog 100", " EOF"}), settings, notes), Failure);
  // ApplyLimits is never reached, so these two come from the reading alone: the 100 cut to its
  // first two characters, and the indented end line that explains why the run stopped.
  EXPECT_EQ(WarningLines(notes),
            "fragbok: fragbok.cfg line 1: DaysToLog takes 2 characters from column 11: \"100\" is "
            "read as 10\n"
            "fragbok: fragbok.cfg line 2: blanks before EOF: a key starts in column 1, so the line "
            "is ignored\n");
}

// Every key in the order of the file's keys, each with where it came from.
TEST(ConfigurationWarnings, ListingShowsEverySetting) {
  Settings settings;
  SettingsNotes notes;
  SetDefaults(settings);
  ReadConfiguration(
      Lines({"# ours", "MaxPlayers 2500", "CTITLE Clan \"Wolves\" ", "SAtk -4", "SAtk -5", "EOF"}),
      settings, notes);
  ApplyLimits(settings, notes);
  // The whole listing is compared, with only these lines differing from the defaults. DisplayTop
  // is among them although the file does not set it, because its resolved number follows
  // MaxPlayers, here 2500. Quotes inside a title are printed as they are, with no escape.
  EXPECT_EQ(
      SettingsListing(settings, notes),
      ListingWith({"MaxPlayers   line 2     2500", "DisplayTop   default    0 (every place, 2500)",
                   "SAtk         line 5     -5", "CTITLE       line 3     \"Clan \"Wolves\" \""}));
  EXPECT_EQ(WarningLines(notes), "");
}

// A file holding only its end line leaves every setting at its default, and
// the listing shows each of them byte for byte.
TEST(Configuration, FileHoldingOnlyEofKeepsEveryDefault) {
  Settings settings;
  SettingsNotes notes;
  SetDefaults(settings);
  // A single line that sets nothing, so what is listed afterwards comes from SetDefaults and
  // ApplyLimits alone.
  ReadConfiguration("EOF\r\n", settings, notes);
  ApplyLimits(settings, notes);
  EXPECT_EQ(SettingsListing(settings, notes), testing::kDefaultListing);
  EXPECT_EQ(WarningLines(notes), "");
  // Looks at the member itself, because the listing shows the default as 0 with the resolved
  // number in brackets. ApplyLimits must have stored the 1000 for later users of the setting.
  EXPECT_EQ(settings.DisplayTop, 1000) << "every place: MaxPlayers of them";
}

// Every key once, its value one blank after it (a colour's two), each value
// of its own: a shifted column or a line taken for another key shows.
TEST(Configuration, EveryKeyAtItsColumn) {
  // Makes a value from the setting's place in kSettings, so writing the file and checking it use
  // the same function and cannot drift apart. A key added to the table is covered without a change
  // here.
  auto value_of = [](size_t index, const Setting& setting) {
    // Starting at 10 keeps the number at two digits up to index 89. DaysToLog and BotBlock read
    // only two characters, so a third digit would be cut off and the check would fail for a reason
    // that has nothing to do with columns.
    const std::string digits = std::to_string(10 + index);  // two characters
    switch (setting.kind) {
      case SettingKind::kNumber:
        return digits;
      case SettingKind::kColour:
        // Five characters and two digits make exactly the seven a colour takes: index 3 gives
        // "#123413". A start one column off would lose the # or bring in a blank.
        return "#1234" + digits;
      case SettingKind::kText:
        return "text " + digits;
    }
    // Reached only if the kind is none of the three above; the lambda needs a value to return on
    // that path too.
    return std::string();
  };
  std::string file;
  for (size_t i = 0; i < kSettingCount; ++i) {
    const Setting& setting = kSettings[i];
    // A colour needs two separators for its # to land in column 7. The other kinds have their
    // value after one, and for a text a second blank would become part of the value.
    file += std::string(setting.key) + (setting.kind == SettingKind::kColour ? "  " : " ") +
            value_of(i, setting) + "\r\n";
  }
  Settings settings;
  SetDefaults(settings);
  // The limits are left out on purpose of the check: they would turn BotBlock's two-digit number
  // into 0 and hide which column it was read from.
  ReadConfiguration(file + "EOF\r\n", settings);
  // A second loop, run only after the whole file was read, so a line that overwrote the setting of
  // another key is noticed whichever of the two came first.
  for (size_t i = 0; i < kSettingCount; ++i) {
    const Setting& setting = kSettings[i];
    SCOPED_TRACE(setting.key);
    if (setting.kind == SettingKind::kNumber) {
      // Exact comparison is sound here, since whole numbers this small have an exact
      // single-precision form.
      EXPECT_EQ(settings.*setting.number, std::stof(value_of(i, setting)));
    } else {
      EXPECT_EQ(settings.*setting.text, value_of(i, setting));
    }
  }
}

struct FailureCase {
  const char* what;
  std::string file;
  // The failure code that tells the two causes apart: kInputPastEndOfFile when the lines run out
  // before an end line, kOverflow when a number does not fit single precision.
  int code;
};

TEST(Configuration, FilesThatEndTheRunAtStartUp) {
  // The overflow cases are built with Cfg and so have a valid end line, which leaves the number as
  // the only cause. "3.40283e38" fills the ten characters of a number exactly; written with one
  // more digit, as 3.402830e38, it would be cut to "3.402830e3", read as 3402.83 and accepted. Its
  // neighbour 3.40282e38, just inside the range, is among the cases that must be read.
  const FailureCase cases[] = {
      {"an empty file", "", kInputPastEndOfFile},
      {"no EOF line", "SAkill 5\r\nCTITLE x\r\n", kInputPastEndOfFile},
      {"EOF after a blank is not the end line", " EOF\r\n", kInputPastEndOfFile},
      {"eof in lower case is not the end line", "eof\r\n", kInputPastEndOfFile},
      {"EO is not the end line", "EO\r\n", kInputPastEndOfFile},
      {"just above the largest single value", Cfg({"SAkill 3.40283e38"}), kOverflow},
      {"a negative number too large", Cfg({"SAkill -1e39"}), kOverflow},
      {"a capacity too large for single precision", Cfg({"MaxPlayers 1e39"}), kOverflow},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings;
    SetDefaults(settings);
    // A try block instead of EXPECT_THROW, because the code carried by the exception has to be
    // checked as well as its type.
    try {
      ReadConfiguration(c.file, settings);
      // Reached only when nothing was thrown. It records a failure without leaving the test, so
      // the remaining files are still tried.
      ADD_FAILURE() << "the file was accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), c.code);
    }
  }
}

}  // namespace
}  // namespace fragbok
