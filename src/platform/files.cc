#include "platform/files.h"

namespace fragbok {

// What files do the same way on every platform, over each platform's own
// opening, reading and writing.

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, int where) {
  InputFile file;
  if (!file.Open(path, where)) return std::nullopt;
  std::string contents;
  char chunk[65536];
  for (size_t got; (got = file.Read(chunk, sizeof chunk)) > 0;) contents.append(chunk, got);
  return contents;
}

void OutputFile::Create(const std::filesystem::path& path, int where) {
  Open(path, where);
  Truncate();
}

void OutputFile::Write(std::string_view text) {
  constexpr size_t kBufferLimit = 1 << 16;
  if (buffer_.size() + text.size() > kBufferLimit) {
    Flush();
    if (text.size() > kBufferLimit) {
      WriteOut(text.data(), text.size());
      return;
    }
  }
  buffer_.append(text);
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
