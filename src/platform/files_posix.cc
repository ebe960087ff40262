#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <utility>

#include "base/failure.h"
#include "platform/files.h"

namespace fragbok {

namespace {

// Links followed from one name before the name counts as a loop.
constexpr int kMostLinks = 8;

[[noreturn]] void Throw(int code, int where) { throw Failure(code, where, FailureText(code)); }

[[noreturn]] void ThrowErrno(int err, int where) {
  if (err == EMFILE || err == ENFILE) {
    throw Failure(kPathFileAccessError, where, kTooManyOpenFiles);
  }
  Throw(FailureCodeFromErrno(err), where);
}

[[noreturn]] void Refuse(const char* why, int where) {
  throw Failure(kPathFileAccessError, where, why);
}

struct LinkTarget {
  std::string path;
  // A link of the system's process table (/dev/stderr leads to one): its
  // target is a descriptor, not a name, and only the kernel can follow it.
  bool descriptor = false;
};

// A name opened as itself, never followed: a link stays a link.
struct Entry {
  int fd = -1;  // -1: no such name
  struct stat info {};
};

Entry OpenEntry(int folder, const char* name, int where) {
  Entry entry;
  entry.fd = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (entry.fd < 0) {
    if (errno == ENOENT) return entry;
    ThrowErrno(errno, where);
  }
  if (::fstat(entry.fd, &entry.info) != 0) {
    int err = errno;
    ::close(entry.fd);
    ThrowErrno(err, where);
  }
  return entry;
}

// The target of the link held by `link`, which this function closes. A link
// of anyone but this user or root is refused.
LinkTarget TargetOf(Entry link, int where) {
  if (link.info.st_uid != ::geteuid() && link.info.st_uid != 0) {
    ::close(link.fd);
    Refuse(kLinkNotFollowed, where);
  }
  LinkTarget target;
  struct statfs system;
  target.descriptor = ::fstatfs(link.fd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
  target.path.assign(PATH_MAX, '\0');
  ssize_t size = ::readlinkat(link.fd, "", target.path.data(), target.path.size());
  int err = errno;
  ::close(link.fd);
  if (size < 0) ThrowErrno(err, where);
  if (static_cast<size_t>(size) >= target.path.size()) Throw(kPathFileAccessError, where);
  target.path.resize(static_cast<size_t>(size));
  return target;
}

// The target of the link `name` in `folder`, taken from the link itself so
// that nobody can swap it between the check and the open; nothing when
// `name` is no link any more.
std::optional<LinkTarget> AllowedLinkTarget(int folder, const char* name, int where) {
  Entry entry = OpenEntry(folder, name, where);
  if (entry.fd < 0) return std::nullopt;
  if (!S_ISLNK(entry.info.st_mode)) {
    ::close(entry.fd);
    return std::nullopt;
  }
  return TargetOf(entry, where);
}

// A descriptor of a folder, closed with its holder.
class HeldFolder {
 public:
  HeldFolder() = default;
  HeldFolder(HeldFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldFolder& operator=(HeldFolder&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  void Hold(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct Opened {
  int fd = -1;  // -1: no such file
  bool through_link = false;
  // The name last opened: the file's own, past the links that led to it.
  std::filesystem::path name;
  // Root's way to the file: the folder it reached, where the file stands or
  // would stand. A folder on the way that is missing leaves it unheld.
  bool by_roots_way = false;
  HeldFolder folder;
};

// A folder on the way to a link's target, held open so that it cannot be
// swapped under the walk.
class WayFolder {
 public:
  WayFolder() = default;
  WayFolder(const WayFolder&) = delete;
  WayFolder& operator=(const WayFolder&) = delete;
  ~WayFolder() { Reset(-1, ""); }

  /// Takes `fd` as the folder, named `text` in a refusal.
  void Reset(int fd, std::string text) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    text_ = std::move(text);
    struct stat info;
    // A folder that another user owns or that a group or everyone may write
    // (a sticky one included) can have its entries changed by others.
    only_root_ = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
                 (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  }
  void Open(const char* path, int where) {
    int fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ThrowErrno(errno, where);
    Reset(fd, path);
  }
  int fd() const { return fd_; }
  bool only_root() const { return only_root_; }
  /// The folder's name joined with `name`, spelt without "." and "..".
  std::string Below(const std::string& name) const {
    return (std::filesystem::path(text_) / name).lexically_normal().string();
  }
  [[noreturn]] void RefuseAsShared(int where) const {
    std::string folder = std::filesystem::path(text_).lexically_normal().string();
    throw Failure(
        kPathFileAccessError, where,
        "symbolic link through " + folder + ", a folder that other users can write, not followed");
  }

 private:
  int fd_ = -1;
  std::string text_;
  bool only_root_ = false;
};

// Puts the names of `path`'s folders and file before `names`, and starts the
// way again from the top of the file system when `path` begins there.
void TakeTarget(const std::string& path, WayFolder& folder, std::deque<std::string>& names,
                int where) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  // A link to a folder itself is opened as one, and refused as one.
  if (parts.empty()) parts.push_back(".");
  names.insert(names.begin(), parts.begin(), parts.end());
  if (path.starts_with('/')) folder.Open("/", where);
}

// Root follows a link of its own one folder at a time, the kernel following
// no link on the way: another user who could change a folder on the way
// could swap a link under it and lead root's run to any file. Every folder
// on the way must be one that only root can change; the folder that holds
// the file at the end may be another user's only where `any_end_folder`
// says so (the page, replaced there by a new file and a rename). A link met
// on the way is judged as the first one was, and its target taken the same way.
class RootsWay {
 public:
  RootsWay(int flags, bool any_end_folder, int links, int where)
      : flags_(flags), any_end_folder_(any_end_folder), links_(links), where_(where) {}

  /// Opens what `target`, the target of the link `link` in the program's
  /// folder, leads to.
  Opened Follow(const std::filesystem::path& link, const LinkTarget& target) {
    std::filesystem::path holder = link.parent_path();
    folder_.Open(holder.empty() ? "." : holder.c_str(), where_);
    TakeTarget(target.path, folder_, names_, where_);
    Opened opened;
    opened.through_link = true;
    opened.by_roots_way = true;
    while (!names_.empty()) {
      std::string name = std::move(names_.front());
      names_.pop_front();
      if (!names_.empty()) {
        if (!Enter(name)) return opened;
      } else if (std::optional<int> fd = OpenEnd(name)) {
        opened.fd = *fd;
        opened.name = name;
        opened.folder.Hold(::fcntl(folder_.fd(), F_DUPFD_CLOEXEC, 0));
        return opened;
      }
    }
    return opened;
  }

 private:
  // A folder on the way, or a link that stands for one; false when there is
  // no such name (and so no file at the end).
  bool Enter(const std::string& name) {
    if (!folder_.only_root()) folder_.RefuseAsShared(where_);
    Entry entry = OpenEntry(folder_.fd(), name.c_str(), where_);
    if (entry.fd < 0) {
      if ((flags_ & O_CREAT) == 0) return false;
      Throw(kFileNotFound, where_);
    }
    if (S_ISDIR(entry.info.st_mode)) {
      folder_.Reset(entry.fd, folder_.Below(name));
      return true;
    }
    if (!S_ISLNK(entry.info.st_mode) || ++links_ > kMostLinks) {
      ::close(entry.fd);
      ThrowErrno(S_ISLNK(entry.info.st_mode) ? ELOOP : ENOTDIR, where_);
    }
    TakeTarget(TargetOf(entry, where_).path, folder_, names_, where_);
    return true;
  }

  // The name at the end: its descriptor, -1 when there is no such file, or
  // nothing when it is a link whose target is now to be taken.
  std::optional<int> OpenEnd(const std::string& name) {
    if (!folder_.only_root() && !any_end_folder_) folder_.RefuseAsShared(where_);
    int flags = flags_ | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(folder_.fd(), name.c_str(), flags | O_NOFOLLOW, 0666);
    if (fd >= 0) return fd;
    int err = errno;
    if (err == ELOOP) {
      // A link at the end stands in a folder on the way.
      if (!folder_.only_root()) folder_.RefuseAsShared(where_);
      if (++links_ > kMostLinks) Throw(kPathFileAccessError, where_);
      std::optional<LinkTarget> target = AllowedLinkTarget(folder_.fd(), name.c_str(), where_);
      if (!target) {
        // No link any more: the name is tried again.
        names_.push_front(name);
        return std::nullopt;
      }
      if (!target->descriptor) {
        TakeTarget(target->path, folder_, names_, where_);
        return std::nullopt;
      }
      // Nobody but the process itself can change where a link of the
      // process table leads.
      fd = ::openat(folder_.fd(), name.c_str(), flags, 0666);
      if (fd >= 0) return fd;
      err = errno;
    }
    if (err == EINTR) {
      names_.push_front(name);
      return std::nullopt;
    }
    if (err == ENOENT && (flags_ & O_CREAT) == 0) return -1;
    if (err == ENXIO || err == EOPNOTSUPP) Refuse(kNotARegularFile, where_);
    ThrowErrno(err, where_);
  }

  WayFolder folder_;
  std::deque<std::string> names_;
  int flags_;
  bool any_end_folder_;
  int links_;
  int where_;
};

// Opens `path` with `flags` without ever blocking on it (a named pipe opens
// at once or not at all) and follows only allowed links, one at a time.
Opened OpenInFolder(const std::filesystem::path& path, int flags, bool any_end_folder, int where) {
  Opened opened;
  std::filesystem::path& name = opened.name;
  name = path;
  int no_follow = O_NOFOLLOW;
  for (int links = 0;;) {
    opened.fd = ::open(name.c_str(), flags | no_follow | O_NONBLOCK | O_CLOEXEC, 0666);
    if (opened.fd >= 0) return opened;
    int err = errno;
    if (err == EINTR) continue;
    if (err == ELOOP && no_follow != 0) {
      if (++links > kMostLinks) Throw(kPathFileAccessError, where);
      std::optional<LinkTarget> target = AllowedLinkTarget(AT_FDCWD, name.c_str(), where);
      // No link any more: it was changed since the open; the name is tried again.
      if (!target) continue;
      if (::geteuid() == 0 && !target->descriptor) {
        return RootsWay(flags, any_end_folder, links, where).Follow(name, *target);
      }
      opened.through_link = true;
      // Nobody but the process itself can change where such a link leads.
      if (target->descriptor) {
        no_follow = 0;
        continue;
      }
      std::filesystem::path next(target->path);
      name = next.is_absolute() ? next : name.parent_path() / next;
      continue;
    }
    if (err == ENOENT && (flags & O_CREAT) == 0) return opened;
    // A named pipe that nobody reads, or a socket.
    if (err == ENXIO || err == EOPNOTSUPP) Refuse(kNotARegularFile, where);
    ThrowErrno(err, where);
  }
}

// Keeps `fd` only when it is a regular file (or, where `device` allows, a
// character device reached through an allowed link); returns whether it is
// regular. Closes it and throws otherwise.
bool CheckKind(int fd, bool device, int where) {
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    int err = errno;
    ::close(fd);
    ThrowErrno(err, where);
  }
  bool regular = S_ISREG(info.st_mode);
  if (!regular && !(device && S_ISCHR(info.st_mode))) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) Throw(kPathFileAccessError, where);
    Refuse(kNotARegularFile, where);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int err = errno;
    ::close(fd);
    ThrowErrno(err, where);
  }
  return regular;
}

FileIdentity IdentityOf(int fd) {
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0) return {};
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// What an output is: a regular file to cut or replace, or one written where
// it stands. Reached through an allowed link, a device, or one of the
// program's own standard streams (whose earlier lines an operator keeps,
// `2>>messages`), which is written after what it holds.
struct OutputKind {
  bool regular = false;
  bool in_place = false;
};

bool IsStandardStream(int fd) {
  FileIdentity identity = IdentityOf(fd);
  return identity == IdentityOf(STDOUT_FILENO) || identity == IdentityOf(STDERR_FILENO);
}

OutputKind KindOfOutput(int fd, bool through_link, int where) {
  OutputKind kind;
  kind.regular = CheckKind(fd, through_link, where);
  bool stream = through_link && IsStandardStream(fd);
  if (stream) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_APPEND) != 0) {
      int err = errno;
      ::close(fd);
      ThrowErrno(err, where);
    }
  }
  kind.in_place = !kind.regular || stream;
  return kind;
}

// Every signal held, so that a stop signal finds a new page either not made
// yet or known to its handler, and never one made and forgotten. The workers
// hold every signal for good: only this thread can take one.
class AllSignalsHeld {
 public:
  AllSignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~AllSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The new files being written (the page, and stats.json beside it), for a
// stop signal's handler to remove: each the descriptor of its folder (-1:
// none) and its name, set before the folder.
constexpr size_t kNewNameSize = 128;
struct Unfinished {
  std::atomic<int> folder{-1};
  char name[kNewNameSize];
};
Unfinished g_unfinished[2];

// The place taken by a new file; -1 when every place is taken, and then only
// the exit, not a stop signal, removes it.
int MarkUnfinished(int folder, const char* name) {
  for (Unfinished& place : g_unfinished) {
    if (place.folder.load() >= 0) continue;
    std::strncpy(place.name, name, kNewNameSize - 1);
    place.folder.store(folder);
    return static_cast<int>(&place - g_unfinished);
  }
  return -1;
}

void UnmarkUnfinished(int& place) {
  if (place >= 0) g_unfinished[place].folder.store(-1);
  place = -1;
}

// A name for the new page beside the old one that no other process picks:
// hidden, after the page's own name, with this process's number and a
// random part (the exclusive create tries another when it is taken).
struct NewName {
  explicit NewName(const std::filesystem::path& target) {
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      random = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL ^
               static_cast<uint64_t>(now.tv_sec);
    }
    std::snprintf(text, sizeof text, ".%.64s.%ld.%016llx.tmp", target.c_str(),
                  static_cast<long>(::getpid()), static_cast<unsigned long long>(random));
  }
  char text[kNewNameSize];
};

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::filesystem::path& path, int where, int read_where) {
  Close();
  read_where_ = read_where;
  Opened opened = OpenInFolder(path, O_RDONLY, false, where);
  if (opened.fd < 0) return false;
  CheckKind(opened.fd, false, where);
  struct stat info;
  if (::fstat(opened.fd, &info) != 0) {
    int err = errno;
    ::close(opened.fd);
    ThrowErrno(err, where);
  }
  fd_ = opened.fd;
  size_ = left_ = static_cast<uint64_t>(info.st_size);
  return true;
}

FileIdentity InputFile::identity() const { return IdentityOf(fd_); }

size_t InputFile::Read(char* buffer, size_t size) {
  if (size > left_) size = static_cast<size_t>(left_);
  if (size == 0) return 0;
  for (;;) {
    ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) {
      left_ -= static_cast<uint64_t>(got);
      return static_cast<size_t>(got);
    }
    if (errno == EINTR) continue;
    // A read error is never taken for the end of the file.
    Throw(errno == EISDIR ? kPathFileAccessError : kDeviceIoError, read_where_);
  }
}

void InputFile::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) Throw(kDeviceIoError, read_where_);
  left_ = size_;
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = left_ = 0;
}

std::vector<std::string> ListFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::filesystem::path& path, int where, bool create,
                      TargetFolder target_folder) {
  where_ = where;
  // Not cut yet: a file that is refused keeps its bytes.
  Opened opened = OpenInFolder(path, O_WRONLY | (create ? O_CREAT : 0),
                               target_folder == TargetFolder::kAnyOwner, where);
  if (opened.fd < 0) return false;
  OutputKind kind = KindOfOutput(opened.fd, opened.through_link, where);
  regular_ = kind.regular;
  in_place_ = kind.in_place;
  fd_ = opened.fd;
  buffer_.clear();
  return true;
}

bool OutputFile::OpenToReplace(const std::filesystem::path& path, int where) {
  where_ = where;
  buffer_.clear();
  Opened opened = OpenInFolder(path, O_WRONLY, true, where);
  found_ = opened.fd >= 0;
  if (found_) {
    OutputKind kind = KindOfOutput(opened.fd, opened.through_link, where);
    regular_ = kind.regular;
    in_place_ = kind.in_place;
    fd_ = opened.fd;
    if (in_place_) return true;
  }
  // Root's way to the page held the folder it reached: the new page is made
  // and renamed there, never in a folder found again by its name.
  int folder_fd = -1;
  if (opened.by_roots_way) {
    folder_fd = opened.folder.Release();
    if (folder_fd < 0) {
      Discard();
      Throw(kFileNotFound, where);
    }
  } else {
    std::filesystem::path folder = opened.name.parent_path();
    folder_fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder_fd < 0) {
    int err = errno;
    Discard();
    ThrowErrno(err, where);
  }
  if (::faccessat(folder_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    int err = errno;
    ::close(folder_fd);
    if (found_ && err == EACCES) {
      // A page in a folder the program may not write (a web root of
      // root's, the page itself the program's) is written where it stands.
      rewrite_ = true;
      return true;
    }
    Discard();
    ThrowErrno(err, where);
  }
  struct stat info;
  if (found_ && ::fstat(fd_, &info) == 0) mode_ = info.st_mode & 0777;
  folder_fd_ = folder_fd;
  target_ = opened.name.filename();
  replacing_ = true;
  return found_;
}

void OutputFile::Truncate() {
  if (regular_ && !in_place_ && ::ftruncate(fd_, 0) != 0) {
    Throw(FailureCodeFromErrno(errno), where_);
  }
}

FileIdentity OutputFile::identity() const { return IdentityOf(fd_); }

// A lock for writing, which only a descriptor open for writing can take: a
// mere reader of the file cannot hold it, as it could hold a flock. It goes
// with this open of the file alone, not with every descriptor of the process
// that reaches the file (a log that is found to be the same file, opened and
// closed again, does not let it go).
LockResult OutputFile::TryLock() {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &whole) == 0) return LockResult::kLocked;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return LockResult::kBusy;
    // Some network file systems cannot lock at all.
    return LockResult::kUnsupported;
  }
}

int OutputFile::Destination() {
  if (replacing_) {
    if (new_fd_ < 0) BeginReplacement();
    return new_fd_;
  }
  if (rewrite_) {
    rewrite_ = false;
    Truncate();
  }
  return fd_;
}

void OutputFile::BeginReplacement() {
  for (int tries = 0;; ++tries) {
    NewName name(target_);
    AllSignalsHeld held;
    int fd =
        ::openat(folder_fd_, name.text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      new_fd_ = fd;
      new_name_ = name.text;
      unfinished_ = MarkUnfinished(folder_fd_, name.text);
      break;
    }
    int err = errno;
    if (err == EINTR || (err == EEXIST && tries < 100)) continue;
    ThrowErrno(err, where_);
  }
  // The new page keeps the permissions of the one it replaces (a web server
  // may read it only as others); where they cannot be set it has the
  // ordinary ones.
  if (found_) (void)::fchmod(new_fd_, mode_);
}

void OutputFile::FinishReplacement() {
  if (new_fd_ < 0) BeginReplacement();
  // Complete on the disk before it takes the old page's name.
  if (!synced_ && ::fsync(new_fd_) != 0 && errno != EINVAL) ThrowErrno(errno, where_);
  int fd = std::exchange(new_fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, where_);
  {
    AllSignalsHeld held;
    if (::renameat(folder_fd_, new_name_.c_str(), folder_fd_, target_.c_str()) != 0) {
      ThrowErrno(errno, where_);
    }
    UnmarkUnfinished(unfinished_);
  }
  new_name_.clear();
  synced_ = false;
  replacing_ = false;
  ::close(std::exchange(folder_fd_, -1));
}

void OutputFile::WriteOut(const char* data, size_t size) {
  int fd = Destination();
  synced_ = false;
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      Throw(FailureCodeFromErrno(errno), where_);
    }
    if (put == 0) Throw(kDiskFull, where_);
    data += put;
    size -= static_cast<size_t>(put);
  }
}

void OutputFile::StartWriteBack() noexcept {
  if (new_fd_ >= 0) (void)::sync_file_range(new_fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void OutputFile::Sync() {
  Flush();
  if (new_fd_ >= 0 && ::fsync(new_fd_) != 0 && errno != EINVAL) ThrowErrno(errno, where_);
  synced_ = new_fd_ >= 0;
}

void OutputFile::Close() {
  if (!is_open()) return;
  try {
    Flush();
    if (replacing_) FinishReplacement();
    // A page that stood to be written where it stands and got nothing.
    if (rewrite_) Destination();
  } catch (...) {
    Discard();
    throw;
  }
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) Throw(FailureCodeFromErrno(errno), where_);
}

void OutputFile::Discard() noexcept {
  buffer_.clear();
  if (new_fd_ >= 0) ::close(std::exchange(new_fd_, -1));
  if (!new_name_.empty()) {
    AllSignalsHeld held;
    ::unlinkat(folder_fd_, new_name_.c_str(), 0);
    UnmarkUnfinished(unfinished_);
    new_name_.clear();
  }
  if (folder_fd_ >= 0) ::close(std::exchange(folder_fd_, -1));
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  synced_ = false;
  replacing_ = false;
  rewrite_ = false;
}

void RemoveUnfinishedReplacement() noexcept {
  for (Unfinished& place : g_unfinished) {
    int folder = place.folder.exchange(-1);
    if (folder >= 0) ::unlinkat(folder, place.name, 0);
  }
}

}  // namespace fragbok
