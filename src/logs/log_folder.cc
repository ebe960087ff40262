#include "logs/log_folder.h"

#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/failure.h"
#include "platform/workers.h"

namespace fragbok {
namespace {

// l0523007.log
constexpr size_t kClassicNameSize = 12;

}  // namespace

LogFolder::LogFolder(std::filesystem::path folder, std::vector<OwnFile> own_files)
    : folder_(std::move(folder)), own_files_(std::move(own_files)) {
  std::vector<std::string> entries = ListFolder(folder_);
  // In byte order, so that the first entry of a folded name is kept. Only a
  // name of a classic log's length can be one in another letter case.
  for (const std::string& entry : entries) {
    if (entry.size() == kClassicNameSize) folded_.emplace(Folded(entry), entry);
  }
  later_logs_ = LaterLogs(std::move(entries));
}

bool LogFolder::Open(const std::string& name, InputFile& file, bool exact) {
  if (file.Open(folder_ / name, kAtLogOpen, kAtLineRead)) return RefuseOwnFile(file);
  if (exact || name.size() != kClassicNameSize) return false;
  // Servers on case-sensitive systems may write L0523000.log.
  auto found = folded_.find(Folded(name));
  if (found == folded_.end() || found->second == name) return false;
  return file.Open(folder_ / found->second, kAtLogOpen, kAtLineRead) && RefuseOwnFile(file);
}

// A log name linked to fbkerr.log would read the run's own records back.
bool LogFolder::RefuseOwnFile(InputFile& file) const {
  FileIdentity identity = file.identity();
  for (const OwnFile& own : own_files_) {
    if (identity == own.identity) {
      file.Close();
      throw Failure(kPathFileAccessError, kAtLogOpen,
                    "Path/File access error, the same file as " + own.name);
    }
  }
  return true;
}

std::string LogFolder::Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class LogOpener::Ahead {
 public:
  Ahead(LogFolder folder, const LogCalendar& start, bool ahead);
  ~Ahead();
  bool Next(LogTurn& turn);
  std::unique_ptr<InputFile> TakeNextLogAhead();

 private:
  bool OpenNext(LogTurn& turn, bool ahead);
  void OpenInTurn(LogTurn& turn);
  void OpenAhead();

  // How many names may be opened before the run takes them, and how many
  // of those may be logs: each log found keeps a descriptor until it is read.
  static constexpr size_t kAhead = 1024;
  static constexpr size_t kLogsAhead = 3;

  LogFolder folder_;
  LogCalendar calendar_;  // the next name to open
  bool more_ = true;      // the walk has names left to open
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<LogTurn> opened_;
  size_t logs_ahead_ = 0;  // entries of opened_ that hold a log, taken ahead or not
  bool deferred_ = false;  // an entry of opened_ waits to be opened in its turn
  bool stopping_ = false;
  std::thread thread_;
};

LogOpener::LogOpener(LogFolder folder, const LogCalendar& start, bool ahead)
    : ahead_(std::make_unique<Ahead>(std::move(folder), start, ahead)) {}
LogOpener::~LogOpener() = default;
bool LogOpener::Next(LogTurn& turn) { return ahead_->Next(turn); }
std::unique_ptr<InputFile> LogOpener::TakeNextLogAhead() { return ahead_->TakeNextLogAhead(); }

LogOpener::Ahead::Ahead(LogFolder folder, const LogCalendar& start, bool ahead)
    : folder_(std::move(folder)), calendar_(start) {
  calendar_.Include(folder_.later_logs());
  if (!ahead) return;
  try {
    thread_ = StartQuietThread([this] { OpenAhead(); });
  } catch (const std::system_error&) {
    // No thread to be had: each log is opened when it is asked for.
  }
}

LogOpener::Ahead::~Ahead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Opens the log of the name where calendar_ stands, and steps on; true when
// the walk ends there: at its last name, or at a log that could not be opened.
// Opened `ahead` of its turn, a log that finds no descriptor left waits for
// its turn: the logs before it give theirs back by then, so whether a run
// fits a limit of descriptors does not depend on the opening ahead.
bool LogOpener::Ahead::OpenNext(LogTurn& turn, bool ahead) {
  turn.position = calendar_;
  try {
    OpenInTurn(turn);
  } catch (const Failure& failure) {
    if (ahead && std::string_view(failure.what()) == kTooManyOpenFiles) {
      turn.deferred = true;
    } else {
      turn.failure.CatchCurrent();
    }
  } catch (...) {
    turn.failure.CatchCurrent();
  }
  return static_cast<bool>(turn.failure) || !calendar_.Advance();
}

// Opens the log of `turn`'s name; throws when it cannot be opened.
void LogOpener::Ahead::OpenInTurn(LogTurn& turn) {
  auto file = std::make_unique<InputFile>();
  if (folder_.Open(turn.position.FileName(), *file, turn.position.later())) {
    turn.file = std::move(file);
  }
}

void LogOpener::Ahead::OpenAhead() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A full queue waits until half of it has been taken; a queue holding
      // its share of logs, until one of them has been taken.
      bool full = opened_.size() >= kAhead;
      if (full || logs_ahead_ >= kLogsAhead || deferred_) {
        changed_.wait(lock, [this, full] {
          return stopping_ || (opened_.size() <= (full ? kAhead / 2 : kAhead - 1) &&
                               logs_ahead_ < kLogsAhead && !deferred_);
        });
      }
      if (stopping_) return;
    }
    LogTurn turn;
    bool last = OpenNext(turn, true);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (turn.file != nullptr) ++logs_ahead_;
      if (turn.deferred) deferred_ = true;
      opened_.push_back(std::move(turn));
      if (last) more_ = false;
    }
    changed_.notify_all();
    // The run stops at a failure: nothing after it is wanted.
    if (last) return;
  }
}

bool LogOpener::Ahead::Next(LogTurn& turn) {
  if (!thread_.joinable()) {
    if (!more_) return false;
    turn = LogTurn{};
    more_ = !OpenNext(turn, false);
    return true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !opened_.empty() || !more_; });
  if (opened_.empty()) return false;  // asked past the walk's end
  turn = std::move(opened_.front());
  opened_.pop_front();
  // The opening thread is woken once half of a full queue has been
  // taken, not for every name, or when it waits for a log to be taken.
  bool wake = opened_.size() == kAhead / 2;
  if (turn.file != nullptr || turn.taken_ahead) wake = wake || logs_ahead_-- == kLogsAhead;
  lock.unlock();
  if (turn.deferred) {
    // The opening thread waits meanwhile, and the logs before this one are
    // closed: its descriptor is the first free.
    turn.deferred = false;
    turn.failure.Catch([&] { OpenInTurn(turn); });
    lock.lock();
    deferred_ = false;
    // A failure ends the walk here, as it would have ahead.
    if (turn.failure) {
      more_ = false;
      stopping_ = true;
    }
    lock.unlock();
    wake = true;
  }
  if (wake) changed_.notify_all();
  return true;
}

std::unique_ptr<InputFile> LogOpener::Ahead::TakeNextLogAhead() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (LogTurn& turn : opened_) {
    if (turn.failure || turn.taken_ahead || turn.deferred) return nullptr;
    if (turn.file != nullptr) {
      turn.taken_ahead = true;
      return std::move(turn.file);
    }
  }
  return nullptr;
}

}  // namespace fragbok
