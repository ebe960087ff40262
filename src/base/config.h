#pragma once
// The settings of a run, read once from fragbok.cfg at start-up.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace fragbok {

/// Each member is filled from its row of kSettings below, and has one.
struct Settings {
  float MaxPlayers;
  float DisplayTop;
  float MinAKill;
  float MinADeath;
  float MinATK;
  float MinASuicide;
  float MinAHost;
  float MinADefuse;
  float MinABomb;
  float SAkill;
  float SAdeath;
  float SAtk;
  float SAsuicide;
  float SAbomb;
  float SAdefuse;
  float SAhost;
  float StartSkill;
  std::string CCBG;
  std::string CCTX;
  std::string CCTB;
  std::string CTITLE;
  std::string CHEAD;
  std::string CHOME;
  float DaysToLog;
  float BotBlock;
};

/// What a setting holds, and so where its value stands on its line: a number
/// or a text one blank after the key, a colour two blanks after it.
enum class SettingKind { kNumber, kColour, kText };

/// How a setting's value read from the file is kept to what a run can use.
enum class LimitRule {
  kNone,
  kAtLeast,     // below `low` becomes `low`
  kBetween,     // below `low` becomes `low`, above `high` becomes `high`
  kOneOf,       // anything but `low` or `high` becomes the default
  kEveryPlace,  // below `low` asks for every place: MaxPlayers of them
  kLinkOrNone,  // a text that is a link, or NONE for no link
};

/// One setting of fragbok.cfg: its key, what it holds, the member of Settings
/// it fills, its value when the file leaves it out, and its limit.
struct Setting {
  std::string_view key;  // compared with a line's first characters
  SettingKind kind;
  float Settings::*number;      // a number's member
  std::string Settings::*text;  // a colour's or a text's member
  float default_number;
  std::string_view default_text;
  size_t width;  // characters of a number or colour value; a text takes the line's rest
  LimitRule rule;
  float low;
  float high;

  /// The 1-based column where the value starts.
  constexpr size_t column() const { return key.size() + (kind == SettingKind::kColour ? 3 : 2); }
};

/// A number of `width` characters.
constexpr Setting NumberSetting(std::string_view key, float Settings::*member, float fallback,
                                LimitRule rule = LimitRule::kNone, float low = 0, float high = 0,
                                size_t width = 10) {
  return {key, SettingKind::kNumber, member, nullptr, fallback, {}, width, rule, low, high};
}
/// A colour: # and six hexadecimal digits.
constexpr Setting ColourSetting(std::string_view key, std::string Settings::*member,
                                std::string_view fallback) {
  return {key, SettingKind::kColour, nullptr, member, 0, fallback, 7, LimitRule::kNone, 0, 0};
}
/// A text of the rest of the line.
constexpr Setting TextSetting(std::string_view key, std::string Settings::*member,
                              std::string_view fallback, LimitRule rule = LimitRule::kNone) {
  return {key,      SettingKind::kText,     nullptr, member, 0,
          fallback, std::string_view::npos, rule,    0,      0};
}

/// Every setting, in the order in which a line is matched against the keys
/// and the order of the --settings listing.
// clang-format off
inline constexpr Setting kSettings[] = {
    NumberSetting("MaxPlayers", &Settings::MaxPlayers, 1000, LimitRule::kAtLeast, 1000),
    NumberSetting("DisplayTop", &Settings::DisplayTop, 0, LimitRule::kEveryPlace, 1),
    NumberSetting("MinAKill", &Settings::MinAKill, 1, LimitRule::kAtLeast, 1),
    NumberSetting("MinADeath", &Settings::MinADeath, 1, LimitRule::kAtLeast, 1),
    NumberSetting("MinATK", &Settings::MinATK, 1, LimitRule::kAtLeast, 1),
    NumberSetting("MinASuicide", &Settings::MinASuicide, 1, LimitRule::kAtLeast, 1),
    NumberSetting("MinAHost", &Settings::MinAHost, 1, LimitRule::kAtLeast, 1),
    NumberSetting("MinADefuse", &Settings::MinADefuse, 1, LimitRule::kAtLeast, 1),
    NumberSetting("MinABomb", &Settings::MinABomb, 1, LimitRule::kAtLeast, 1),
    NumberSetting("SAkill", &Settings::SAkill, 2),
    NumberSetting("SAdeath", &Settings::SAdeath, -2),
    NumberSetting("SAtk", &Settings::SAtk, -3),
    NumberSetting("SAsuicide", &Settings::SAsuicide, -3),
    NumberSetting("SAbomb", &Settings::SAbomb, 3),
    NumberSetting("SAdefuse", &Settings::SAdefuse, 3),
    NumberSetting("SAhost", &Settings::SAhost, 1),
    NumberSetting("StartSkill", &Settings::StartSkill, 100),
    ColourSetting("CCBG", &Settings::CCBG, "#000000"),
    ColourSetting("CCTX", &Settings::CCTX, "#ffffff"),
    ColourSetting("CCTB", &Settings::CCTB, "#a00000"),
    TextSetting("CTITLE", &Settings::CTITLE, "Player Rankings Table"),
    TextSetting("CHEAD", &Settings::CHEAD, "Player Rankings"),
    TextSetting("CHOME", &Settings::CHOME, "NONE", LimitRule::kLinkOrNone),
    NumberSetting("DaysToLog", &Settings::DaysToLog, 7, LimitRule::kBetween, 1, 28, 2),
    NumberSetting("BotBlock", &Settings::BotBlock, 0, LimitRule::kOneOf, 0, 1, 2),
};
// clang-format on
inline constexpr size_t kSettingCount = std::size(kSettings);

/// The key of the line that ends the settings: nothing after it is read.
inline constexpr std::string_view kEndKey = "EOF";

/// Something in fragbok.cfg that is read other than it looks: it changes no
/// setting, it only tells the operator.
struct SettingsWarning {
  int64_t line;  // 1-based line of fragbok.cfg
  std::string text;
};

/// What reading fragbok.cfg found besides the settings.
struct SettingsNotes {
  std::map<std::string_view, int64_t> lines;  // key -> the line its value came from
  std::vector<SettingsWarning> warnings;      // in the order they were found
  // Keys whose value, on the line they were last taken from, was written
  // against the key itself: the limits do not warn of a value never written.
  std::map<std::string_view, int64_t> glued;
  // DisplayTop as read, when it asks for every place (below 1).
  std::optional<float> every_place;
};

/// A start-up failure of fragbok.cfg that the operator can mend: the
/// platform's text ("Overflow", ...) and, in `advice`, what went wrong and
/// what to do about it.
class SettingsFailure : public Failure {
 public:
  SettingsFailure(int code, const std::string& what, std::string advice)
      : Failure(code, kAtStartUp, what), advice_(std::move(advice)) {}
  const std::string& advice() const { return advice_; }

 private:
  std::string advice_;
};

/// The largest capacity a player table may be asked for.
constexpr double kMostMaxPlayers = 2147483647.0;

void SetDefaults(Settings& settings);

/// Reads the lines of fragbok.cfg (its whole bytes) into `settings`, and notes
/// where each value came from and what looks mistaken. Throws a
/// SettingsFailure with "Input past end of file" when no line starts with
/// "EOF", and "Overflow" for a number beyond single precision; the notes found
/// before a failure are kept.
void ReadConfiguration(std::string_view file_bytes, Settings& settings, SettingsNotes& notes);

/// One line of fragbok.cfg, the `number`th (from 1), read as ReadConfiguration
/// reads it, for a file that is not held whole; true when it ends the reading.
bool ReadConfigurationLine(std::string_view line, int64_t number, Settings& settings,
                           SettingsNotes& notes);
/// The failure of a file that ends before a line starting with "EOF".
[[noreturn]] void ThrowPastEndOfFile();

void ApplyLimits(Settings& settings);
/// The same, and warns of each value read from the file that a limit changed.
void ApplyLimits(Settings& settings, SettingsNotes& notes);

/// Throws a SettingsFailure when MaxPlayers, after the limits, asks for a
/// table larger than kMostMaxPlayers.
void CheckCapacity(const Settings& settings, const SettingsNotes& notes);

/// The warnings as lines for standard error, in the order of the file's lines.
std::string WarningLines(const SettingsNotes& notes);

/// Every setting in the order of the keys, with the value it takes and where
/// that came from ("default" or "line N"), one line each.
std::string SettingsListing(const Settings& settings, const SettingsNotes& notes);

}  // namespace fragbok
