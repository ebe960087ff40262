#pragma once
// The run's road through the logs: every name of the calendar in turn, each
// log found opened, its lines read and their facts found ahead, and the next
// log read while this one is carried out, so that a month's logs follow each
// other without a pause.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logs/calendar.h"
#include "logs/classifier.h"
#include "logs/line_reader.h"
#include "logs/log_folder.h"
#include "platform/workers.h"

namespace fragbok {

/// Told of the players who join a few lines ahead of the line being carried
/// out: on a busy server's month the table's index no longer fits in the
/// processor's caches, so what a joining name will look up is fetched first.
class JoinsAhead {
 public:
  virtual ~JoinsAhead() = default;
  /// A name that joins some lines on: its cell of the index may be fetched.
  virtual void CellAhead(uint64_t name_hash) const = 0;
  /// A name that joins a few lines on: its slot may be fetched.
  virtual void SlotAhead(uint64_t name_hash) const = 0;
};

class LogWalk {
 public:
  /// The walk through `folder`'s logs from where `start` stands; none of
  /// `own_files` is ever read as a log. With workers, logs are opened and
  /// read ahead, and lines looked at, on other threads.
  LogWalk(const std::filesystem::path& folder, std::vector<OwnFile> own_files,
          const LogCalendar& start, WorkerPool& workers, const JoinsAhead* joins = nullptr);
  LogWalk(const LogWalk&) = delete;
  LogWalk& operator=(const LogWalk&) = delete;
  /// Ends every reading of a log before its file is closed.
  ~LogWalk();

  /// Steps to the walk's next name (the first, at the first call); false
  /// once the walk has passed its last one.
  bool Next();
  /// The name where the walk stands, e.g. l0523007.log.
  const std::string& name() const { return turn_.position.FileName(); }
  /// The name is the first of its day (file number 0).
  bool new_day() const { return turn_.position.new_day(); }
  /// The day of the name where the walk stands.
  const Date& date() const { return turn_.position.date(); }

  /// Opens the log of this name; false when there is none. The failure to
  /// open it is thrown here, after every log before it.
  bool OpenLog();
  /// The open log's next line, valid until the next call; false at its end.
  /// A failed read is thrown once every line before it has been returned.
  bool ReadLine(std::string_view& line);
  /// The facts of the line last returned.
  const LineFacts& facts() const { return reading_->reader.facts(); }
  /// Ends the reading of the open log, which is closed; its last line stays.
  void CloseLog();
  /// The last line read of the log open or last closed, for the crash record;
  /// valid until the next log is opened.
  std::string_view LastLine() const { return last_line_; }

 private:
  // A reader and the log it reads.
  struct Track {
    explicit Track(WorkerPool& workers) : reader(&workers, ReadSizes{}) {}
    void Close();
    LogLineReader reader;
    std::unique_ptr<InputFile> file;
  };
  void FetchJoinsAhead() const;

  LogOpener opener_;
  LogTurn turn_;
  const bool read_ahead_;
  const JoinsAhead* joins_;
  Track tracks_[2];
  Track* reading_ = &tracks_[0];
  // The next log, read (and its lines looked at) while this one is carried out.
  Track* ahead_ = &tracks_[1];
  std::string_view last_line_;
};

}  // namespace fragbok
