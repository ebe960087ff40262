#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cwchar>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "base/failure.h"
#include "platform/files.h"

namespace fragbok {

namespace {

// Windows names its failures with its own numbers, not errno.
int FailureCodeOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return kFileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return kPermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return kDiskFull;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return kDeviceIoError;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    default:
      return kPathFileAccessError;
  }
}

[[noreturn]] void Throw(int code, int where) { throw Failure(code, where, FailureText(code)); }

[[noreturn]] void ThrowError(DWORD error, int where) {
  if (error == ERROR_TOO_MANY_OPEN_FILES) {
    throw Failure(kPathFileAccessError, where, kTooManyOpenFiles);
  }
  Throw(FailureCodeOf(error), where);
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool IsFolder(const std::filesystem::path& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens `path` as `access` wants it, shared with the game server that may be
// writing the log; INVALID_HANDLE_VALUE when it does not exist and is not to
// be created. Links and junctions are followed as the system follows them:
// on Windows only an administrator (or a developer's account) can make one.
// A folder, a device or a pipe is refused, as a name that is no regular file.
HANDLE OpenInFolder(const std::filesystem::path& path, DWORD access, DWORD disposition, int where) {
  HANDLE handle =
      ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
        disposition == OPEN_EXISTING) {
      return handle;
    }
    // A folder cannot be opened as a file: it is refused as a folder, not as
    // a file the program may not read.
    if (error == ERROR_ACCESS_DENIED && IsFolder(path)) Throw(kPathFileAccessError, where);
    ThrowError(error, where);
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    throw Failure(kPathFileAccessError, where, kNotARegularFile);
  }
  return handle;
}

// The handle as a C runtime descriptor, which the files keep.
int DescriptorOf(HANDLE handle, int flags, int where) {
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    throw Failure(kPathFileAccessError, where, kTooManyOpenFiles);
  }
  return fd;
}

FileIdentity IdentityOf(int fd) {
  BY_HANDLE_FILE_INFORMATION info;
  if (fd < 0 || !::GetFileInformationByHandle(HandleOf(fd), &info)) return {};
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Windows locks are mandatory: a lock on the file's bytes would keep a second
// run from reading fragbok.cfg to find out that it must stop. The lock is on
// one byte far past any end, which only another lock can meet.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// The file itself, past any link the system followed to reach it; `path`
// where the system cannot tell.
std::filesystem::path FinalPathOf(HANDLE handle, const std::filesystem::path& path) {
  std::wstring name(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    DWORD size = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return path;
    if (size < name.size()) {
      name.resize(size);
      return name;
    }
    name.resize(size + 1);
  }
  return path;
}

// A name for the new page beside the old one that no other process picks:
// with this process's number and a random part (the exclusive create tries
// another when it is taken).
std::wstring NewName(const std::filesystem::path& target) {
  static std::mt19937_64 random(std::random_device{}() ^ ::GetTickCount64());
  wchar_t text[160];
  std::swprintf(text, 160, L".%.64ls.%lu.%016llx.tmp", target.c_str(),
                static_cast<unsigned long>(::GetCurrentProcessId()),
                static_cast<unsigned long long>(random()));
  return text;
}

// The new files being written (the page, and stats.json beside it), for the
// console's Ctrl-C handler to remove.
struct Unfinished {
  std::atomic<bool> set{false};
  wchar_t name[MAX_PATH * 2];
};
Unfinished g_unfinished[2];

// The place taken by a new file; -1 when none is free or the name too long,
// and then only the exit, not Ctrl-C, removes it.
int MarkUnfinished(const std::filesystem::path& name) {
  if (name.native().size() >= std::size(g_unfinished[0].name)) return -1;
  for (Unfinished& place : g_unfinished) {
    if (place.set.load()) continue;
    std::wcscpy(place.name, name.c_str());
    place.set.store(true);
    return static_cast<int>(&place - g_unfinished);
  }
  return -1;
}

void UnmarkUnfinished(int& place) {
  if (place >= 0) g_unfinished[place].set.store(false);
  place = -1;
}

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::filesystem::path& path, int where, int read_where) {
  Close();
  read_where_ = read_where;
  HANDLE handle = OpenInFolder(path, GENERIC_READ, OPEN_EXISTING, where);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle, &size)) {
    DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    ThrowError(error, where);
  }
  fd_ = DescriptorOf(handle, _O_RDONLY, where);
  size_ = left_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

FileIdentity InputFile::identity() const { return IdentityOf(fd_); }

size_t InputFile::Read(char* buffer, size_t size) {
  DWORD got = 0;
  DWORD asked = static_cast<DWORD>(std::min<uint64_t>({size, 1u << 30, left_}));
  if (asked == 0) return 0;
  if (::ReadFile(HandleOf(fd_), buffer, asked, &got, nullptr)) {
    left_ -= got;
    return got;
  }
  if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
  // A read error is never taken for the end of the file.
  Throw(kDeviceIoError, read_where_);
}

void InputFile::Rewind() {
  if (::_lseeki64(fd_, 0, SEEK_SET) != 0) Throw(kDeviceIoError, read_where_);
  left_ = size_;
}

void InputFile::Close() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  size_ = left_ = 0;
}

std::vector<std::string> ListFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
       entries.increment(error)) {
    try {
      names.push_back(entries->path().filename().string());
    } catch (const std::system_error&) {
      // A name with no spelling in the narrow code page: no log name is such.
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

OutputFile::~OutputFile() { Discard(); }

// Where a link leads matters to a run as root, which Windows does not have.
bool OutputFile::Open(const std::filesystem::path& path, int where, bool create, TargetFolder) {
  where_ = where;
  // Not cut yet: a file that is refused keeps its bytes.
  HANDLE handle = OpenInFolder(path, GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING, where);
  if (handle == INVALID_HANDLE_VALUE) return false;
  fd_ = DescriptorOf(handle, _O_WRONLY, where);
  regular_ = true;
  buffer_.clear();
  return true;
}

bool OutputFile::OpenToReplace(const std::filesystem::path& path, int where) {
  where_ = where;
  buffer_.clear();
  HANDLE handle = OpenInFolder(path, GENERIC_WRITE, OPEN_EXISTING, where);
  found_ = handle != INVALID_HANDLE_VALUE;
  target_ = path;
  if (found_) {
    target_ = FinalPathOf(handle, path);
    fd_ = DescriptorOf(handle, _O_WRONLY, where);
    regular_ = true;
  }
  replacing_ = true;
  return found_;
}

void OutputFile::Truncate() {
  HANDLE handle = HandleOf(fd_);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
    Throw(FailureCodeOf(::GetLastError()), where_);
  }
}

FileIdentity OutputFile::identity() const { return IdentityOf(fd_); }

LockResult OutputFile::TryLock() {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(HandleOf(fd_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at)) {
    return LockResult::kLocked;
  }
  if (::GetLastError() == ERROR_LOCK_VIOLATION) return LockResult::kBusy;
  // Some network shares cannot lock at all.
  return LockResult::kUnsupported;
}

int OutputFile::Destination() {
  if (!replacing_) return fd_;
  if (new_fd_ < 0) BeginReplacement();
  return new_fd_;
}

void OutputFile::BeginReplacement() {
  for (int tries = 0;; ++tries) {
    std::filesystem::path name = target_.parent_path() / NewName(target_.filename());
    HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      unfinished_ = MarkUnfinished(name);
      new_name_ = name;
      new_fd_ = DescriptorOf(handle, _O_WRONLY, where_);
      return;
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS && tries < 100) continue;
    ThrowError(error, where_);
  }
}

void OutputFile::FinishReplacement() {
  if (new_fd_ < 0) BeginReplacement();
  // Complete on the disk before it takes the old page's name.
  if (!synced_ && !::FlushFileBuffers(HandleOf(new_fd_))) ThrowError(::GetLastError(), where_);
  if (::_close(std::exchange(new_fd_, -1)) != 0) Throw(FailureCodeFromErrno(errno), where_);
  // An open handle of the old file would keep its name from being replaced.
  if (fd_ >= 0) ::_close(std::exchange(fd_, -1));
  if (!::MoveFileExW(new_name_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ThrowError(::GetLastError(), where_);
  }
  UnmarkUnfinished(unfinished_);
  new_name_.clear();
  synced_ = false;
  replacing_ = false;
}

void OutputFile::WriteOut(const char* data, size_t size) {
  HANDLE handle = HandleOf(Destination());
  synced_ = false;
  while (size > 0) {
    DWORD put = 0;
    DWORD asked = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!::WriteFile(handle, data, asked, &put, nullptr)) {
      Throw(FailureCodeOf(::GetLastError()), where_);
    }
    if (put == 0) Throw(kDiskFull, where_);
    data += put;
    size -= put;
  }
}

// Windows writes a file's cached bytes out on its own; FlushFileBuffers at
// the close is the one wait.
void OutputFile::StartWriteBack() noexcept {}

void OutputFile::Sync() {
  Flush();
  if (new_fd_ >= 0 && !::FlushFileBuffers(HandleOf(new_fd_))) ThrowError(::GetLastError(), where_);
  synced_ = new_fd_ >= 0;
}

void OutputFile::Close() {
  if (!is_open()) return;
  try {
    Flush();
    if (replacing_) FinishReplacement();
  } catch (...) {
    Discard();
    throw;
  }
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (::_close(fd) != 0) Throw(FailureCodeFromErrno(errno), where_);
}

void OutputFile::Discard() noexcept {
  buffer_.clear();
  if (new_fd_ >= 0) ::_close(std::exchange(new_fd_, -1));
  if (!new_name_.empty()) {
    ::DeleteFileW(new_name_.c_str());
    UnmarkUnfinished(unfinished_);
    new_name_.clear();
  }
  if (fd_ >= 0) ::_close(std::exchange(fd_, -1));
  synced_ = false;
  replacing_ = false;
}

void RemoveUnfinishedReplacement() noexcept {
  for (Unfinished& place : g_unfinished) {
    if (place.set.exchange(false)) ::DeleteFileW(place.name);
  }
}

}  // namespace fragbok
