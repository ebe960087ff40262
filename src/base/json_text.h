#pragma once
// Text for stats.json. A player's name is whatever bytes the server logged:
// its valid UTF-8 is kept, every other byte becomes the character of the same
// number (U+0080 to U+00FF), so no name is lost and the file is always JSON.

#include <string>
#include <string_view>

namespace fragbok {

/// Appends `bytes` to `out` as a JSON string, quotes included. Control
/// characters are escaped as JSON escapes them; "<", ">", "&" and the two
/// line separators that scripts do not allow in a string are written as
/// \u escapes too, so the file can stand inside a page's <script> as it is.
void AppendJsonString(std::string& out, std::string_view bytes);

}  // namespace fragbok
