#pragma once
// The server's log folder as the walk sees it. A log is also found under its
// name in another letter case, and the logs of the walk can be opened ahead:
// most names of a month are tried and missing, and trying them costs more
// than reading some logs.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/carried_failure.h"
#include "logs/calendar.h"
#include "logs/later_logs.h"
#include "platform/files.h"

namespace fragbok {

/// A file of the run's own that no log name may lead to.
struct OwnFile {
  FileIdentity identity;
  std::string name;
};

class LogFolder {
 public:
  /// Lists the folder: the walk starts now.
  explicit LogFolder(std::filesystem::path folder, std::vector<OwnFile> own_files = {});

  /// Opens the log `name` into `file`; false when there is none. Throws as
  /// InputFile::Open does, with the log-open site; a log that is one of the
  /// run's own files is refused like a folder. An `exact` name is not
  /// looked for in another letter case.
  bool Open(const std::string& name, InputFile& file, bool exact = false);
  /// The later servers' logs that the folder held when it was listed.
  const LaterLogs& later_logs() const { return later_logs_; }

 private:
  static std::string Folded(std::string text);
  bool RefuseOwnFile(InputFile& file) const;

  std::filesystem::path folder_;
  std::vector<OwnFile> own_files_;
  // Folded name to the first entry in byte order with that name.
  std::unordered_map<std::string, std::string> folded_;
  LaterLogs later_logs_;
};

/// One name of the walk in its turn: where the walk stands, and its log.
struct LogTurn {
  LogCalendar position;             // the name, its day and its file number
  std::unique_ptr<InputFile> file;  // the log, open; null when there is none, or when taken ahead
  bool taken_ahead = false;         // the log was handed over before its turn (TakeNextLogAhead)
  bool deferred = false;            // no descriptor was left to open it ahead: opened in its turn
  CarriedFailure failure;           // the log could not be opened: the walk ends at this name
};

/// The logs of a walk, one name after another: each is opened (or found
/// missing) a few names before the run gets to it, on a thread of its own,
/// and handed over in the walk's order. Without that thread each log is
/// opened when it is asked for.
class LogOpener {
 public:
  /// The walk through `folder` starts where `start` stands.
  LogOpener(LogFolder folder, const LogCalendar& start, bool ahead);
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
  // The names opened ahead, and the thread that opens them.
  class Ahead;
  std::unique_ptr<Ahead> ahead_;
};

}  // namespace fragbok
