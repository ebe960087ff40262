#include "logs/log_folder.h"

#include <cctype>

#include "platform/workers.h"
#include "run/failure.h"

namespace fragbok {

bool LogFolder::Open(const std::string& name, InputFile& file) {
  if (file.Open(folder_ / name, kAtLogOpen)) return true;
  // Servers on case-sensitive systems may write L0523000.log.
  if (!listing_) {
    listing_.emplace();
    for (const std::string& entry : ListFolder(folder_)) listing_->emplace(Folded(entry), entry);
  }
  auto found = listing_->find(Folded(name));
  if (found == listing_->end() || found->second == name) return false;
  return file.Open(folder_ / found->second, kAtLogOpen);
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
      // A full queue waits until half of it has been taken.
      if (opened_.size() >= kAhead) {
        changed_.wait(lock, [this] { return stopping_ || opened_.size() <= kAhead / 2; });
      }
      if (stopping_) return;
    }
    Opened opened = OpenNext(folder_, calendar_);
    bool last = opened.failure != nullptr || !calendar_.Advance();
    {
      std::lock_guard<std::mutex> lock(mutex_);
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
    // taken, not for every name.
    bool wake = opened_.size() == kAhead / 2;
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
