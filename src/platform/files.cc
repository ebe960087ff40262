#include "platform/files.h"

namespace fragbok {

// What files do the same way on every platform, over each platform's own
// opening, reading and writing.

void OutputFile::Create(const std::filesystem::path& path, int where) {
  Open(path, where);
  Truncate();
}

void OutputFile::Write(std::string_view text) {
  if (buffer_.size() + text.size() > kBufferLimit) {
    Flush();
    if (text.size() > kBufferLimit) {
      WriteOut(text.data(), text.size());
      return;
    }
  }
  buffer_.append(text);
}

void OutputFile::WriteOver(size_t before) {
  // As in Write: what was buffered before the text goes first; a failed
  // write leaves the buffer empty, as Flush does.
  try {
    size_t text = buffer_.size() - before;
    if (before > 0) WriteOut(buffer_.data(), before);
    if (text > kBufferLimit) {
      WriteOut(buffer_.data() + before, text);
      buffer_.clear();
    } else {
      buffer_.erase(0, before);
    }
  } catch (...) {
    buffer_.clear();
    throw;
  }
}

void OutputFile::Flush() {
  if (buffer_.empty()) return;
  // Emptied whether or not the write succeeds: a failed write must not be
  // retried by a later close. The buffer keeps its room for the next bytes.
  struct Emptied {
    std::string& buffer;
    ~Emptied() { buffer.clear(); }
  } emptied{buffer_};
  WriteOut(buffer_.data(), buffer_.size());
}

}  // namespace fragbok
