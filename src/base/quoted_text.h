#pragma once
// Text from a log or from fragbok.cfg as the program quotes it to the
// operator: control bytes (TAB aside), DEL and the two-byte UTF-8 C1
// controls as \xHH per byte, all else as read, so that showing it in a
// terminal never runs a player's escapes.

#include <string>
#include <string_view>

namespace fragbok {

/// Appends `log_line` to `out`, quoted.
void AppendQuotedLine(std::string& out, std::string_view log_line);

}  // namespace fragbok
