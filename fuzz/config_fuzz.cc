// Arbitrary bytes as fragbok.cfg. The reader either ends the start-up with
// one of its two failures or gives settings that, after the limits, lie where
// every later stage expects them. Checked besides "no crash": the failure
// "Input past end of file" comes exactly when no line starts with "EOF",
// lines after the end marker are never read, no value holds a line end, and
// no number is infinite or not a number, and each setting lies within its
// limit. The limits that also warn of what they change give the same
// settings as those that do not, and each warning is one line that names a
// line read.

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

bool Same(const Settings& left, const Settings& right) {
  for (const Setting& setting : kSettings) {
    if (setting.kind == SettingKind::kNumber) {
      if (std::memcmp(&(left.*setting.number), &(right.*setting.number), sizeof(float)) != 0) {
        return false;
      }
    } else if (left.*setting.text != right.*setting.text) {
      return false;
    }
  }
  return true;
}

// Reads like start-up does; false when the start-up ends with a failure.
bool Read(std::string_view bytes, Settings& settings, SettingsNotes& notes, int& code) {
  SetDefaults(settings);
  try {
    ReadConfiguration(bytes, settings, notes);
  } catch (const Failure& failure) {
    code = failure.code();
    return false;
  }
  return true;
}

// Whether a number after the limits lies where its limit keeps it.
bool WithinLimit(const Setting& setting, float value) {
  switch (setting.rule) {
    case LimitRule::kAtLeast:
    case LimitRule::kEveryPlace:
      return value >= setting.low;
    case LimitRule::kBetween:
      return value >= setting.low && value <= setting.high;
    case LimitRule::kOneOf:
      return value == setting.low || value == setting.high;
    case LimitRule::kNone:
    case LimitRule::kLinkOrNone:
      break;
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
  SettingsNotes notes;
  int code = 0;
  if (!Read(bytes, settings, notes, code)) {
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
  SettingsNotes cut_notes;
  int cut_code = 0;
  PROMISE(Read(cut, cut_settings, cut_notes, cut_code));
  PROMISE(Same(settings, cut_settings));

  for (const Setting& setting : kSettings) {
    if (setting.kind == SettingKind::kNumber) continue;
    const std::string& text = settings.*setting.text;
    PROMISE(text.find_first_of("\r\n") == std::string::npos);
    PROMISE(text.size() <= setting.width);
  }

  // The limits alike whether or not they warn.
  Settings noted = settings;
  ApplyLimits(settings);
  ApplyLimits(noted, notes);
  PROMISE(Same(settings, noted));
  for (const Setting& setting : kSettings) {
    if (setting.kind != SettingKind::kNumber) continue;
    PROMISE(std::isfinite(settings.*setting.number));
    PROMISE(WithinLimit(setting, settings.*setting.number));
  }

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
  PROMISE(std::count(listing.begin(), listing.end(), '\n') ==
          static_cast<ptrdiff_t>(kSettingCount));
  PROMISE(listing.find_first_of("\r\x1b") == std::string::npos);
  return 0;
}
