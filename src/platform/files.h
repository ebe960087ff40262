#pragma once
// Files in the server's log folder: what stands in for the old platform's
// OPEN, LINE INPUT and PRINT #. Failures other than a missing file are thrown
// as Failure with the platform's code.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fragbok {

/// A file open for reading. A missing file is an ordinary result, not a failure.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  /// Opens `path`; false when it does not exist. A directory or an unreadable
  /// file throws Failure (75, 70, ...) with `where` as its site.
  bool Open(const std::filesystem::path& path, int where);
  /// Reads up to `size` bytes; 0 at the end of the file. A read error throws 57.
  size_t Read(char* buffer, size_t size);
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int where_ = 0;
};

/// The whole contents of a file, or nothing when it does not exist.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, int where);

/// The names of the entries of a folder, in byte order.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

/// A file created (or cut to zero length) for writing.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  /// Throws Failure when the file cannot be created.
  void Create(const std::filesystem::path& path, int where);
  /// Buffers `text`; a failed write throws Failure (61 on a full disk).
  void Write(std::string_view text);
  /// Hands everything buffered to the system; throws Failure on an error.
  void Flush();
  /// Flushes and closes; throws Failure on an error. Closing twice is harmless.
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  void WriteOut(const char* data, size_t size);

  int fd_ = -1;
  int where_ = 0;
  std::string buffer_;
};

}  // namespace fragbok
