#pragma once
// The server's log folder as the walk sees it. A log is also found under its
// name in another letter case, and the logs of the walk can be opened ahead:
// most names of a month are tried and missing, and trying them costs more
// than reading some logs.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/carried_failure.h"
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

/// One name of the walk in its turn: where the walk stands, and its log.
struct LogTurn {
  LogCalendar position;  // the name, its day and its file number
  std::unique_ptr<InputFile> file;  // the log, open; null when there is none, or when taken ahead
  bool taken_ahead = false;  // the log was handed over before its turn (TakeNextLogAhead)
  CarriedFailure failure;    // the log could not be opened: the walk ends at this name
};

/// The logs of a walk, one name after another: each is opened (or found
/// missing) a few names before the run gets to it, on a thread of its own,
/// and handed over in the walk's order. Without that thread each log is
/// opened when it is asked for.
class LogOpener {
 public:
  /// The walk starts where `start` stands.
  LogOpener(LogFolder& folder, const LogCalendar& start, bool ahead);
  LogOpener(const LogOpener&) = delete;
  LogOpener& operator=(const LogOpener&) = delete;
  /// Stops the opening ahead; logs opened and not taken are closed.
  ~LogOpener();

  /// The walk's next name and its log, into `turn`; false once the walk has
  /// passed its last name, or the name whose log failed to open.
  bool Next(LogTurn& turn);
  /// The next log of the walk after the names taken, when it has been opened
  /// already with no failure before it and no other log is taken ahead: it is
  /// handed over now, and its turn comes marked taken_ahead. Null otherwise.
  std::unique_ptr<InputFile> TakeNextLogAhead();

 private:
  bool OpenNext(LogTurn& turn);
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
  std::deque<LogTurn> opened_;
  size_t logs_ahead_ = 0;  // entries of opened_ that hold a log, taken ahead or not
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace fragbok
