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
  /// The next line, valid until the next call; false at the end of the file.
  bool ReadLine(std::string_view& line);

 private:
  bool Refill();
  size_t Find(char c, size_t& next, size_t& searched_to);

  InputFile& file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t next_lf_ = kNone, lf_searched_ = 0;
  size_t next_cr_ = kNone, cr_searched_ = 0;
};

}  // namespace fragbok
