#pragma once
// fragbok.cfg as it is read from the folder: only up to its EOF line, so
// whatever follows that line is never read and costs no memory, and a file
// without one is read through without being held.

#include <cstdint>
#include <optional>
#include <string>

#include "base/config.h"
#include "platform/files.h"

namespace fragbok {

/// The bytes of `file` up to and including its first line that starts with
/// "EOF"; nothing when no line does. An EOF line longer than 64 KiB is cut
/// there. The file is looked through once for the line, then read again up
/// to it: only those bytes are ever held.
std::optional<std::string> ReadUpToEndLine(InputFile& file);

/// fragbok.cfg's settings as ReadConfiguration reads them. A file without an
/// EOF line is read a line at a time, each line by its first mebibyte at
/// most, for the warnings and failures of its lines; it then throws "Input
/// past end of file".
void ReadConfigurationFile(InputFile& file, Settings& settings, SettingsNotes& notes);

}  // namespace fragbok
