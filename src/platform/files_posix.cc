#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/failure.h"
#include "platform/files.h"

namespace fragbok {

int FailureCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EIO:
      return kDeviceIoError;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kPathFileAccessError;
  }
}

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

// The target of the link `name`, taken from the link itself so that nobody
// can swap it between the check and the open; nothing when `name` is no link
// any more. A link of anyone but this user or root is refused.
std::optional<LinkTarget> AllowedLinkTarget(const std::filesystem::path& name, int where) {
  int fd = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowErrno(errno, where);
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    int err = errno;
    ::close(fd);
    ThrowErrno(err, where);
  }
  if (!S_ISLNK(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    ::close(fd);
    Refuse(kLinkNotFollowed, where);
  }
  LinkTarget target;
  struct statfs system;
  target.descriptor = ::fstatfs(fd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
  target.path.assign(PATH_MAX, '\0');
  ssize_t size = ::readlinkat(fd, "", target.path.data(), target.path.size());
  int err = errno;
  ::close(fd);
  if (size < 0) ThrowErrno(err, where);
  if (static_cast<size_t>(size) >= target.path.size()) Throw(kPathFileAccessError, where);
  target.path.resize(static_cast<size_t>(size));
  return target;
}

struct Opened {
  int fd = -1;  // -1: no such file
  bool through_link = false;
};

// Opens `path` with `flags` without ever blocking on it (a named pipe opens
// at once or not at all) and follows only allowed links, one at a time.
Opened OpenInFolder(const std::filesystem::path& path, int flags, int where) {
  std::filesystem::path name = path;
  Opened opened;
  int no_follow = O_NOFOLLOW;
  for (int links = 0;;) {
    opened.fd = ::open(name.c_str(), flags | no_follow | O_NONBLOCK | O_CLOEXEC, 0666);
    if (opened.fd >= 0) return opened;
    int err = errno;
    if (err == EINTR) continue;
    if (err == ELOOP && no_follow != 0) {
      if (++links > kMostLinks) Throw(kPathFileAccessError, where);
      std::optional<LinkTarget> target = AllowedLinkTarget(name, where);
      // No link any more: it was changed since the open; the name is tried again.
      if (!target) continue;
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

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::filesystem::path& path, int where) {
  Close();
  where_ = where;
  Opened opened = OpenInFolder(path, O_RDONLY, where);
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

LockResult InputFile::TryLock() {
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return LockResult::kLocked;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return LockResult::kBusy;
    // Some network file systems cannot lock at all.
    return LockResult::kUnsupported;
  }
}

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
    Throw(errno == EISDIR ? kPathFileAccessError : kDeviceIoError, where_);
  }
}

void InputFile::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) Throw(kDeviceIoError, where_);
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

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::Open(const std::filesystem::path& path, int where, bool create) {
  where_ = where;
  // Not cut yet: a file that is refused keeps its bytes.
  Opened opened = OpenInFolder(path, O_WRONLY | (create ? O_CREAT : 0), where);
  if (opened.fd < 0) return false;
  regular_ = CheckKind(opened.fd, opened.through_link, where);
  fd_ = opened.fd;
  buffer_.clear();
  return true;
}

void OutputFile::Truncate() {
  if (regular_ && ::ftruncate(fd_, 0) != 0) Throw(FailureCodeFromErrno(errno), where_);
}

FileIdentity OutputFile::identity() const { return IdentityOf(fd_); }

void OutputFile::WriteOut(const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd_, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      Throw(FailureCodeFromErrno(errno), where_);
    }
    if (put == 0) Throw(kDiskFull, where_);
    data += put;
    size -= static_cast<size_t>(put);
  }
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) Throw(FailureCodeFromErrno(errno), where_);
}

}  // namespace fragbok
