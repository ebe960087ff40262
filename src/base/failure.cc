/*
 * Maps errno values to failure codes and failure codes to fixed texts, in two independent switches
 * whose defaults give unlisted numbers an answer too.
 */
#include "base/failure.h"

#include <cerrno>

namespace fragbok {

const char* FailureText(int code) {
  switch (code) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kCapacityOverflow:
      return "Subscript out of range";
    case kOutOfStringSpace:
      return "Out of string space";
    case kFileNotFound:
      return "File not found";
    case kDeviceIoError:
      return "Device I/O error";
    case kDiskFull:
      return "Disk full";
    case kInputPastEndOfFile:
      return "Input past end of file";
    case kPermissionDenied:
      return "Permission denied";
    case kPathFileAccessError:
      return "Path/File access error";
    // Every FailureCode has a case above, so only a number outside the enum gets here.
    default:
      return "Unprintable error";
  }
}

int FailureCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENOSPC:
#ifdef EDQUOT  // a disk quota: not every C library knows it
    case EDQUOT:
#endif
    // A file grown past the size limit counts as a full disk, though space may remain.
    case EFBIG:
      return kDiskFull;
    case EIO:
      return kDeviceIoError;
    case ENOMEM:
      return kOutOfMemory;
    // Any other errno, such as EISDIR, becomes 75, which FailureText words as "Path/File access
    // error".
    default:
      return kPathFileAccessError;
  }
}

}  // namespace fragbok
