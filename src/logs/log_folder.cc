#include "logs/log_folder.h"

#include <cctype>

#include "platform/workers.h"
#include "base/failure.h"

namespace fragbok {

bool LogFolder::Open(const std::string& name, InputFile& file) {
  if (file.Open(folder_ / name, kAtLogOpen)) return RefuseOwnFile(file);
  // Servers on case-sensitive systems may write L0523000.log.
  if (!listing_) {
    listing_.emplace();
    for (const std::string& entry : ListFolder(folder_)) listing_->emplace(Folded(entry), entry);
  }
  auto found = listing_->find(Folded(name));
  if (found == listing_->end() || found->second == name) return false;
  return file.Open(folder_ / found->second, kAtLogOpen) && RefuseOwnFile(file);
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

LogOpener::LogOpener(LogFolder& folder, const LogCalendar& calendar, bool ahead)
    : folder_(folder), calendar_(calendar) {
  if (!ahead) return;
  try {
    thread_ = StartQuietThread([this] { OpenAhead(); });
  } catch (const std::system_error&) {
    // No thread to be had: each log is opened when it is asked for.
  }
}

LogOpener::~LogOpener() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

LogOpener::Opened LogOpener::OpenNext(LogFolder& folder, const LogCalendar& calendar) {
  Opened opened;
  try {
    auto file = std::make_unique<InputFile>();
    if (folder.Open(calendar.FileName(), *file)) opened.file = std::move(file);
  } catch (...) {
    opened.failure = std::current_exception();
  }
  return opened;
}

void LogOpener::OpenAhead() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A full queue waits until half of it has been taken; a queue holding
      // its share of logs, until one of them has been taken.
      bool full = opened_.size() >= kAhead;
      if (full || logs_ahead_ >= kLogsAhead) {
        changed_.wait(lock, [this, full] {
          return stopping_ || (opened_.size() <= (full ? kAhead / 2 : kAhead - 1) &&
                               logs_ahead_ < kLogsAhead);
        });
      }
      if (stopping_) return;
    }
    Opened opened = OpenNext(folder_, calendar_);
    bool last = opened.failure != nullptr || !calendar_.Advance();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (opened.file != nullptr) ++logs_ahead_;
      opened_.push_back(std::move(opened));
      if (last) more_ = false;
    }
    changed_.notify_all();
    // The run stops at a failure: nothing after it is wanted.
    if (last) return;
  }
}

std::unique_ptr<InputFile> LogOpener::Next() {
  Opened opened;
  if (!thread_.joinable()) {
    opened = OpenNext(folder_, calendar_);
    calendar_.Advance();
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !opened_.empty() || !more_; });
    if (opened_.empty()) return nullptr;  // asked past the walk's end
    opened = std::move(opened_.front());
    opened_.pop_front();
    // The opening thread is woken once half of a full queue has been
    // taken, not for every name, or when it waits for a log to be taken.
    bool wake = opened_.size() == kAhead / 2;
    if (opened.file != nullptr) wake = wake || logs_ahead_-- == kLogsAhead;
    lock.unlock();
    if (wake) changed_.notify_all();
  }
  if (opened.failure) std::rethrow_exception(opened.failure);
  return std::move(opened.file);
}

InputFile* LogOpener::PeekNextLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Opened& opened : opened_) {
    if (opened.failure != nullptr) return nullptr;
    if (opened.file != nullptr) return opened.file.get();
  }
  return nullptr;
}

}  // namespace fragbok
