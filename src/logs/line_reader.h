#pragma once
// The lines of a log, read a window at a time, and their facts found ahead
// on the workers.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "logs/classifier.h"
#include "platform/files.h"
#include "platform/workers.h"

namespace fragbok {

/// Where the bytes of a log come from: up to `size` bytes into `buffer`, 0 at
/// the end of the file. A failed read throws.
using ReadBytes = std::function<size_t(char* buffer, size_t size)>;

/// How much of a log is held at once, and how much of it one worker takes.
/// A log's first window is small, so that the run starts on its lines at
/// once; each next one is twice as large, up to `window`.
struct ReadSizes {
  size_t first = size_t{64} << 10;
  size_t window = size_t{1} << 20;
  size_t piece = size_t{32} << 10;
};

/// Lines of an open log file, read a window of bytes at a time: two windows
/// and the line being read are held in memory, whatever the size of the file
/// (a line longer than a window makes it grow). With facts wanted, the next
/// window is read ahead and its lines are looked at in pieces on the workers
/// while the run carries out the lines before them.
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
  const LineFacts& facts() const { return last_->facts; }
  /// The facts of the line `distance` lines after the last one returned, when
  /// they are already at hand; null otherwise.
  const LineFacts* FactsAhead(size_t distance) const {
    return end_ - next_ >= static_cast<ptrdiff_t>(distance) ? &next_[distance - 1].facts : nullptr;
  }

 private:
  struct Line {
    size_t start;
    size_t size;
    LineFacts facts;
  };
  // Whole lines of a window, looked at by whichever thread takes it first:
  // a worker, or the run's thread when it needs the lines before a worker
  // got to them.
  enum PieceState : int { kCut, kTaken, kLooked };
  // Each on cache lines of its own: a worker writing one piece or window
  // does not slow the run's thread reading the one before.
  struct alignas(64) Piece {
    size_t begin = 0;
    size_t end = 0;
    std::vector<Line> lines;
    std::exception_ptr failure;
    std::atomic<int> state{kLooked};
  };
  struct alignas(64) Window {
    std::vector<char> bytes;
    size_t size = 0;             // bytes read into it
    size_t complete = 0;         // the end of its last whole line
    bool at_end = false;         // the file ends with these bytes
    std::exception_ptr failure;  // the read after these bytes failed
    std::vector<std::unique_ptr<Piece>> pieces;
    size_t piece_count = 0;
    std::atomic<bool> ready{true};  // false while a worker reads and cuts it
    bool final() const { return at_end || failure != nullptr; }
  };

  bool NextPiece();
  void Fill(Window& window, const Window* before, size_t target);
  void Cut(Window& window);
  void Take(const Window& window, Piece& piece) const;
  void Look(const Window& window, Piece& piece) const;
  void Retire(Window& window);
  static void WaitUntilLooked(Piece& piece);
  bool LookAhead(Window& window);
  void FetchAhead() const;
  void FillAhead(bool one);
  bool OnThisThread() const { return workers_ == nullptr || workers_->threads() == 0; }
  void Release(size_t freed);
  void Post(std::function<void()> task, unsigned copies = 1);
  void WaitForTasks();

  // The windows hold the file's bytes in turn: window number n (counted
  // from the file's start) is windows_[n % kWindows].
  static constexpr size_t kWindows = 4;
  // How many lines ahead of the one returned their bytes, and their records,
  // are fetched; the records farther than any reader of FactsAhead looks.
  static constexpr size_t kBytesAhead = 8;
  static constexpr size_t kRecordsAhead = 32;

  ReadBytes read_;
  WorkerPool* workers_ = nullptr;
  ReadSizes sizes_;
  bool with_facts_ = false;
  Window windows_[kWindows];
  // The run's thread: where it is.
  size_t current_ = 0;          // the window number whose lines are being returned
  size_t piece_ = 0;            // the next piece of that window
  const Line* next_ = nullptr;  // the lines of the piece being returned
  const Line* end_ = nullptr;
  const char* bytes_ = nullptr;  // of the current window
  const Line* last_ = nullptr;
  bool opened_ = false;   // the current window has been waited for
  bool release_ = false;  // the window before the current one may take new bytes
  // The reading ahead, one window after another on a worker.
  alignas(64) std::mutex ahead_mutex_;
  std::condition_variable ahead_idle_;
  size_t filled_ = 0;  // windows read and cut
  size_t freed_ = 0;   // windows before this number may be read over
  bool filling_ = false;
  bool ended_ = false;  // the last window of the file has been read
  // Tasks posted and not yet finished; a task's last step is on this count,
  // which lives on until that step is done.
  std::shared_ptr<std::atomic<int>> tasks_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace fragbok
