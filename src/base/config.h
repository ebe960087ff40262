#pragma once
// The settings of a run, read once from fragbok.cfg at start-up.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace fragbok {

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

/// Reads the lines of fragbok.cfg (its whole bytes) into `settings`. Throws a
/// SettingsFailure with "Input past end of file" when no line starts with
/// "EOF", and "Overflow" for a number beyond single precision.
void ReadConfiguration(std::string_view file_bytes, Settings& settings);
/// The same, and notes where each value came from and what looks mistaken.
/// The notes found before a failure are kept.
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
