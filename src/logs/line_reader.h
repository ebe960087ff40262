#pragma once
// Splitting bytes into lines: a line ends at LF, at CR LF, or at a lone CR;
// the line end is not part of the line, and a last line without one is a line.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace fragbok {

/// Lines of bytes that are all in memory (the configuration file).
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view bytes) : bytes_(bytes) {}
  bool Next(std::string_view& line);

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

/// Lines of an open log file, read in large blocks: only the block and the
/// line being read are held in memory, whatever the size of the file.
class LogLineReader {
 public:
  explicit LogLineReader(InputFile& file);
  /// The next line, valid until the next call; false at the end of the file,
  /// `line` then left as it was. When the read fails (the file's Failure is
  /// thrown), `line` is left naming the last line read, so that it can still
  /// be quoted.
  bool ReadLine(std::string_view& line);

 private:
  bool Refill();

  InputFile& file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;         // first byte not yet split into a line
  size_t end_ = 0;         // end of the bytes read
  size_t searched_ = 0;    // the next line's end lies at or after this
  size_t last_start_ = 0;  // the last line returned, kept in the buffer
  size_t last_size_ = 0;
  bool have_last_ = false;
  bool at_end_ = false;
};

}  // namespace fragbok
