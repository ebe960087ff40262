#include "logs/line_reader.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/carried_failure.h"
#include "base/line_cap.h"
#include "base/line_ends.h"

namespace fragbok {
namespace {

// Bytes kept after a window's end, never read into: a line's scans may read
// on past its end instead of taking its last bytes apart.
constexpr size_t kReadable = 64;

// The end of the last whole line among bytes[from, size), 0 when none ends
// there; a CR as the very last byte may have its LF in the next read.
size_t LastLineEndFrom(const char* bytes, size_t from, size_t size) {
  for (size_t i = size; i > from; --i) {
    char c = bytes[i - 1];
    if (c == '\n' || (c == '\r' && i != size)) return i;
  }
  return 0;
}

}  // namespace

// The windows hold the file's bytes in turn; each is cut into pieces of
// whole lines, and each piece is split into its lines (and their facts) by
// whichever thread takes it first.
class LogLineReader::Windows {
 public:
  Windows(WorkerPool* workers, ReadSizes sizes, bool with_facts)
      : workers_(workers), sizes_(sizes), with_facts_(with_facts) {}
  ~Windows() { WaitForTasks(); }

  void Start(ReadBytes read);
  void Stop();
  bool ReadLine(std::string_view& line);
  const LineFacts& facts() const { return last_->facts; }
  const LineFacts* FactsAhead(size_t distance) const {
    return end_ - next_ >= static_cast<ptrdiff_t>(distance) ? &next_[distance - 1].facts : nullptr;
  }

 private:
  struct Line {
    size_t start;
    size_t size;
    LineFacts facts;
  };
  // Whole lines of a window, split by whichever thread takes it first:
  // a worker, or the run's thread when it needs the lines before a worker
  // got to them.
  enum PieceState : int { kCut, kTaken, kSplit };
  // Each on cache lines of its own: a worker writing one piece or window
  // does not slow the run's thread reading the one before.
  struct alignas(64) Piece {
    size_t begin = 0;
    size_t end = 0;
    std::vector<Line> lines;
    CarriedFailure failure;
    std::atomic<int> state{kSplit};
  };
  struct alignas(64) Window {
    std::vector<char> bytes;
    size_t size = 0;         // bytes read into it
    size_t complete = 0;     // the end of its last whole line
    bool at_end = false;     // the file ends with these bytes
    CarriedFailure failure;  // the read after these bytes failed
    std::vector<std::unique_ptr<Piece>> pieces;
    size_t piece_count = 0;
    std::atomic<bool> ready{true};  // false while a worker reads and cuts it
    bool final() const { return at_end || static_cast<bool>(failure); }
  };

  bool NextPiece();
  void Fill(Window& window, const Window* before, size_t target);
  void CutIntoPieces(Window& window);
  void SplitUnlessTaken(const Window& window, Piece& piece) const;
  void SplitPiece(const Window& window, Piece& piece) const;
  void WaitUntilUnused(Window& window);
  static void WaitUntilSplit(Piece& piece);
  bool SplitALaterPiece(Window& window);
  void FetchAhead() const;
  void FillAhead(bool one);
  bool OnThisThread() const { return workers_ == nullptr || workers_->threads() == 0; }
  void FreeWindowsBefore(size_t freed);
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
  // The log's bytes as they are read: no line longer than kLongestLine + 1
  // reaches a window, so a window never grows past twice that.
  LineCap cap_{kLongestLine};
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

LogLineReader::LogLineReader(InputFile& file)
    : windows_(std::make_unique<Windows>(nullptr, ReadSizes{}, false)) {
  Start([&file](char* buffer, size_t size) { return file.Read(buffer, size); });
}

LogLineReader::LogLineReader(WorkerPool* workers, ReadSizes sizes)
    : windows_(std::make_unique<Windows>(workers, sizes, true)) {}

LogLineReader::~LogLineReader() = default;

void LogLineReader::Start(ReadBytes read) { windows_->Start(std::move(read)); }
void LogLineReader::Stop() { windows_->Stop(); }
bool LogLineReader::ReadLine(std::string_view& line) { return windows_->ReadLine(line); }
const LineFacts& LogLineReader::facts() const { return windows_->facts(); }
const LineFacts* LogLineReader::FactsAhead(size_t distance) const {
  return windows_->FactsAhead(distance);
}

void LogLineReader::Windows::WaitForTasks() {
  for (int left = tasks_->load(); left != 0; left = tasks_->load()) WaitWhile(*tasks_, left);
}

void LogLineReader::Windows::Start(ReadBytes read) {
  {
    std::unique_lock<std::mutex> lock(ahead_mutex_);
    ahead_idle_.wait(lock, [this] { return !filling_; });
    filled_ = 0;
    freed_ = 0;
    ended_ = false;
  }
  for (Window& window : windows_) {
    WaitUntilUnused(window);
    window.ready.store(false);
  }
  read_ = std::move(read);
  cap_.Reset();
  current_ = 0;
  piece_ = 0;
  next_ = nullptr;
  end_ = nullptr;
  bytes_ = nullptr;
  last_ = nullptr;
  opened_ = false;
  release_ = false;
  // The reading ahead begins at once: a log started early is ready by the
  // time the run gets to it.
  FreeWindowsBefore(0);
}

// Hands `copies` of `task` to the workers, each counted until it ends;
// without workers, runs them here.
void LogLineReader::Windows::Post(std::function<void()> task, unsigned copies) {
  if (workers_ == nullptr) {
    for (unsigned i = 0; i < copies; ++i) task();
    return;
  }
  tasks_->fetch_add(static_cast<int>(copies));
  workers_->Post(
      [tasks = tasks_, task = std::move(task)] {
        task();
        tasks->fetch_sub(1);
        Wake(*tasks);
      },
      copies);
}

void LogLineReader::Windows::WaitUntilSplit(Piece& piece) {
  for (int now = piece.state.load(); now != kSplit; now = piece.state.load())
    WaitWhile(piece.state, now);
}

// No piece of the window is left to be taken, and none is being looked at:
// its bytes may be read over. A worker's task that comes late finds nothing.
void LogLineReader::Windows::WaitUntilUnused(Window& window) {
  for (size_t i = 0; i < window.piece_count; ++i) {
    Piece& piece = *window.pieces[i];
    int cut = kCut;
    if (!piece.state.compare_exchange_strong(cut, kSplit)) WaitUntilSplit(piece);
  }
  window.piece_count = 0;
}

// Reads `target` bytes into the window, after the part line that `before`
// ended with. Every failure is kept in the window, to be thrown when the run
// reaches it: a log can end with "Log file closed" before its bytes fail.
void LogLineReader::Windows::Fill(Window& window, const Window* before, size_t target) {
  window.size = 0;
  window.complete = 0;
  window.at_end = false;
  window.failure.Clear();
  try {
    size_t carry = before != nullptr ? before->size - before->complete : 0;
    size_t limit = carry * 2 > target ? carry * 2 : target;
    if (window.bytes.size() < limit + kReadable) window.bytes.resize(limit + kReadable);
    if (carry > 0) std::memcpy(window.bytes.data(), before->bytes.data() + before->complete, carry);
    window.size = carry;
    // The bytes before `looked` hold no line end, but for a CR as their last
    // byte whose LF was still to come: a long line read in short reads is
    // looked through once, not once a read.
    size_t looked = carry > 0 ? carry - 1 : 0;
    auto find_complete = [&] {
      window.complete = LastLineEndFrom(window.bytes.data(), looked, window.size);
      looked = window.size > 0 ? window.size - 1 : 0;
      return window.complete > 0;
    };
    for (;;) {
      if (window.size == limit) {
        if (find_complete()) return;
        // A line longer than the window: grow it.
        limit *= 2;
        window.bytes.resize(limit + kReadable);
      }
      size_t wanted = limit - window.size;
      size_t got = read_(window.bytes.data() + window.size, wanted);
      if (got == 0) {
        window.at_end = true;
        window.complete = window.size;
        return;
      }
      // The rest of a line over the cap is dropped as it comes.
      window.size += cap_.Cap(window.bytes.data() + window.size, got);
      // A log still being written: its lines so far are not kept waiting.
      if (got < wanted && find_complete()) return;
    }
  } catch (...) {
    window.failure.CatchCurrent();
    window.complete =
        LastLineEnd(std::string_view(window.bytes.data(), window.bytes.size()), window.size);
  }
}

// Cuts the window's whole lines into pieces and offers each to the workers.
void LogLineReader::Windows::CutIntoPieces(Window& window) {
  const std::string_view bytes(window.bytes.data(), window.bytes.size());
  size_t count = 0;
  for (size_t begin = 0; begin < window.complete; ++count) {
    size_t end = window.complete;
    if (end - begin > sizes_.piece) {
      size_t stop = FindLineEnd(bytes, begin + sizes_.piece, window.complete);
      if (stop < window.complete) end = AfterLineEnd(bytes, stop, window.complete);
    }
    if (count == window.pieces.size()) window.pieces.push_back(std::make_unique<Piece>());
    Piece& piece = *window.pieces[count];
    piece.begin = begin;
    piece.end = end;
    piece.lines.clear();
    piece.failure.Clear();
    begin = end;
  }
  for (size_t i = 0; i < count; ++i) window.pieces[i]->state.store(kCut);
  window.piece_count = count;
  // A single piece is as soon looked at by the run's thread itself; so is
  // every piece when there are no workers, each just before its lines are
  // carried out, while its records are still in the nearest cache.
  if (count <= 1 || OnThisThread()) return;
  // One task for each worker, each taking the window's pieces in turn until
  // none is left: a worker woken once for a window, not once for a piece.
  // The tasks keep their own list, the pieces of this cut: a task that comes
  // late, when the window has been cut again, takes only pieces still to do.
  auto cut = std::make_shared<std::vector<Piece*>>();
  cut->reserve(count);
  for (size_t i = 0; i < count; ++i) cut->push_back(window.pieces[i].get());
  size_t helpers = workers_ != nullptr && workers_->threads() > 0 ? workers_->threads() : 1;
  if (helpers > count) helpers = count;
  Post(
      [this, &window, cut] {
        for (Piece* piece : *cut) SplitUnlessTaken(window, *piece);
      },
      static_cast<unsigned>(helpers));
}

// Looks at the piece unless another thread has taken it.
void LogLineReader::Windows::SplitUnlessTaken(const Window& window, Piece& piece) const {
  int cut = kCut;
  if (!piece.state.compare_exchange_strong(cut, kTaken)) return;
  SplitPiece(window, piece);
  piece.state.store(kSplit);
  Wake(piece.state);
}

void LogLineReader::Windows::SplitPiece(const Window& window, Piece& piece) const {
  const std::string_view bytes(window.bytes.data(), window.bytes.size());
  piece.failure.Catch([&] {
    LineSplitter lines(bytes, piece.begin, piece.end);
    for (std::string_view text; lines.Next(text);) {
      // Copied from a blank record: a few wide moves, where making it in
      // place took a string instruction that is slow to start.
      static constexpr Line kBlank{0, 0, LineFacts{}};
      Line& line = piece.lines.emplace_back(kBlank);
      line.start = static_cast<size_t>(text.data() - bytes.data());
      if (text.size() > kLongestLine) {
        // The cap kept one byte more than the line handed over.
        line.size = kLongestLine;
        line.facts.classified = {LineKind::kTooLong, kStepNone, 0};
        continue;
      }
      line.size = text.size();
      if (with_facts_) ReadLineFacts(text, line.facts, bytes.size() - line.start - line.size);
    }
  });
}

// Looks at the next piece of the window that no thread has taken; false
// when there is none.
bool LogLineReader::Windows::SplitALaterPiece(Window& window) {
  for (size_t i = piece_; i < window.piece_count; ++i) {
    Piece& later = *window.pieces[i];
    if (later.state.load() != kCut) continue;
    SplitUnlessTaken(window, later);
    return true;
  }
  return false;
}

// Reads and cuts the windows that may be read, one after another: each
// starts with the part line that the one before ended with. A log's first
// window is small, so that the run starts on its lines at once.
void LogLineReader::Windows::FillAhead(bool one) {
  for (bool first = true;; first = false) {
    size_t number = 0;
    {
      std::lock_guard<std::mutex> lock(ahead_mutex_);
      if (ended_ || filled_ >= freed_ + kWindows || (one && !first)) {
        filling_ = false;
        ahead_idle_.notify_all();
        return;
      }
      number = filled_;
    }
    Window& window = windows_[number % kWindows];
    size_t target = sizes_.first;
    for (size_t i = 0; i < number && target < sizes_.window; ++i) target *= 2;
    WaitUntilUnused(window);
    Fill(window, number == 0 ? nullptr : &windows_[(number - 1) % kWindows],
         target < sizes_.window ? target : sizes_.window);
    // The lines cut so far are carried out before the failure.
    window.failure.Catch([&] { CutIntoPieces(window); });
    {
      std::lock_guard<std::mutex> lock(ahead_mutex_);
      filled_ = number + 1;
      if (window.final()) ended_ = true;
    }
    window.ready.store(true);
    Wake(window.ready);
  }
}

void LogLineReader::Windows::Stop() {
  std::unique_lock<std::mutex> lock(ahead_mutex_);
  ended_ = true;
  ahead_idle_.wait(lock, [this] { return !filling_; });
}

// The windows before number `freed` may take new bytes.
void LogLineReader::Windows::FreeWindowsBefore(size_t freed) {
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(ahead_mutex_);
    freed_ = freed;
    if (!filling_ && !ended_ && filled_ < freed_ + kWindows && !OnThisThread()) {
      start = filling_ = true;
    }
  }
  if (start) Post([this] { FillAhead(false); });
}

// The lines ahead were read and looked at on other cores: their records,
// then their bytes, are asked for now, so that they are at hand when the
// run gets to them and looks up their names.
void LogLineReader::Windows::FetchAhead() const {
  if (end_ - next_ > static_cast<ptrdiff_t>(kRecordsAhead)) {
    const char* record = reinterpret_cast<const char*>(next_ + kRecordsAhead);
    __builtin_prefetch(record);
    __builtin_prefetch(record + sizeof(Line) - 1);
  }
  if (end_ - next_ > static_cast<ptrdiff_t>(kBytesAhead)) {
    const char* ahead = bytes_ + next_[kBytesAhead].start;
    __builtin_prefetch(ahead);
    __builtin_prefetch(ahead + 64);
  }
}

bool LogLineReader::Windows::ReadLine(std::string_view& line) {
  if (next_ == end_ && !NextPiece()) return false;
  last_ = next_++;
  line = std::string_view(bytes_ + last_->start, last_->size);
  if (!OnThisThread()) FetchAhead();
  if (release_) {
    // Only now is the last line returned from the window before done with.
    release_ = false;
    windows_[(current_ - 1) % kWindows].ready.store(false);
    FreeWindowsBefore(current_);
  }
  return true;
}

// Opens the next piece that holds lines; false at the end of the file. A
// failure met in reading or looking is thrown here, after the lines before it.
bool LogLineReader::Windows::NextPiece() {
  for (;;) {
    Window& window = windows_[current_ % kWindows];
    if (!opened_) {
      if (OnThisThread() && !window.ready.load()) {
        // No worker reads ahead: the window is read when it is needed, so
        // that a log still being written hands over its lines at once.
        {
          std::lock_guard<std::mutex> lock(ahead_mutex_);
          filling_ = true;
        }
        FillAhead(true);
      }
      WaitWhile(window.ready, false);
      opened_ = true;
    }
    if (piece_ < window.piece_count) {
      Piece& piece = *window.pieces[piece_++];
      SplitUnlessTaken(window, piece);
      // While a worker looks at the piece wanted, this thread looks at a
      // later one rather than wait: with few workers the looking is what
      // the run waits for.
      while (piece.state.load() != kSplit && SplitALaterPiece(window)) {
      }
      WaitUntilSplit(piece);
      piece.failure.Rethrow();
      next_ = piece.lines.data();
      end_ = next_ + piece.lines.size();
      bytes_ = window.bytes.data();
      if (next_ != end_) return true;
      continue;
    }
    window.failure.Rethrow();
    if (window.at_end) return false;
    ++current_;
    piece_ = 0;
    opened_ = false;
    release_ = true;
  }
}

}  // namespace fragbok
