#include "base/config.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/failure.h"
#include "base/line_ends.h"
#include "base/number_text.h"
#include "base/quoted_text.h"

namespace fragbok {
namespace {

// The number of members of an aggregate: the most initialisers it takes.
struct AnyValue {
  template <typename T>
  operator T() const;  // never called: only the initialiser's type is asked
};
template <typename T, typename... Values>
constexpr size_t MemberCount() {
  if constexpr (requires { T{Values{}..., AnyValue{}}; }) {
    return MemberCount<T, Values..., AnyValue>();
  } else {
    return sizeof...(Values);
  }
}
static_assert(MemberCount<Settings>() == kSettingCount,
              "every member of Settings has its row in kSettings");

static_assert(std::all_of(std::begin(kSettings), std::end(kSettings),
                          [](const Setting& setting) { return setting.key.size() < 16; }) &&
                  kEndKey.size() < 16,
              "a key's edits are counted in rows of 16");

// A line is taken for every key it starts with: no key may begin another,
// nor the end line's.
constexpr bool NoKeyBeginsAnother() {
  for (const Setting& one : kSettings) {
    if (one.key.starts_with(kEndKey) || kEndKey.starts_with(one.key)) return false;
    for (const Setting& other : kSettings) {
      if (&one != &other && other.key.starts_with(one.key)) return false;
    }
  }
  return true;
}
static_assert(NoKeyBeginsAnother(), "no key begins another");

// DisplayTop's every place is MaxPlayers of them after MaxPlayers' own limit.
constexpr bool MaxPlayersLimitedFirst() {
  for (const Setting& setting : kSettings) {
    if (setting.number == &Settings::MaxPlayers) return true;
    if (setting.rule == LimitRule::kEveryPlace) return false;
  }
  return true;
}
static_assert(MaxPlayersLimitedFirst(), "MaxPlayers comes before the every-place setting");

// The characters at the value's columns; fewer when the line ends sooner.
std::string_view Columns(std::string_view line, size_t column, size_t length) {
  if (line.size() < column) return {};
  return line.substr(column - 1, length);
}

bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }
bool IsBlank(char byte) { return byte == ' ' || byte == '\t'; }
bool IsLetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }
bool IsHexDigit(char byte) {
  return IsDigit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}
char Lower(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

size_t LeadingBlanks(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsBlank(text[n])) ++n;
  return n;
}

// Where the number at the start of a value stands, [start, end); end is 0
// when the value holds no digits.
struct NumberAt {
  size_t start = 0;
  size_t end = 0;
};

NumberAt FindNumber(std::string_view text) {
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
    if (int_digits > 0 || frac_digits > 0) i = j;
  }
  if (int_digits == 0 && frac_digits == 0) return {};
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < text.size() && IsDigit(text[j])) ++j, ++exp_digits;
    if (exp_digits > 0) i = j;
  }
  return {start, i};
}

// The nearest single-precision value; infinite beyond its range.
float NumberValue(std::string_view text, NumberAt at) {
  if (at.end == 0) return 0;
  std::string number(text.substr(at.start, at.end - at.start));
  return std::strtof(number.c_str(), nullptr);
}

// What the operator is told of a MaxPlayers too large for a player table.
std::string MostPlayersAdvice(std::string_view read) {
  return "MaxPlayers " + std::string(read) +
         " is too large: a player table holds at most 2147483647 players";
}

// The number at the start of the value of `key` on line `number`: leading
// blanks, tabs and line feeds skipped, then [sign] digits [. digits]
// [exponent]; no digits gives 0.
float ConfigNumber(std::string_view key, std::string_view text, int64_t number) {
  NumberAt at = FindNumber(text);
  float value = NumberValue(text, at);
  if (!std::isinf(value)) return value;
  std::string written(text.substr(at.start, at.end - at.start));
  std::string line = "line " + std::to_string(number) + ": ";
  if (key == "MaxPlayers")
    throw SettingsFailure(kOverflow, "Overflow", line + MostPlayersAdvice(written));
  throw SettingsFailure(kOverflow, "Overflow",
                        line + std::string(key) + " " + written +
                            " is too large: a setting holds numbers from -3.4e38 to 3.4e38");
}

// --- What the warnings show -------------------------------------------------

// A text from the file in double quotes, its blanks visible. Control bytes
// are shown as \xHH, as the error log quotes log lines: a settings file in a
// shared folder never sends a sequence to the operator's terminal.
std::string Shown(std::string_view text) {
  std::string shown = "\"";
  AppendQuotedLine(shown, text);
  return shown + "\"";
}

void Warn(SettingsNotes& notes, int64_t line, std::string text) {
  notes.warnings.push_back({line, std::move(text)});
}

// --- Warnings of one line -----------------------------------------------------

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool SameIgnoringCase(std::string_view word, std::string_view key) {
  return word.size() == key.size() &&
         std::equal(word.begin(), word.end(), key.begin(),
                    [](char left, char right) { return Lower(left) == Lower(right); });
}

// The key, the end line's among them, that the word is when letter case is
// ignored; empty when none.
std::string_view KeyIgnoringCase(std::string_view word) {
  for (const Setting& setting : kSettings) {
    if (SameIgnoringCase(word, setting.key)) return setting.key;
  }
  return SameIgnoringCase(word, kEndKey) ? kEndKey : std::string_view{};
}

// A line that begins with a key's name in disguise: a byte-order mark or
// blanks before it, or its letters in another case. Such a line is ignored.
void NoteHiddenKey(std::string_view line, int64_t number, SettingsNotes& notes) {
  bool mark = number == 1 && line.starts_with(kByteOrderMark);
  if (mark) line.remove_prefix(kByteOrderMark.size());
  size_t blanks = LeadingBlanks(line);
  line.remove_prefix(blanks);
  size_t letters = 0;
  while (letters < line.size() && IsLetter(line[letters])) ++letters;
  std::string_view word = line.substr(0, letters);
  const std::string_view key = KeyIgnoringCase(word);
  if (key.empty()) return;
  std::string name(key);
  if (mark) {
    Warn(notes, number,
         "a byte-order mark stands before " + name +
             ", so the line is ignored; save fragbok.cfg without it");
  }
  if (blanks > 0) {
    Warn(notes, number,
         "blanks before " + name + ": a key starts in column 1, so the line is ignored");
  }
  if (word != key) {
    Warn(notes, number,
         std::string(word) + " is not a key: letter case counts (" + name +
             "), so the line is ignored");
  }
}

// Edits (a letter added, left out, changed, or two side by side swapped)
// between a word and a key, letter case ignored; anything above `most` is
// given as most + 1.
size_t Edits(std::string_view word, std::string_view key, size_t most) {
  size_t longer = std::max(word.size(), key.size());
  size_t shorter = std::min(word.size(), key.size());
  if (longer - shorter > most) return most + 1;
  // Three rows of the table of distances between prefixes; no key is longer
  // than 15 letters.
  std::array<size_t, 16> before{}, last{}, row{};
  for (size_t j = 0; j <= key.size(); ++j) last[j] = j;
  for (size_t i = 1; i <= word.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= key.size(); ++j) {
      size_t change = Lower(word[i - 1]) == Lower(key[j - 1]) ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      if (i > 1 && j > 1 && Lower(word[i - 1]) == Lower(key[j - 2]) &&
          Lower(word[i - 2]) == Lower(key[j - 1])) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[key.size()], most + 1);
}

bool StartsNumber(char byte) { return IsDigit(byte) || byte == '+' || byte == '-' || byte == '.'; }

// Whether what follows a word looks like the value of a key of that kind: a
// number, a colour, or for a text any text. Free text rarely does.
bool LooksLikeValue(SettingKind kind, std::string_view rest) {
  if (!rest.empty() && !IsLetter(rest[0]) && !StartsNumber(rest[0])) rest.remove_prefix(1);
  rest.remove_prefix(LeadingBlanks(rest));
  switch (kind) {
    case SettingKind::kNumber:
      return !rest.empty() && StartsNumber(rest[0]);
    case SettingKind::kColour:
      return !rest.empty() && rest[0] == '#';
    case SettingKind::kText:
      break;
  }
  return true;
}

// A line that reads as no key but whose first word is one or two edits from
// one: a misspelt key. Short words get one edit, and a text key's
// near miss keeps its first letter, so "Of", "Home" or "Title" starting a
// line of free text are not taken for EOF, CHOME or CTITLE.
void NoteNearKey(std::string_view line, int64_t number, SettingsNotes& notes) {
  size_t letters = 0;
  while (letters < line.size() && IsLetter(line[letters])) ++letters;
  std::string_view word = line.substr(0, letters);
  if (word.size() < 4 || !KeyIgnoringCase(word).empty()) return;
  const size_t most = word.size() <= 5 ? 1 : 2;
  // What follows the word decides which kinds of key it may stand for; most
  // free text is then compared with no key at all.
  const std::string_view rest = line.substr(letters);
  const bool numeric = LooksLikeValue(SettingKind::kNumber, rest);
  const bool colour = LooksLikeValue(SettingKind::kColour, rest);
  const Setting* nearest = nullptr;
  size_t nearest_edits = most + 1;
  for (const Setting& setting : kSettings) {
    bool may = setting.kind == SettingKind::kNumber   ? numeric
               : setting.kind == SettingKind::kColour ? colour
                                                      : Lower(setting.key[0]) == Lower(word[0]);
    if (!may) continue;
    size_t edits = Edits(word, setting.key, most);
    if (edits < nearest_edits) {
      nearest = &setting;
      nearest_edits = edits;
    }
  }
  if (nearest == nullptr) return;
  Warn(notes, number,
       std::string(word) + " is not a key, so the line is ignored: is it " +
           std::string(nearest->key) + "?");
}

// A numeric key with its value written against it: the value's columns
// start one character later, so the number is not read as written.
bool NoteGluedValue(const Setting& key, std::string_view line, int64_t number,
                    SettingsNotes& notes) {
  if (key.kind != SettingKind::kNumber || line.size() <= key.key.size() ||
      !StartsNumber(line[key.key.size()])) {
    return false;
  }
  std::string_view value = line.substr(key.key.size());
  Warn(notes, number,
       Shown(line) + ": the value stands against the key, so it is not read as written; write " +
           Shown(std::string(key.key) + " " + std::string(value)) + ", with a blank between them");
  return true;
}

// A value that the fixed columns read other than it is written.
void NoteValue(const Setting& key, std::string_view line, int64_t number, const Settings& settings,
               SettingsNotes& notes) {
  std::string name(key.key);
  if (key.kind == SettingKind::kNumber) {
    std::string_view written = Columns(line, key.column(), std::string_view::npos);
    NumberAt whole = FindNumber(written);
    float read = settings.*key.number;
    if (whole.end <= key.width || NumberValue(written, whole) == read) return;
    Warn(notes, number,
         name + " takes " + std::to_string(key.width) + " characters from column " +
             std::to_string(key.column()) + ": " + Shown(written.substr(0, whole.end)) +
             " is read as " + PlainNumber(read));
  } else if (key.kind == SettingKind::kColour) {
    std::string_view value = settings.*key.text;
    bool hex = value.size() == 7 && value[0] == '#' &&
               std::all_of(value.begin() + 1, value.end(), IsHexDigit);
    if (hex && LeadingBlanks(line.substr(key.key.size())) == 2) return;
    Warn(notes, number,
         name + " is read as " + Shown(value) +
             ": write a colour after two blanks, as # and six hexadecimal digits");
  } else if (key.rule == LimitRule::kLinkOrNone) {
    std::string_view value = settings.*key.text;
    std::string_view bare = value.substr(LeadingBlanks(value));
    while (!bare.empty() && IsBlank(bare.back())) bare.remove_suffix(1);
    if (bare != "NONE" || value == "NONE") return;
    Warn(notes, number,
         name + " is read as " + Shown(value) +
             ", a link: only NONE without blanks around it writes no link");
  }
}

// The setting's value from the line: a number or a colour from its fixed
// columns, a text from its column to the end of the line. A bare key sets 0
// or an empty text.
void TakeValue(const Setting& key, std::string_view line, int64_t number, Settings& settings) {
  std::string_view value = Columns(line, key.column(), key.width);
  if (key.kind == SettingKind::kNumber) {
    settings.*key.number = ConfigNumber(key.key, value, number);
  } else {
    settings.*key.text = std::string(value);
  }
}

// Returns true when the line ends the reading.
bool TakeLine(std::string_view line, int64_t number, Settings& settings, SettingsNotes& notes) {
  NoteHiddenKey(line, number, notes);
  if (line.starts_with(kEndKey)) return true;
  bool keyed = false;
  for (const Setting& key : kSettings) {
    if (!line.starts_with(key.key)) continue;
    keyed = true;
    TakeValue(key, line, number, settings);
    notes.lines[key.key] = number;
    if (NoteGluedValue(key, line, number, notes)) {
      notes.glued[key.key] = number;
    } else {
      NoteValue(key, line, number, settings, notes);
    }
  }
  if (!keyed) NoteNearKey(line, number, notes);
  return false;
}

// The value a limit gives a number read as `value`.
float Limited(const Setting& key, float value, const Settings& settings) {
  switch (key.rule) {
    case LimitRule::kAtLeast:
      return value < key.low ? key.low : value;
    case LimitRule::kBetween:
      return value < key.low ? key.low : value > key.high ? key.high : value;
    case LimitRule::kOneOf:
      return value != key.low && value != key.high ? key.default_number : value;
    case LimitRule::kEveryPlace:
      return value < key.low ? settings.MaxPlayers : value;
    case LimitRule::kNone:
    case LimitRule::kLinkOrNone:
      break;
  }
  return value;
}

// The limit as the operator is told of it when it changes a value from the
// file; empty for none told. Below DisplayTop's least is the way to ask for
// every place, so it is never told.
std::string RuleText(const Setting& key) {
  switch (key.rule) {
    case LimitRule::kAtLeast:
      return "at least " + PlainNumber(key.low);
    case LimitRule::kBetween:
      return PlainNumber(key.low) + " to " + PlainNumber(key.high);
    case LimitRule::kOneOf:
      return PlainNumber(key.low) + " or " + PlainNumber(key.high) + " only";
    case LimitRule::kNone:
    case LimitRule::kEveryPlace:
    case LimitRule::kLinkOrNone:
      break;
  }
  return "";
}

}  // namespace

void SetDefaults(Settings& settings) {
  for (const Setting& key : kSettings) {
    if (key.kind == SettingKind::kNumber) {
      settings.*key.number = key.default_number;
    } else {
      settings.*key.text = std::string(key.default_text);
    }
  }
}

void ReadConfiguration(std::string_view file_bytes, Settings& settings, SettingsNotes& notes) {
  LineSplitter lines(file_bytes);
  std::string_view line;
  int64_t number = 0;
  while (lines.Next(line)) {
    if (TakeLine(line, ++number, settings, notes)) return;
  }
  ThrowPastEndOfFile();
}

bool ReadConfigurationLine(std::string_view line, int64_t number, Settings& settings,
                           SettingsNotes& notes) {
  return TakeLine(line, number, settings, notes);
}

void ThrowPastEndOfFile() {
  throw SettingsFailure(kInputPastEndOfFile, "Input past end of file",
                        "no line starts with EOF: end the settings with a line EOF");
}

void ApplyLimits(Settings& settings) {
  for (const Setting& key : kSettings) {
    if (key.kind == SettingKind::kNumber) {
      settings.*key.number = Limited(key, settings.*key.number, settings);
    }
  }
}

void CheckCapacity(const Settings& settings, const SettingsNotes& notes) {
  // Compared in double: as a float, 2147483647 is already 2147483648.
  if (static_cast<double>(std::nearbyint(settings.MaxPlayers)) <= kMostMaxPlayers) return;
  auto line = notes.lines.find("MaxPlayers");
  std::string where =
      line == notes.lines.end() ? "" : "line " + std::to_string(line->second) + ": ";
  throw SettingsFailure(kOverflow, "Overflow",
                        where + MostPlayersAdvice(PlainNumber(settings.MaxPlayers)));
}

void ApplyLimits(Settings& settings, SettingsNotes& notes) {
  const Settings read = settings;
  ApplyLimits(settings);
  for (const Setting& key : kSettings) {
    if (key.kind != SettingKind::kNumber) continue;
    float before = read.*key.number;
    if (key.rule == LimitRule::kEveryPlace && before < key.low) notes.every_place = before;
    float after = settings.*key.number;
    const std::string rule = RuleText(key);
    auto line = notes.lines.find(key.key);
    if (before == after || rule.empty() || line == notes.lines.end()) continue;
    // The value was never written as it is read: the glued line's warning says so.
    auto glued = notes.glued.find(key.key);
    if (glued != notes.glued.end() && glued->second == line->second) continue;
    Warn(notes, line->second,
         std::string(key.key) + " " + PlainNumber(before) + " is read as " + PlainNumber(after) +
             " (" + rule + ")");
  }
}

std::string WarningLines(const SettingsNotes& notes) {
  std::vector<SettingsWarning> sorted = notes.warnings;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const SettingsWarning& left, const SettingsWarning& right) {
                     return left.line < right.line;
                   });
  std::string lines;
  for (const SettingsWarning& warning : sorted) {
    lines +=
        "fragbok: fragbok.cfg line " + std::to_string(warning.line) + ": " + warning.text + "\n";
  }
  return lines;
}

std::string SettingsListing(const Settings& settings, const SettingsNotes& notes) {
  std::string listing;
  for (const Setting& key : kSettings) {
    auto line = notes.lines.find(key.key);
    std::string from =
        line == notes.lines.end() ? "default" : "line " + std::to_string(line->second);
    std::string row(key.key);
    row.resize(std::max<size_t>(row.size() + 1, 13), ' ');
    row += from;
    row.resize(std::max<size_t>(row.size() + 1, 24), ' ');
    if (key.rule == LimitRule::kEveryPlace && notes.every_place) {
      row += PlainNumber(*notes.every_place) + " (every place, " +
             PlainNumber(settings.*key.number) + ")";
    } else if (key.kind == SettingKind::kNumber) {
      row += PlainNumber(settings.*key.number);
    } else {
      row += Shown(settings.*key.text);
    }
    listing += row + "\n";
  }
  return listing;
}

}  // namespace fragbok
