#pragma once
// A failure that the error trap decides on: its code says what went wrong,
// `where` says which stage of the run met it (the crash line's second number).
// The codes' texts and the C library's errno values mapped to codes are here
// too (failure.cc); only the Windows API's own error numbers are mapped in
// platform/files_win32.cc, the one place that meets them.

#include <stdexcept>
#include <string>

namespace fragbok {

enum FailureCode : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kCapacityOverflow = 9,
  kOutOfStringSpace = 14,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
};

/// Where in the run a failure arose; shown as the crash line's second number.
enum FailureSite : int {
  kAtStartUp = 1,
  kAtLogOpen = 2,
  kAtLineRead = 3,
  kAtLineProcessing = 4,
  kAtReport = 5,
  kAtErrorLog = 6,
};

class Failure : public std::runtime_error {
 public:
  Failure(int code, int where, const std::string& what = "")
      : std::runtime_error(what), code_(code), where_(where) {}
  int code() const { return code_; }
  int where() const { return where_; }

 private:
  int code_;
  int where_;
};

/// The platform's own text for a failure code ("File not found", ...).
const char* FailureText(int code);

/// The failure code for a C library errno value met while opening, reading or writing.
int FailureCodeFromErrno(int err);

}  // namespace fragbok
