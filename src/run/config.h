#pragma once
// The settings of a run, read once from fragbok.cfg at start-up.

#include <string>
#include <string_view>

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

void SetDefaults(Settings& settings);

/// Reads the lines of fragbok.cfg (its whole bytes) into `settings`. Throws a
/// Failure with "Input past end of file" when no line starts with "EOF", and
/// "Overflow" for a number beyond single precision.
void ReadConfiguration(std::string_view file_bytes, Settings& settings);

void ApplyLimits(Settings& settings);

/// The number at the start of a value: leading blanks, tabs and line feeds
/// skipped, then [sign] digits [. digits] [exponent]; no digits gives 0.
float ConfigNumber(std::string_view text);

}  // namespace fragbok
