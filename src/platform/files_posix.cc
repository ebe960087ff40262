#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "run/failure.h"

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

[[noreturn]] void Throw(int code, int where) { throw Failure(code, where, FailureText(code)); }

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::filesystem::path& path, int where) {
  Close();
  where_ = where;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    Throw(FailureCodeFromErrno(errno), where);
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    Throw(kPathFileAccessError, where);
  }
  fd_ = fd;
  return true;
}

size_t InputFile::Read(char* buffer, size_t size) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    // A read error is never taken for the end of the file.
    Throw(errno == EISDIR ? kPathFileAccessError : kDeviceIoError, where_);
  }
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, int where) {
  InputFile file;
  if (!file.Open(path, where)) return std::nullopt;
  std::string contents;
  char chunk[65536];
  for (size_t got; (got = file.Read(chunk, sizeof chunk)) > 0;) contents.append(chunk, got);
  return contents;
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

void OutputFile::Create(const std::filesystem::path& path, int where) {
  where_ = where;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Throw(FailureCodeFromErrno(errno), where);
  fd_ = fd;
  buffer_.clear();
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
