#include "logs/line_reader.h"

#include <cstdint>
#include <vector>

#include "base/carried_failure.h"
#include "base/line_cap.h"
#include "logs/log_window.h"
#include "platform/ordered_ring.h"

namespace fragbok {

// The windows hold the file's bytes in turn, handed over in order from the
// worker that fills them to the run's thread; each is cut into pieces of
// whole lines, and each piece is split into its lines (and their facts) by
// whichever thread takes it first.
class LogLineReader::Windows {
 public:
  Windows(WorkerPool* workers, ReadSizes sizes, bool with_facts)
      : workers_(workers),
        sizes_(sizes),
        with_facts_(with_facts),
        ring_(workers, kWindows, 1, [this](size_t number) { return FillAndCut(number); }) {}
  ~Windows() {
    ring_.Stop();
    pieces_tasks_.Wait();
  }

  void Start(ReadBytes read);
  void Stop() { ring_.Stop(); }
  bool ReadLine(std::string_view& line);
  const LineFacts& facts() const { return last_->facts; }
  const LineFacts* FactsAhead(size_t distance) const {
    return end_ - next_ >= static_cast<ptrdiff_t>(distance) ? &next_[distance - 1].facts : nullptr;
  }

 private:
  using Line = WindowLine;
  // Whole lines of a window, split by whichever thread takes them first: a
  // worker, or the run's thread when it needs the lines before a worker got
  // to them. Each on cache lines of its own: a worker writing one piece or
  // window does not slow the run's thread reading the one before.
  struct alignas(64) Piece {
    size_t begin = 0;
    size_t end = 0;
    std::vector<Line> lines;
    CarriedFailure failure;
    SlotTurn turn;
  };
  struct alignas(64) Window : LogWindow {
    std::vector<std::unique_ptr<Piece>> pieces;
    size_t piece_count = 0;
  };

  bool NextPiece();
  bool FillAndCut(size_t number);
  void CutIntoPieces(Window& window);
  void SplitUnlessTaken(const Window& window, Piece& piece) const;
  static void WaitUntilUnused(Window& window);
  bool SplitALaterPiece(Window& window);
  void FetchAhead() const;
  bool OnThisThread() const { return workers_ == nullptr || workers_->threads() == 0; }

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
  // The tasks that split pieces; they may be posted by the window ring's
  // own, which therefore go first.
  TaskGroup pieces_tasks_{workers_};
  // The windows read and cut ahead, one after another on a worker.
  OrderedRing ring_;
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

void LogLineReader::Windows::Start(ReadBytes read) {
  ring_.Stop();
  for (Window& window : windows_) WaitUntilUnused(window);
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
  ring_.Start();
}

// No piece of the window is left to be taken, and none is being looked at:
// its bytes may be read over. A worker's task that comes late finds nothing.
void LogLineReader::Windows::WaitUntilUnused(Window& window) {
  for (size_t i = 0; i < window.piece_count; ++i) window.pieces[i]->turn.Close();
  window.piece_count = 0;
}

// Reads and cuts window number `number`: it starts with the part line that
// the one before ended with. A log's first window is small, so that the run
// starts on its lines at once. True when no window follows it.
bool LogLineReader::Windows::FillAndCut(size_t number) {
  Window& window = windows_[number % kWindows];
  size_t target = sizes_.first;
  for (size_t i = 0; i < number && target < sizes_.window; ++i) target *= 2;
  WaitUntilUnused(window);
  FillWindow(window, number == 0 ? nullptr : &windows_[(number - 1) % kWindows],
             target < sizes_.window ? target : sizes_.window, read_, cap_);
  // The lines cut so far are carried out before the failure.
  window.failure.Catch([&] { CutIntoPieces(window); });
  return window.final();
}

// Cuts the window's whole lines into pieces and offers each to the workers.
void LogLineReader::Windows::CutIntoPieces(Window& window) {
  size_t count = 0;
  for (size_t begin = 0; begin < window.complete; ++count) {
    size_t end = PieceEnd(window, begin, sizes_.piece);
    if (count == window.pieces.size()) window.pieces.push_back(std::make_unique<Piece>());
    Piece& piece = *window.pieces[count];
    piece.begin = begin;
    piece.end = end;
    piece.lines.clear();
    piece.failure.Clear();
    begin = end;
  }
  for (size_t i = 0; i < count; ++i) window.pieces[i]->turn.Open();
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
  size_t helpers = workers_->threads();
  if (helpers > count) helpers = count;
  pieces_tasks_.Post(
      [this, &window, cut] {
        for (Piece* piece : *cut) SplitUnlessTaken(window, *piece);
      },
      static_cast<unsigned>(helpers));
}

// Looks at the piece unless another thread has taken it.
void LogLineReader::Windows::SplitUnlessTaken(const Window& window, Piece& piece) const {
  if (!piece.turn.Claim()) return;
  piece.failure.Catch(
      [&] { SplitPiece(window, piece.begin, piece.end, with_facts_, piece.lines); });
  piece.turn.Fill();
}

// Looks at the next piece of the window that no thread has taken; false
// when there is none.
bool LogLineReader::Windows::SplitALaterPiece(Window& window) {
  for (size_t i = piece_; i < window.piece_count; ++i) {
    Piece& later = *window.pieces[i];
    if (!later.turn.open()) continue;
    SplitUnlessTaken(window, later);
    return true;
  }
  return false;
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
    ring_.GiveBackBefore(current_);
  }
  return true;
}

// Opens the next piece that holds lines; false at the end of the file. A
// failure met in reading or looking is thrown here, after the lines before it.
bool LogLineReader::Windows::NextPiece() {
  for (;;) {
    Window& window = windows_[current_ % kWindows];
    if (!opened_) {
      ring_.Take(current_);
      opened_ = true;
    }
    if (piece_ < window.piece_count) {
      Piece& piece = *window.pieces[piece_++];
      SplitUnlessTaken(window, piece);
      // While a worker looks at the piece wanted, this thread looks at a
      // later one rather than wait: with few workers the looking is what
      // the run waits for.
      while (!piece.turn.filled() && SplitALaterPiece(window)) {
      }
      piece.turn.WaitFilled();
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
