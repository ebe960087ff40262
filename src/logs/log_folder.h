#pragma once
// The server's log folder as the walk sees it. A log is also found under its
// name in another letter case, and the logs of the walk can be opened ahead:
// most names of a month are tried and missing, and trying them costs more
// than reading some logs.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "logs/calendar.h"
#include "platform/files.h"

namespace fragbok {

/// A file of the run's own that no log name may lead to.
struct OwnFile {
  FileIdentity identity;
  std::string name;
};

class LogFolder {
 public:
  explicit LogFolder(std::filesystem::path folder, std::vector<OwnFile> own_files = {})
      : folder_(std::move(folder)), own_files_(std::move(own_files)) {}

  /// Opens the log `name` into `file`; false when there is none. Throws as
  /// InputFile::Open does, with the log-open site; a log that is one of the
  /// run's own files is refused like a folder.
  bool Open(const std::string& name, InputFile& file);

 private:
  static std::string Folded(std::string text);
  bool RefuseOwnFile(InputFile& file) const;

  std::filesystem::path folder_;
  std::vector<OwnFile> own_files_;
  // Folded name to the first entry in byte order with that name.
  std::optional<std::unordered_map<std::string, std::string>> listing_;
};

/// The logs of a walk, one name after another: each is opened (or found
/// missing) a few names before the run gets to it, on a thread of its own,
/// and handed over in the walk's order. Without that thread each log is
/// opened when it is asked for.
class LogOpener {
 public:
  /// The walk starts where `calendar` stands.
  LogOpener(LogFolder& folder, const LogCalendar& calendar, bool ahead);
  LogOpener(const LogOpener&) = delete;
  LogOpener& operator=(const LogOpener&) = delete;
  /// Stops the opening ahead; logs opened and not taken are closed.
  ~LogOpener();

  /// The log of the walk's next name: open in `file`, or null when there is
  /// none. A failure to open it is thrown here, in its turn.
  std::unique_ptr<InputFile> Next();
  /// The next log of the walk after those taken, when it has been opened
  /// already with no failure before it; null otherwise. It stays owned here
  /// until Next hands it over.
  InputFile* PeekNextLog();

 private:
  struct Opened {
    std::unique_ptr<InputFile> file;  // null: no such log
    std::exception_ptr failure;
  };
  static Opened OpenNext(LogFolder& folder, const LogCalendar& calendar);
  void OpenAhead();

  // How many names may be opened before the run takes them, and how many
  // of those may be logs: each log found keeps a descriptor until it is read.
  static constexpr size_t kAhead = 1024;
  static constexpr size_t kLogsAhead = 3;

  LogFolder& folder_;
  LogCalendar calendar_;  // the next name to open
  bool more_ = true;      // the walk has names left to open
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Opened> opened_;
  size_t logs_ahead_ = 0;  // entries of opened_ that hold an open log
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace fragbok
