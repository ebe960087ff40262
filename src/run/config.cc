/*
 * Turns the bytes of a settings file into a filled Settings. A caller runs SetDefaults first, then
 * ReadConfiguration, then ApplyLimits: reading stores only the fields whose keys it meets, and
 * limiting corrects whatever values are there by then. Reading goes line by line through one table
 * of keys, each value key with a fixed column and a pointer to the field it fills. ConfigNumber
 * converts the numeric ones.
 */
#include "run/config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "logs/line_reader.h"
#include "run/failure.h"

namespace fragbok {
namespace {

enum class Kind { kNumber, kEnd, kColour, kText };

// The kind decides which member pointer is followed: number for kNumber, text for kColour and
// kText, neither for kEnd. TakeLine relies on the matching pointer being set in every entry.
struct Key {
  std::string_view name;  // compared with the line's first characters
  Kind kind;
  size_t column;  // 1-based column of the value
  size_t length;  // characters of a number or colour value
  float Settings::*number;
  std::string Settings::*text;
};

// The order in which every line is tested; a key met twice keeps its last value.
constexpr Key kKeys[] = {
    {"MaxPlayers", Kind::kNumber, 12, 10, &Settings::MaxPlayers, nullptr},
    {"DisplayTop", Kind::kNumber, 12, 10, &Settings::DisplayTop, nullptr},
    {"MinAKill", Kind::kNumber, 10, 10, &Settings::MinAKill, nullptr},
    {"MinADeath", Kind::kNumber, 11, 10, &Settings::MinADeath, nullptr},
    {"MinATK", Kind::kNumber, 8, 10, &Settings::MinATK, nullptr},
    {"MinASuicide", Kind::kNumber, 13, 10, &Settings::MinASuicide, nullptr},
    {"MinAHost", Kind::kNumber, 10, 10, &Settings::MinAHost, nullptr},
    {"MinADefuse", Kind::kNumber, 12, 10, &Settings::MinADefuse, nullptr},
    {"MinABomb", Kind::kNumber, 10, 10, &Settings::MinABomb, nullptr},
    {"SAkill", Kind::kNumber, 8, 10, &Settings::SAkill, nullptr},
    {"SAdeath", Kind::kNumber, 9, 10, &Settings::SAdeath, nullptr},
    {"SAtk", Kind::kNumber, 6, 10, &Settings::SAtk, nullptr},
    {"SAsuicide", Kind::kNumber, 11, 10, &Settings::SAsuicide, nullptr},
    {"SAbomb", Kind::kNumber, 8, 10, &Settings::SAbomb, nullptr},
    {"SAdefuse", Kind::kNumber, 10, 10, &Settings::SAdefuse, nullptr},
    {"SAhost", Kind::kNumber, 8, 10, &Settings::SAhost, nullptr},
    {"StartSkill", Kind::kNumber, 12, 10, &Settings::StartSkill, nullptr},
    {"EOF", Kind::kEnd, 0, 0, nullptr, nullptr},
    {"CCBG", Kind::kColour, 7, 7, nullptr, &Settings::CCBG},
    {"CCTX", Kind::kColour, 7, 7, nullptr, &Settings::CCTX},
    {"CCTB", Kind::kColour, 7, 7, nullptr, &Settings::CCTB},
    {"CTITLE", Kind::kText, 8, 0, nullptr, &Settings::CTITLE},
    {"CHEAD", Kind::kText, 7, 0, nullptr, &Settings::CHEAD},
    {"CHOME", Kind::kText, 7, 0, nullptr, &Settings::CHOME},
    {"DaysToLog", Kind::kNumber, 11, 2, &Settings::DaysToLog, nullptr},
    {"BotBlock", Kind::kNumber, 10, 2, &Settings::BotBlock, nullptr},
};

// The characters at the value's columns; fewer when the line ends sooner.
std::string_view Columns(std::string_view line, size_t column, size_t length) {
  // A substr start beyond the end would throw, so a short line yields an empty view: 0 for a
  // number, empty text otherwise.
  if (line.size() < column) return {};
  return line.substr(column - 1, length);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns true when the line ends the reading.
bool TakeLine(std::string_view line, Settings& settings) {
  for (const Key& key : kKeys) {
    // No name in the table is a prefix of another, so at most one entry matches a line; a new key
    // must keep to this, or one line would set two fields.
    if (!line.starts_with(key.name)) continue;
    switch (key.kind) {
      case Kind::kEnd:
        return true;
      case Kind::kNumber:
        // The character between name and value is skipped unread: "DaysToLog=145" has its value at
        // column 11, two characters long, so 14 is stored.
        settings.*key.number = ConfigNumber(Columns(line, key.column, key.length));
        break;
      case Kind::kColour:
        settings.*key.text = std::string(Columns(line, key.column, key.length));
        break;
      case Kind::kText:
        // A bare key with nothing after it sets an empty text.
        settings.*key.text = std::string(Columns(line, key.column, std::string_view::npos));
        break;
    }
  }
  return false;
}

}  // namespace

void SetDefaults(Settings& s) {
  s.MaxPlayers = 1000;
  s.DisplayTop = 0;
  s.MinAKill = s.MinADeath = s.MinATK = s.MinASuicide = 1;
  s.MinAHost = s.MinADefuse = s.MinABomb = 1;
  s.SAkill = 2;
  s.SAdeath = -2;
  s.SAtk = -3;
  s.SAsuicide = -3;
  s.SAbomb = 3;
  s.SAdefuse = 3;
  s.SAhost = 1;
  s.StartSkill = 100;
  s.CCBG = "#000000";
  s.CCTX = "#ffffff";
  s.CCTB = "#a00000";
  s.CTITLE = "Player Rankings Table";
  s.CHEAD = "Player Rankings";
  s.CHOME = "NONE";
  s.DaysToLog = 7;
  s.BotBlock = 0;
}

float ConfigNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t int_digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++int_digits;
  size_t frac_digits = 0;
  if (i < text.size() && text[i] == '.') {
    size_t j = i + 1;
    while (j < text.size() && IsDigit(text[j])) ++j, ++frac_digits;
    // A point counts only with a digit on at least one side: "5." and ".5" are numbers, a lone "."
    // is not.
    if (int_digits > 0 || frac_digits > 0) i = j;
  }
  if (int_digits == 0 && frac_digits == 0) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    // Looks ahead with j, so an exponent mark without digits is left out: "2e+" reads as 2.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < text.size() && IsDigit(text[j])) ++j, ++exp_digits;
    if (exp_digits > 0) i = j;
  }
  // strtof needs a terminated string, and the copy holds only what was scanned, which keeps out
  // its wider grammar: "0x10" gives 0.
  std::string number(text.substr(start, i - start));
  errno = 0;
  float value = std::strtof(number.c_str(), nullptr);
  if (std::isinf(value)) throw Failure(kOverflow, kAtStartUp, "Overflow");
  return value;
}

void ReadConfiguration(std::string_view file_bytes, Settings& settings) {
  LineSplitter lines(file_bytes);
  std::string_view line;
  while (lines.Next(line)) {
    // Lines after the end key are not looked at. When no end key comes, the values stored so far
    // stay in settings despite the throw.
    if (TakeLine(line, settings)) return;
  }
  throw Failure(kInputPastEndOfFile, kAtStartUp, "Input past end of file");
}

void ApplyLimits(Settings& s) {
  if (s.DaysToLog < 1) s.DaysToLog = 1;
  if (s.DaysToLog > 28) s.DaysToLog = 28;
  if (s.MaxPlayers < 1000) s.MaxPlayers = 1000;
  // MaxPlayers must be raised before this: with 500 there and a DisplayTop of 0, both end as 1000.
  if (s.DisplayTop < 1) s.DisplayTop = s.MaxPlayers;
  for (float Settings::*minimum : {&Settings::MinAKill, &Settings::MinADeath, &Settings::MinATK,
                                   &Settings::MinASuicide, &Settings::MinAHost,
                                   &Settings::MinADefuse, &Settings::MinABomb}) {
    if (s.*minimum < 1) s.*minimum = 1;
  }
  if (s.BotBlock != 0 && s.BotBlock != 1) s.BotBlock = 0;
}

}  // namespace fragbok
