// Arbitrary bytes as fragbok.cfg. The reader either ends the start-up with
// one of its two failures or gives settings that, after the limits, lie where
// every later stage expects them. Checked besides "no crash": the failure
// "Input past end of file" comes exactly when no line starts with "EOF",
// lines after the end marker are never read, no value holds a line end, and
// no number is infinite or not a number. The reading that also notes where
// each value came from and warns of mistakes ends alike and gives the same
// settings, and each of its warnings is one line that names a line read.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/config.h"
#include "base/failure.h"

namespace fragbok {
namespace {

[[noreturn]] void Broken(const char* promise) {
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

#define PROMISE(condition)                \
  do {                                    \
    if (!(condition)) Broken(#condition); \
  } while (0)

// Where the first line starting with "EOF" starts, worked out without the
// reader's own splitter: a line starts at the first byte and after every CR or LF.
size_t EndLineAt(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    bool line_start = at == 0 || bytes[at - 1] == '\r' || bytes[at - 1] == '\n';
    if (line_start && bytes.substr(at, 3) == "EOF") return at;
  }
  return std::string_view::npos;
}

float Settings::*const kNumbers[] = {
    &Settings::MaxPlayers, &Settings::DisplayTop,  &Settings::MinAKill, &Settings::MinADeath,
    &Settings::MinATK,     &Settings::MinASuicide, &Settings::MinAHost, &Settings::MinADefuse,
    &Settings::MinABomb,   &Settings::SAkill,      &Settings::SAdeath,  &Settings::SAtk,
    &Settings::SAsuicide,  &Settings::SAbomb,      &Settings::SAdefuse, &Settings::SAhost,
    &Settings::StartSkill, &Settings::DaysToLog,   &Settings::BotBlock};
std::string Settings::*const kTexts[] = {&Settings::CCBG,   &Settings::CCTX,  &Settings::CCTB,
                                         &Settings::CTITLE, &Settings::CHEAD, &Settings::CHOME};

bool Same(const Settings& left, const Settings& right) {
  for (auto number : kNumbers) {
    if (std::memcmp(&(left.*number), &(right.*number), sizeof(float)) != 0) return false;
  }
  for (auto text : kTexts) {
    if (left.*text != right.*text) return false;
  }
  return true;
}

// Reads like start-up does; false when the start-up ends with a failure.
bool Read(std::string_view bytes, Settings& settings, int& code) {
  SetDefaults(settings);
  try {
    ReadConfiguration(bytes, settings);
  } catch (const Failure& failure) {
    code = failure.code();
    return false;
  }
  return true;
}

}  // namespace
}  // namespace fragbok

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fragbok;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t end_line = EndLineAt(bytes);

  Settings settings;
  int code = 0;
  if (!Read(bytes, settings, code)) {
    PROMISE(code == kInputPastEndOfFile || code == kOverflow);
    // A number beyond single precision may stop the reading before the end marker.
    PROMISE(code == kOverflow || end_line == std::string_view::npos);
    return 0;
  }
  PROMISE(end_line != std::string_view::npos);

  // Whatever follows the end marker is never read.
  std::string cut(bytes.substr(0, end_line + 3));
  cut += "\r\nMaxPlayers 5000\r\nCTITLE after the end\r\nDaysToLog 3\r\nCCBG  #123456\n";
  Settings cut_settings;
  int cut_code = 0;
  PROMISE(Read(cut, cut_settings, cut_code));
  PROMISE(Same(settings, cut_settings));

  for (auto text : kTexts) {
    PROMISE((settings.*text).find_first_of("\r\n") == std::string::npos);
  }
  PROMISE(settings.CCBG.size() <= 7 && settings.CCTX.size() <= 7 && settings.CCTB.size() <= 7);

  ApplyLimits(settings);
  for (auto number : kNumbers) PROMISE(std::isfinite(settings.*number));
  PROMISE(settings.DaysToLog >= 1 && settings.DaysToLog <= 28);
  PROMISE(settings.MaxPlayers >= 1000);
  PROMISE(settings.DisplayTop >= 1);
  for (auto minimum :
       {&Settings::MinAKill, &Settings::MinADeath, &Settings::MinATK, &Settings::MinASuicide,
        &Settings::MinAHost, &Settings::MinADefuse, &Settings::MinABomb}) {
    PROMISE(settings.*minimum >= 1);
  }
  PROMISE(settings.BotBlock == 0 || settings.BotBlock == 1);

  Settings noted;
  SettingsNotes notes;
  SetDefaults(noted);
  ReadConfiguration(bytes, noted, notes);
  ApplyLimits(noted, notes);
  PROMISE(Same(settings, noted));
  int64_t lines_read = 1;
  for (size_t at = 0; at < end_line; ++at) {
    bool crlf = bytes[at] == '\r' && at + 1 < end_line && bytes[at + 1] == '\n';
    if (bytes[at] == '\n' || (bytes[at] == '\r' && !crlf)) ++lines_read;
  }
  for (const SettingsWarning& warning : notes.warnings) {
    PROMISE(warning.line >= 1 && warning.line <= lines_read);
    PROMISE(warning.text.find_first_of("\r\n\x1b") == std::string::npos);
  }
  std::string listing = SettingsListing(noted, notes);
  PROMISE(std::count(listing.begin(), listing.end(), '\n') == 25);
  PROMISE(listing.find_first_of("\r\x1b") == std::string::npos);
  return 0;
}
