/*
 * Steps through a walk's names and hands out each log's lines, using two tracks that trade places:
 * one serves the open log while the other may already read the next. For each name, Next comes
 * first, then OpenLog, ReadLine until false, and CloseLog.
 */
#include "logs/log_walk.h"

#include <cassert>
#include <utility>

namespace fragbok {
namespace {

// How many lines ahead a joining name's index cell, then its slot, is fetched.
constexpr size_t kCellsAhead = 16;
constexpr size_t kSlotsAhead = 6;

ReadBytes BytesOf(InputFile& file) {
  return [&file](char* buffer, size_t size) { return file.Read(buffer, size); };
}

}  // namespace

LogWalk::LogWalk(const std::filesystem::path& folder, std::vector<OwnFile> own_files,
                 const LogCalendar& start, WorkerPool& workers, const JoinsAhead* joins)
    : opener_(LogFolder(folder, std::move(own_files)), start, workers.threads() > 0),
      read_ahead_(workers.threads() > 0),
      joins_(joins),
      tracks_{Track(workers), Track(workers)} {}

LogWalk::~LogWalk() {
  // A track's file is declared after its reader and so is destroyed first; closing here stops the
  // reader while the file still exists.
  for (Track& track : tracks_) track.Close();
}

// Once the reader has stopped, the file is no longer read from.
void LogWalk::Track::Close() {
  reader.Stop();
  if (file != nullptr) file->Close();
  file.reset();
}

bool LogWalk::Next() { return opener_.Next(turn_); }

bool LogWalk::OpenLog() {
  turn_.failure.Rethrow();
  // The view points into a reader's windows, which the next Start lets be read over.
  last_line_ = {};
  if (turn_.taken_ahead) {
    // The log read ahead comes to its turn: its reader is ready.
    assert(ahead_->file != nullptr);
    // The track just finished becomes the spare one. It gets the next log only if CloseLog has
    // emptied it.
    std::swap(reading_, ahead_);
  } else if (turn_.file != nullptr) {
    reading_->Close();
    reading_->file = std::move(turn_.file);
    reading_->reader.Start(BytesOf(*reading_->file));
  } else {
    return false;
  }
  if (read_ahead_ && ahead_->file == nullptr) {
    std::unique_ptr<InputFile> next = opener_.TakeNextLogAhead();
    if (next != nullptr) {
      ahead_->file = std::move(next);
      ahead_->reader.Start(BytesOf(*ahead_->file));
    }
  }
  return true;
}

bool LogWalk::ReadLine(std::string_view& line) {
  if (!reading_->reader.ReadLine(line)) return false;
  last_line_ = line;
  if (joins_ != nullptr) FetchJoinsAhead();
  return true;
}

void LogWalk::FetchJoinsAhead() const {
  const LogLineReader& reader = reading_->reader;
  const LineFacts* far = reader.FactsAhead(kCellsAhead);
  if (far != nullptr && far->classified.kind() == LineKind::kJoin)
    joins_->CellAhead(far->join.name.hash);
  const LineFacts* near = reader.FactsAhead(kSlotsAhead);
  if (near != nullptr && near->classified.kind() == LineKind::kJoin) {
    joins_->SlotAhead(near->join.name.hash);
  }
}

void LogWalk::CloseLog() { reading_->Close(); }

}  // namespace fragbok
