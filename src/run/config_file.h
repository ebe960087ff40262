#pragma once
// fragbok.cfg as it is read from the folder: only up to its EOF line, so
// whatever follows that line is never read and costs no memory.

#include <string>

#include "platform/files.h"

namespace fragbok {

/// The bytes of `file` up to and including its first line that starts with
/// "EOF" (the whole file when there is none). An EOF line longer than 64 KiB
/// is cut there.
std::string ReadUpToEndLine(InputFile& file);

}  // namespace fragbok
