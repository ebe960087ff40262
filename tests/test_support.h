#pragma once
// Fakes at the platform seam, shared by the tests: a temporary server folder,
// a fixed clock, scripted keys and a display that keeps the final screen.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/terminal.h"
#include "run/run_program.h"
#include "run/status_screen.h"

namespace fragbok::testing {

/// A fresh folder under the system's temporary folder; removed when the test
/// passes, kept (and named on the test's output) when it fails.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fragbok-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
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

/// Keys given in advance; once they are used up the keyboard has no more keys.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(std::string keys = "") {
    for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
  }
  int NextKey(int) override {
    if (keys_.empty()) return kEndOfKeys;
    int key = keys_.front();
    keys_.pop_front();
    ++taken_;
    return key;
  }
  size_t taken() const { return taken_; }
  size_t left() const { return keys_.size(); }

 private:
  std::deque<int> keys_;
  size_t taken_ = 0;
};

class RecordingDisplay : public Display {
 public:
  void Start() override { ++starts; }
  void Final(const StatusScreen& screen) override {
    ++finals;
    final_dump = screen.PlainDump();
  }
  void Stop() override { ++stops; }
  int starts = 0, finals = 0, stops = 0;
  std::string final_dump;
};

/// One whole run of the program in `folder` with the clock at `now`.
struct RunResult {
  int status;
  std::string dump;      // the final screen as the plain dump shows it
  std::string messages;  // what went to standard error
  StatusScreen screen;
};

inline RunResult RunIn(const TempFolder& folder, LocalTime now, std::string keys = "") {
  FixedClock clock(now);
  ScriptedKeyboard keyboard(std::move(keys));
  RecordingDisplay display;
  std::ostringstream messages;
  RunPlatform platform{folder.path(), clock, keyboard, display, messages};
  RunResult result{0, "", "", StatusScreen()};
  result.status = RunProgram(platform, result.screen);
  result.dump = display.final_dump;
  result.messages = messages.str();
  return result;
}

/// A log line with the 25-character time-stamp prefix in front of `event`.
inline std::string LogLine(std::string_view event, std::string_view stamp = "05/23/2004 - 12:00:00") {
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

}  // namespace fragbok::testing
