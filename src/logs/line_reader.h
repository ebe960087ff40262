#pragma once
// The lines of a log, read a window at a time, and their facts found ahead
// on the workers.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "logs/classifier.h"
#include "logs/log_window.h"
#include "platform/files.h"
#include "platform/workers.h"

namespace fragbok {

/// How much of a log is held at once, and how much of it one worker takes.
/// A log's first window is small, so that the run starts on its lines at
/// once; each next one is twice as large, up to `window`.
struct ReadSizes {
  size_t first = size_t{64} << 10;
  size_t window = size_t{1} << 20;
  size_t piece = size_t{32} << 10;
};

/// Lines of an open log file, read a window of bytes at a time: four windows
/// and the line being read are held in memory, whatever the size of the file
/// (a line longer than a window makes it grow, up to twice the longest line
/// classified: a longer one is handed over cut, its facts saying so, and its
/// rest is never held). With facts wanted, the
/// windows ahead are read on a worker and their lines are looked at in
/// pieces on the workers while the run carries out the lines before them.
class LogLineReader {
 public:
  /// Lines only, all on this thread.
  explicit LogLineReader(InputFile& file);
  /// Lines and their facts, for one log after another (see Start). Without
  /// workers, everything is done on this thread.
  LogLineReader(WorkerPool* workers, ReadSizes sizes);
  LogLineReader(const LogLineReader&) = delete;
  LogLineReader& operator=(const LogLineReader&) = delete;
  /// Waits until no worker holds a task of this reader.
  ~LogLineReader();

  /// Begins the next log, reading ahead at once when there are workers; the
  /// windows of the last one are kept for it.
  void Start(ReadBytes read);
  /// Ends the reading ahead: once this returns, the log's ReadBytes is no
  /// longer called and the file may be closed.
  void Stop();
  /// The next line, valid until the next call; false at the end of the file,
  /// `line` then left as it was. A failed read is thrown (the file's Failure)
  /// once every line before it has been returned; `line` is then left naming
  /// the last line read, so that it can still be quoted.
  bool ReadLine(std::string_view& line);
  /// The facts of the line last returned.
  const LineFacts& facts() const;
  /// The facts of the line `distance` lines after the last one returned, when
  /// they are already at hand; null otherwise.
  const LineFacts* FactsAhead(size_t distance) const;

 private:
  // The windows, their pieces, and their hand-over between the threads.
  class Windows;
  std::unique_ptr<Windows> windows_;
};

}  // namespace fragbok
