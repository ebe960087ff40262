#include "logs/line_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/line_ends.h"

namespace fragbok {
namespace {

// Bytes kept after a window's end, never read into: a line's scans may read
// on past its end instead of taking its last bytes apart.
constexpr size_t kReadable = 64;

}  // namespace

LogLineReader::LogLineReader(InputFile& file) {
  Start([&file](char* buffer, size_t size) { return file.Read(buffer, size); });
}

LogLineReader::LogLineReader(WorkerPool* workers, ReadSizes sizes)
    : workers_(workers), sizes_(sizes), with_facts_(true) {}

LogLineReader::~LogLineReader() { WaitForTasks(); }

void LogLineReader::WaitForTasks() {
  for (int left = tasks_->load(); left != 0; left = tasks_->load()) WaitWhile(*tasks_, left);
}

void LogLineReader::Start(ReadBytes read) {
  {
    std::unique_lock<std::mutex> lock(ahead_mutex_);
    ahead_idle_.wait(lock, [this] { return !filling_; });
    filled_ = 0;
    freed_ = 0;
    ended_ = false;
  }
  for (Window& window : windows_) {
    Retire(window);
    window.ready.store(false);
  }
  read_ = std::move(read);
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
  Release(0);
}

// Hands `copies` of `task` to the workers, each counted until it ends;
// without workers, runs them here.
void LogLineReader::Post(std::function<void()> task, unsigned copies) {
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

void LogLineReader::WaitUntilLooked(Piece& piece) {
  for (int now = piece.state.load(); now != kLooked; now = piece.state.load())
    WaitWhile(piece.state, now);
}

// No piece of the window is left to be taken, and none is being looked at:
// its bytes may be read over. A worker's task that comes late finds nothing.
void LogLineReader::Retire(Window& window) {
  for (size_t i = 0; i < window.piece_count; ++i) {
    Piece& piece = *window.pieces[i];
    int cut = kCut;
    if (!piece.state.compare_exchange_strong(cut, kLooked)) WaitUntilLooked(piece);
  }
  window.piece_count = 0;
}

// Reads `target` bytes into the window, after the part line that `before`
// ended with. Every failure is kept in the window, to be thrown when the run
// reaches it: a log can end with "Log file closed" before its bytes fail.
void LogLineReader::Fill(Window& window, const Window* before, size_t target) {
  window.size = 0;
  window.complete = 0;
  window.at_end = false;
  window.failure = nullptr;
  try {
    size_t carry = before != nullptr ? before->size - before->complete : 0;
    size_t limit = carry * 2 > target ? carry * 2 : target;
    if (window.bytes.size() < limit + kReadable) window.bytes.resize(limit + kReadable);
    if (carry > 0) std::memcpy(window.bytes.data(), before->bytes.data() + before->complete, carry);
    window.size = carry;
    for (;;) {
      if (window.size == limit) {
        window.complete = LastLineEnd(std::string_view(window.bytes.data(), window.bytes.size()), window.size);
        if (window.complete > 0) return;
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
      window.size += got;
      if (got < wanted) {
        // A log still being written: its lines so far are not kept waiting.
        window.complete = LastLineEnd(std::string_view(window.bytes.data(), window.bytes.size()), window.size);
        if (window.complete > 0) return;
      }
    }
  } catch (...) {
    window.failure = std::current_exception();
    window.complete = LastLineEnd(std::string_view(window.bytes.data(), window.bytes.size()), window.size);
  }
}

// Cuts the window's whole lines into pieces and offers each to the workers.
void LogLineReader::Cut(Window& window) {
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
    piece.failure = nullptr;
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
  Post([this, &window, cut] {
    for (Piece* piece : *cut) Take(window, *piece);
  }, static_cast<unsigned>(helpers));
}

// Looks at the piece unless another thread has taken it.
void LogLineReader::Take(const Window& window, Piece& piece) const {
  int cut = kCut;
  if (!piece.state.compare_exchange_strong(cut, kTaken)) return;
  Look(window, piece);
  piece.state.store(kLooked);
  Wake(piece.state);
}

void LogLineReader::Look(const Window& window, Piece& piece) const {
  const std::string_view bytes(window.bytes.data(), window.bytes.size());
  try {
    size_t pos = piece.begin;
    auto add = [&](size_t stop) {
      // Copied from a blank record: a few wide moves, where making it in
      // place took a string instruction that is slow to start.
      static constexpr Line kBlank{0, 0, LineFacts{}};
      Line& line = piece.lines.emplace_back(kBlank);
      line.start = pos;
      line.size = stop - pos;
      if (with_facts_) {
        ReadLineFacts(std::string_view(bytes.data() + pos, stop - pos), line.facts,
                      bytes.size() - stop);
      }
    };
    // The line ends of 64 bytes at a time, each taken in turn.
    for (size_t block = piece.begin; block < piece.end; block += 64) {
      for (uint64_t ends = LineEnds64(bytes, block, piece.end); ends != 0; ends &= ends - 1) {
        size_t stop = block + static_cast<size_t>(std::countr_zero(ends));
        if (stop < pos) continue;  // the LF of a CR LF
        add(stop);
        pos = AfterLineEnd(bytes, stop, piece.end);
      }
    }
    // A file's last line may have no line end.
    if (pos < piece.end) add(piece.end);
  } catch (...) {
    piece.failure = std::current_exception();
  }
}

// Looks at the next piece of the window that no thread has taken; false
// when there is none.
bool LogLineReader::LookAhead(Window& window) {
  for (size_t i = piece_; i < window.piece_count; ++i) {
    Piece& later = *window.pieces[i];
    if (later.state.load() != kCut) continue;
    Take(window, later);
    return true;
  }
  return false;
}

// Reads and cuts the windows that may be read, one after another: each
// starts with the part line that the one before ended with. A log's first
// window is small, so that the run starts on its lines at once.
void LogLineReader::FillAhead(bool one) {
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
    Retire(window);
    Fill(window, number == 0 ? nullptr : &windows_[(number - 1) % kWindows],
         target < sizes_.window ? target : sizes_.window);
    try {
      Cut(window);
    } catch (...) {
      // The lines cut so far are carried out before the failure.
      if (window.failure == nullptr) window.failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(ahead_mutex_);
      filled_ = number + 1;
      if (window.final()) ended_ = true;
    }
    window.ready.store(true);
    Wake(window.ready);
  }
}

void LogLineReader::Stop() {
  std::unique_lock<std::mutex> lock(ahead_mutex_);
  ended_ = true;
  ahead_idle_.wait(lock, [this] { return !filling_; });
}

// The windows before number `freed` may take new bytes.
void LogLineReader::Release(size_t freed) {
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
void LogLineReader::FetchAhead() const {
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

bool LogLineReader::ReadLine(std::string_view& line) {
  if (next_ == end_ && !NextPiece()) return false;
  last_ = next_++;
  line = std::string_view(bytes_ + last_->start, last_->size);
  if (!OnThisThread()) FetchAhead();
  if (release_) {
    // Only now is the last line returned from the window before done with.
    release_ = false;
    windows_[(current_ - 1) % kWindows].ready.store(false);
    Release(current_);
  }
  return true;
}

// Opens the next piece that holds lines; false at the end of the file. A
// failure met in reading or looking is thrown here, after the lines before it.
bool LogLineReader::NextPiece() {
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
      Take(window, piece);
      // While a worker looks at the piece wanted, this thread looks at a
      // later one rather than wait: with few workers the looking is what
      // the run waits for.
      while (piece.state.load() != kLooked && LookAhead(window)) {
      }
      WaitUntilLooked(piece);
      if (piece.failure) std::rethrow_exception(piece.failure);
      next_ = piece.lines.data();
      end_ = next_ + piece.lines.size();
      bytes_ = window.bytes.data();
      if (next_ != end_) return true;
      continue;
    }
    if (window.failure) std::rethrow_exception(window.failure);
    if (window.at_end) return false;
    ++current_;
    piece_ = 0;
    opened_ = false;
    release_ = true;
  }
}

}  // namespace fragbok
