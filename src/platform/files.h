#pragma once
// Files in the server's log folder: what stands in for the old platform's
// OPEN, LINE INPUT and PRINT #. Failures other than a missing file are thrown
// as Failure with the platform's code.
//
// The folder is often writable by the game server's own account while the
// program runs as root: a symbolic link is followed only when it belongs to
// the user the program runs as or to root, and a name that is no regular file
// (a named pipe, a device, a socket) is never waited on, read or written.
// Running as root, the program follows a link one folder at a time, and only
// through folders that nobody but root can change.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fragbok {

/// What a refusal of a file says after its name.
inline constexpr char kLinkNotFollowed[] = "symbolic link of another user, not followed";
inline constexpr char kNotARegularFile[] = "Path/File access error, not a regular file";
inline constexpr char kTooManyOpenFiles[] = "Too many open files";

/// The file a descriptor reaches, whatever name led to it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class LockResult { kLocked, kBusy, kUnsupported };

/// Where the file at the end of an output's links may stand when the program
/// runs as root: like every folder on the way, in one that only root can
/// change, or in any folder (the page, which may go into a web server's own
/// folder).
enum class TargetFolder { kOnlyRoots, kAnyOwner };

/// A file open for reading. A missing file is an ordinary result, not a failure.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  /// Opens `path`; false when it does not exist. A directory, a name that is
  /// no regular file, a link of another user or an unreadable file throws
  /// Failure (75, 70, ...) with `where` as its site. The file is read up to
  /// the size it has now: what a server appends from here on is left for the
  /// next run, so a log that grows as fast as it is read still ends.
  bool Open(const std::filesystem::path& path, int where);
  FileIdentity identity() const;
  /// An exclusive lock on the file, not waited for; kUnsupported where the
  /// file system cannot lock. Closing the file lets it go.
  LockResult TryLock();
  /// Reads up to `size` bytes; 0 at the end of the file, or where it ended
  /// when it was opened. A read error throws 57.
  size_t Read(char* buffer, size_t size);
  /// Back to the file's start, to be read again up to the same end.
  void Rewind();
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int where_ = 0;
  uint64_t size_ = 0;  // the file's size when it was opened
  uint64_t left_ = 0;  // of those bytes, the ones not read yet
};

/// The whole contents of a file, or nothing when it does not exist.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, int where);

/// The names of the entries of a folder, in byte order.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

/// A file created (or cut to zero length) for writing. It may also be a
/// character device reached through an allowed link (an error log sent to
/// /dev/null).
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  /// Opens the file without cutting it, creating it when `create` says so;
  /// false when it does not exist and is not created. Throws Failure when it
  /// cannot be opened or is refused, leaving its bytes as they were.
  bool Open(const std::filesystem::path& path, int where, bool create = true,
            TargetFolder target_folder = TargetFolder::kOnlyRoots);
  /// Cuts the opened file to zero length.
  void Truncate();
  /// Open, then Truncate.
  void Create(const std::filesystem::path& path, int where);
  FileIdentity identity() const;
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
  bool regular_ = false;
  std::string buffer_;
};

}  // namespace fragbok
