#pragma once
// Fakes at the platform seam, shared by the tests: a temporary server folder,
// a fixed clock, scripted keys and a display that keeps what it was shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/config.h"
#include "base/record_sink.h"
#include "logs/classifier.h"
#include "platform/clock.h"
#include "platform/painter.h"
#include "platform/terminal.h"
#include "run/error_log.h"
#include "run/run_program.h"
#include "run/screen_model.h"
#include "stats/counters.h"
#include "stats/player_table.h"

namespace fragbok::testing {

/// The test binary built for Windows, whose platform lacks what some tests need
/// (symbolic links of other users, POSIX permissions).
inline constexpr bool kOnWindows = FRAGBOK_ON_WINDOWS;

/// First in a test that needs what Windows lacks: there the test is marked
/// skipped, saying why.
#define FRAGBOK_SKIP_ON_WINDOWS(why) \
  if (::fragbok::testing::kOnWindows) GTEST_SKIP() << "not on Windows: " << (why)

/// What follows "no fragbok.cfg in FOLDER; " when a run finds no settings.
inline constexpr std::string_view kNoSettingsAdvice =
    kOnWindows ? "the example settings are the fragbok.cfg of fragbok's ZIP: unzip the ZIP into "
                 "this folder"
               : "copy the example settings into it from /usr/share/doc/fragbok/fragbok.cfg "
                 "(/usr/local/share/doc/fragbok/fragbok.cfg after cmake --install)";

/// The whole message of a run in `folder`, which holds no fragbok.cfg.
inline std::string NoSettingsMessage(const std::filesystem::path& folder) {
  return "fragbok: fragbok.cfg: File not found: no fragbok.cfg in " +
         std::filesystem::weakly_canonical(folder).string() + "; " +
         std::string(kNoSettingsAdvice) + "\n";
}

/// The message of fragbok.cfg without a line starting with EOF.
inline constexpr std::string_view kNoEndLineMessage =
    "fragbok: fragbok.cfg: Input past end of file: no line starts with EOF: end the settings "
    "with a line EOF\n";

/// A fresh folder under the system's temporary folder (or under `base`);
/// removed when the test passes, kept (and named on the test's output) when
/// it fails. Only its owner may write to it, whatever the umask.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    // A name nobody holds yet, made by this process alone (the test binary
    // runs on Windows too, which has no mkdtemp).
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (;;) {
      char name[32];
      std::snprintf(name, sizeof name, "fragbok-test-%012llx",
                    static_cast<unsigned long long>(names() & 0xffffffffffffULL));
      path_ = base / name;
      if (std::filesystem::create_directory(path_)) break;
    }
    // A run as root refuses a folder that others can write.
    if (!kOnWindows) {
      using std::filesystem::perms;
      std::filesystem::permissions(path_, perms::owner_all | perms::group_read | perms::group_exec |
                                              perms::others_read | perms::others_exec);
    }
  }
  ~TempFolder() {
    if (::testing::Test::HasFailure()) {
      std::cerr << "kept test folder " << path_ << "\n";
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << bytes;
  }
  /// The file's bytes, or "<absent>" when there is no such file.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in) return "<absent>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalTime now) : now_(now) {}
  LocalTime Now() override { return now_; }
  LocalTime now_;
};

/// Keys given in advance, byte by byte; kNoKey among them stands for a pause
/// longer than the gap between the bytes of one extended key. Once they are
/// used up the keyboard has no more keys, and a wait that keeps asking is
/// stopped rather than left to spin.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(std::string_view keys = "") {
    for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
  }
  explicit ScriptedKeyboard(std::vector<int> keys) : keys_(keys.begin(), keys.end()) {}
  int NextKey(int timeout_ms) override {
    if (before_first_key) {
      before_first_key();
      before_first_key = nullptr;
    }
    while (!keys_.empty()) {
      int key = keys_.front();
      keys_.pop_front();
      // A pause can only be seen by a read that does not wait forever.
      if (key == kNoKey && timeout_ms < 0) continue;
      ++taken_;
      return key;
    }
    if (++asked_after_end_ > 10) throw std::runtime_error("the wait went on after the keys ended");
    return kEndOfKeys;
  }
  size_t taken() const { return taken_; }
  size_t left() const { return keys_.size(); }
  /// Called once, when the first key is asked for.
  std::function<void()> before_first_key;

 private:
  std::deque<int> keys_;
  size_t taken_ = 0;
  int asked_after_end_ = 0;
};

/// A screen view that counts its calls and keeps the final screen. When asked to
/// watch, it takes every frame the run offers and keeps each screen that
/// differs from the one before, the final one included.
class RecordingView : public ScreenView {
 public:
  explicit RecordingView(bool watch = false) : watch_(watch) {}
  void Start() override { ++starts; }
  bool FrameDue() override { return watch_; }
  void Update(const ScreenRows& rows) override { Keep(rows); }
  void Final(const ScreenRows& rows) override {
    ++finals;
    final_dump = PlainText(rows);
    if (watch_) Keep(rows);
  }
  void Stop() override {
    ++stops;
    if (on_stop) on_stop();
  }
  /// The text each kept screen showed at `row`, columns `column` to
  /// `column + width - 1`, without repeats.
  std::vector<std::string> FieldsShown(int row, int column, int width) const {
    std::vector<std::string> fields;
    for (const ScreenRows& screen : screens) {
      std::u32string cells = Cells(screen[static_cast<size_t>(row - 1)]);
      std::string field;
      for (char32_t c : cells.substr(static_cast<size_t>(column - 1), static_cast<size_t>(width))) {
        field += c < 0x80 ? static_cast<char>(c) : '?';
      }
      if (fields.empty() || fields.back() != field) fields.push_back(field);
    }
    return fields;
  }

  int starts = 0, finals = 0, stops = 0;
  std::string final_dump;
  std::vector<ScreenRows> screens;
  std::function<void()> on_stop;

 private:
  void Keep(const ScreenRows& rows) {
    if (screens.empty() || screens.back() != rows) screens.push_back(rows);
  }
  // One cell per glyph of a UTF-8 row.
  static std::u32string Cells(const std::string& row) {
    std::u32string cells;
    for (size_t i = 0; i < row.size();) {
      auto lead = static_cast<unsigned char>(row[i]);
      size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
      for (size_t k = 1; k < length && i + k < row.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
      }
      cells += c;
      i += length;
    }
    return cells;
  }
  bool watch_;
};

/// A monotonic clock that moves only when the test moves it.
class SteppedClock : public MonotonicClock {
 public:
  std::chrono::milliseconds Now() override { return now; }
  std::chrono::milliseconds now{1000};
};

/// A terminal that records every write, and loses its picture when told to.
class RecordingTerminal : public Terminal {
 public:
  bool Take() override {
    if (!foreground) return false;
    ++takes;
    leave_row = 1;
    lost = false;
    return true;
  }
  void Send(std::string_view bytes) override { writes.emplace_back(bytes); }
  bool TakeLost() override { return std::exchange(lost, false); }
  void LeaveOn(int row) override { leave_row = row; }
  void Restore() override { ++restores; }

  std::vector<std::string> writes;
  bool lost = false;
  bool foreground = true;  // false: the program runs in the terminal's background
  int leave_row = 0;
  int takes = 0, restores = 0;
};

/// One whole run of the program in `folder` with the clock at `now`.
struct RunResult {
  int status;
  std::string dump;      // the final screen as the plain dump shows it
  std::string messages;  // what went to standard error
  ScreenModel screen;
};

inline RunResult RunIn(const TempFolder& folder, LocalTime now, std::string keys = "") {
  FixedClock clock(now);
  ScriptedKeyboard keyboard(std::move(keys));
  RecordingView display;
  std::ostringstream messages;
  RunPlatform platform{folder.path(), clock, keyboard, display, messages};
  RunResult result{0, "", "", ScreenModel()};
  result.status = RunProgram(platform, result.screen);
  result.dump = display.final_dump;
  result.messages = messages.str();
  return result;
}

/// A log line with the 25-character time-stamp prefix in front of `event`.
inline std::string LogLine(std::string_view event,
                           std::string_view stamp = "05/23/2004 - 12:00:00") {
  std::string line = "L ";
  line += stamp;
  line += ": ";
  line += event;
  return line;
}

/// Lines joined with CR LF, the server's own line end.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

/// A fragbok.cfg of the given lines with CR LF ends, then its EOF line.
inline std::string Config(std::initializer_list<std::string> lines) {
  return Lines(lines) + "EOF\r\n";
}

/// Reads fragbok.cfg's bytes into `settings` as a run does, its notes left
/// unread.
inline void ReadConfiguration(std::string_view file_bytes, Settings& settings) {
  SettingsNotes notes;
  fragbok::ReadConfiguration(file_bytes, settings, notes);
}

/// The --settings listing of a fragbok.cfg holding only its EOF line: every
/// setting at its default, in the order of the keys, byte for byte.
inline const std::string kDefaultListing =
    "MaxPlayers   default    1000\n"
    "DisplayTop   default    0 (every place, 1000)\n"
    "MinAKill     default    1\n"
    "MinADeath    default    1\n"
    "MinATK       default    1\n"
    "MinASuicide  default    1\n"
    "MinAHost     default    1\n"
    "MinADefuse   default    1\n"
    "MinABomb     default    1\n"
    "SAkill       default    2\n"
    "SAdeath      default    -2\n"
    "SAtk         default    -3\n"
    "SAsuicide    default    -3\n"
    "SAbomb       default    3\n"
    "SAdefuse     default    3\n"
    "SAhost       default    1\n"
    "StartSkill   default    100\n"
    "CCBG         default    \"#000000\"\n"
    "CCTX         default    \"#ffffff\"\n"
    "CCTB         default    \"#a00000\"\n"
    "CTITLE       default    \"Player Rankings Table\"\n"
    "CHEAD        default    \"Player Rankings\"\n"
    "CHOME        default    \"NONE\"\n"
    "DaysToLog    default    7\n"
    "BotBlock     default    0\n";

/// kDefaultListing with the given rows in place of the rows of their keys
/// (each row whole, without its line end). A row whose key the listing does
/// not hold is added after it with a mark, so that no listing equals it.
inline std::string ListingWith(std::initializer_list<std::string> rows) {
  std::vector<std::string> listing;
  std::istringstream lines(kDefaultListing);
  for (std::string line; std::getline(lines, line);) listing.push_back(line);
  std::string unknown;
  for (const std::string& row : rows) {
    const std::string key = row.substr(0, row.find(' ')) + " ";
    auto at = std::find_if(listing.begin(), listing.end(),
                           [&](const std::string& line) { return line.starts_with(key); });
    if (at == listing.end()) {
      unknown += "<no such key> " + row + "\n";
    } else {
      *at = row;
    }
  }
  std::string text;
  for (const std::string& line : listing) text += line + "\n";
  return text + unknown;
}

/// A player as the log lines name one: "name<user><STEAM_0:1:user><team>".
inline std::string Identity(const std::string& name, int user, const std::string& team = "CT") {
  return "\"" + name + "<" + std::to_string(user) + "><STEAM_0:1:" + std::to_string(user) + "><" +
         team + ">\"";
}

/// The log line of a player joining `team`, with no team before it.
inline std::string Join(const std::string& name, int user, const std::string& team) {
  return LogLine(Identity(name, user, "") + " joined team \"" + team + "\"");
}

/// A counter-terrorist killing a terrorist with an ak47.
inline std::string Kill(const std::string& killer, int k, const std::string& victim, int v) {
  return LogLine(Identity(killer, k) + " killed " + Identity(victim, v, "TERRORIST") +
                 " with \"ak47\"");
}

/// The line that ends a log.
inline const std::string kClosed = LogLine("Log file closed");

/// The records of the rules kept in memory, in the error log's own layout:
/// rule tests need no file.
class MemoryRecords final : public RecordSink {
 public:
  void CorruptedEntryRecord(std::string_view log_name, std::string_view log_line) override {
    AppendCorruptedEntryRecord(text_, log_name, log_line);
  }
  void UnknownEntryRecord(std::string_view log_name, int64_t line_number,
                          std::string_view log_line) override {
    AppendUnknownEntryRecord(text_, log_name, line_number, log_line);
  }
  void NoStatsRecord() override { AppendNoStatsRecord(text_); }
  void Close() override {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

/// The facts of `line` alone, read as the log reader reads them.
inline LineFacts FactsOf(std::string_view line) {
  LineFacts facts;
  ReadLineFacts(line, facts);
  return facts;
}

/// Whether two lines' facts are the same: the classification, and every
/// field of the member that the line's kind says holds.
inline ::testing::AssertionResult SameFacts(const LineFacts& got, const LineFacts& want) {
  std::string wrong;
  auto check = [&wrong](const char* field, auto a, auto b) {
    if (a != b) {
      wrong += std::string(" ") + field + " " + std::to_string(static_cast<uint64_t>(a)) +
               " instead of " + std::to_string(static_cast<uint64_t>(b));
    }
  };
  auto name = [&check](const char* field, const NameSpan& a, const NameSpan& b) {
    check(field, a.start, b.start);
    check(field, a.size, b.size);
    check(field, a.hash, b.hash);
  };
  check("kind", static_cast<int>(got.classified.kind()), static_cast<int>(want.classified.kind()));
  check("step", got.classified.step, want.classified.step);
  check("position", got.classified.position, want.classified.position);
  check("holds_kill", got.holds_kill, want.holds_kill);
  if (!wrong.empty()) return ::testing::AssertionFailure() << "facts differ:" << wrong;
  switch (want.classified.kind()) {
    case LineKind::kEvent:
      if (want.holds_kill) {
        name("killer", got.kill.killer, want.kill.killer);
        name("victim", got.kill.victim, want.kill.victim);
        check("killer_team", got.kill.killer_team, want.kill.killer_team);
        check("victim_team", got.kill.victim_team, want.kill.victim_team);
      } else {
        check("outcome", static_cast<int>(got.other.outcome), static_cast<int>(want.other.outcome));
        name("name", got.other.name, want.other.name);
        check("team", got.other.team, want.other.team);
        check("bot", got.other.bot, want.other.bot);
      }
      break;
    case LineKind::kJoin:
      name("name", got.join.name, want.join.name);
      check("team", got.join.team, want.join.team);
      check("bot", got.join.bot, want.join.bot);
      break;
    case LineKind::kRename:
      name("name", got.rename.name, want.rename.name);
      name("new_name", got.rename.new_name, want.rename.new_name);
      check("bot", got.rename.bot, want.rename.bot);
      break;
    case LineKind::kLogClosed:
    case LineKind::kSkip:
    case LineKind::kTooLong:
      break;
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "facts differ:" << wrong;
}

/// One player's counters, in the order of the counters' table
/// (stats/counters.h): compared whole, so that a counter added to the table
/// is checked by every test that compares rows, at 0 where it names none.
using CounterRow = std::array<int32_t, kCounterCount>;

/// The counters of `slot`.
inline CounterRow CountersOf(const PlayerTable& players, size_t slot) {
  CounterRow row{};
  for (size_t i = 0; i < kCounterCount; ++i) row[i] = (players.*kCounters[i].column)[slot];
  return row;
}

/// A row holding the given counts and 0 for every other counter.
struct CounterCount {
  std::vector<int32_t> PlayerTable::*column;
  int32_t count;
};
inline CounterRow RowOf(std::initializer_list<CounterCount> counts) {
  CounterRow row{};
  for (const CounterCount& given : counts) {
    size_t i = 0;
    while (i < kCounterCount && kCounters[i].column != given.column) ++i;
    if (i == kCounterCount) {
      ADD_FAILURE() << "a column that is no counter of the table";
      continue;
    }
    row[i] = given.count;
  }
  return row;
}

}  // namespace fragbok::testing
