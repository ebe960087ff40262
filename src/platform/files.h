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
  bool Open(const std::filesystem::path& path, int where) { return Open(path, where, where); }
  /// The same, where a failed read of the file names `read_where` as its site.
  bool Open(const std::filesystem::path& path, int where, int read_where);
  FileIdentity identity() const;
  /// Reads up to `size` bytes; 0 at the end of the file, or where it ended
  /// when it was opened. A read error throws 57 with the read's site.
  size_t Read(char* buffer, size_t size);
  /// Back to the file's start, to be read again up to the same end.
  void Rewind();
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int read_where_ = 0;
  uint64_t size_ = 0;  // the file's size when it was opened
  uint64_t left_ = 0;  // of those bytes, the ones not read yet
};

/// The names of the entries of a folder, in byte order.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

/// A file created (or cut to zero length) for writing. It may also be a
/// character device reached through an allowed link (an error log sent to
/// /dev/null), or one of the program's own standard streams reached through
/// one (/dev/stderr): both are written where they stand and never cut, a
/// stream after what it holds already.
///
/// A file opened to be replaced is written anew beside itself instead: the
/// first write (or the close) makes a new file, exclusively, in the folder
/// that holds it (the folder of an allowed link's target), and Close renames
/// that over the file once it is complete; until then the file, or its
/// absence, stays as it was, so a web server never shows it empty or cut.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  /// Discards what was not closed.
  ~OutputFile();

  /// Opens the file without cutting it, creating it when `create` says so;
  /// false when it does not exist and is not created. Throws Failure when it
  /// cannot be opened or is refused, leaving its bytes as they were.
  bool Open(const std::filesystem::path& path, int where, bool create = true,
            TargetFolder target_folder = TargetFolder::kOnlyRoots);
  /// Looks at the file as Open does without creating it, to replace it whole;
  /// false when it does not exist (it is made at Close). Throws Failure as
  /// Open does, and where a missing file could not be made in its folder.
  /// Root's way to it may end in a folder of another user's.
  bool OpenToReplace(const std::filesystem::path& path, int where);
  /// Cuts the opened file to zero length; a device or a stream is not cut.
  void Truncate();
  /// Open, then Truncate.
  void Create(const std::filesystem::path& path, int where);
  /// The file as it was opened or found; nothing when it did not exist.
  FileIdentity identity() const;
  /// Written where it stands, never cut nor replaced: a device or a stream.
  bool in_place() const { return in_place_; }
  /// An exclusive lock on the file, not waited for; kUnsupported where the
  /// file system cannot lock. Closing the file lets it go.
  LockResult TryLock();
  /// Buffers `text`; a failed write throws Failure (61 on a full disk).
  void Write(std::string_view text);
  /// Buffers what `append(std::string&)` appends, made in the buffer itself
  /// rather than aside and copied: reaches the file exactly as Write(text)
  /// of the same bytes would, in the same writes.
  template <typename Append>
  void WriteAppended(Append&& append) {
    size_t before = buffer_.size();
    append(buffer_);
    if (buffer_.size() > kBufferLimit) WriteOver(before);
  }
  /// Hands everything buffered to the system; throws Failure on an error.
  void Flush();
  /// Asks the system to start writing a replacement's new file to the disk
  /// now, without waiting, so that its Close waits less; errors are met at
  /// the Close.
  void StartWriteBack() noexcept;
  /// Flushes, and makes a replacement's new file complete on the disk now,
  /// so that its Close has only the rename left; throws Failure on an error.
  void Sync();
  /// Flushes and closes; a file opened to be replaced is replaced now by
  /// what was written. Throws Failure on an error, leaving a replaced file as
  /// it was. Closing twice is harmless.
  void Close();
  /// Drops what was written to replace the file, which stays as it was; the
  /// new file beside it is removed. Closes the file.
  void Discard() noexcept;
  bool is_open() const { return fd_ >= 0 || replacing_; }

 private:
  static constexpr size_t kBufferLimit = size_t{1} << 16;
  void WriteOut(const char* data, size_t size);
  // The buffer holds more than its limit, the text from `before` on just
  // appended: hands it over as Write would have.
  void WriteOver(size_t before);
  // The descriptor that writes reach: the new file of a replacement, made
  // when first needed.
  int Destination();
  void BeginReplacement();
  void FinishReplacement();

  int fd_ = -1;  // the file itself, as opened or found
  int where_ = 0;
  bool regular_ = false;
  bool in_place_ = false;
  std::string buffer_;
  // A file to replace: where its new file goes, and what it keeps.
  bool replacing_ = false;
  bool found_ = false;              // it existed
  unsigned mode_ = 0;               // the permissions it had
  std::filesystem::path target_;    // its own name, in the folder that holds it
  std::filesystem::path new_name_;  // the new file's name beside it, once made
  int new_fd_ = -1;
  bool synced_ = false;  // the new file is on the disk as written so far
  int unfinished_ = -1;  // its place among the new files that a stop signal removes
  int folder_fd_ = -1;   // the folder that holds it (POSIX)
  // Where its folder cannot take a new file: it is cut at its first write
  // and written where it stands.
  bool rewrite_ = false;
};

/// Removes the new files of the replacements that have begun and not
/// finished (the page's, and stats.json's beside it), so that a stop signal
/// leaves no half-written file behind. Safe in a signal handler; harmless
/// when there is none.
void RemoveUnfinishedReplacement() noexcept;

}  // namespace fragbok
