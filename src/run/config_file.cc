#include "run/config_file.h"

#include <string_view>

namespace fragbok {
namespace {

constexpr size_t kChunk = 1 << 16;
constexpr size_t kMostEndLine = 1 << 16;
constexpr std::string_view kEndMarker = "EOF";

// Lines end at LF, at CR LF, or at a CR alone, as in the logs.
bool StartsLine(const std::string& text, size_t at) {
  return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
}

// Where the EOF line, starting at `start`, ends (its line end included), or
// npos while the bytes read so far do not show it; `all` says that the
// whole file has been read.
size_t EndLineEnd(const std::string& text, size_t start, bool all) {
  size_t end = text.find_first_of("\r\n", start + kEndMarker.size());
  if (end == std::string::npos) {
    if (all) return text.size();
    return text.size() - start >= kMostEndLine ? start + kMostEndLine : std::string::npos;
  }
  if (text[end] == '\r') {
    // The LF of a CR LF may come with the next read.
    if (end + 1 == text.size() && !all) return std::string::npos;
    if (end + 1 < text.size() && text[end + 1] == '\n') ++end;
  }
  return end + 1;
}

}  // namespace

std::string ReadUpToEndLine(InputFile& file) {
  std::string text;
  size_t next = 0;                       // the first place not yet checked for a line start
  size_t end_start = std::string::npos;  // where the EOF line starts, once met
  for (;;) {
    size_t before = text.size();
    text.resize(before + kChunk);
    size_t got = file.Read(text.data() + before, kChunk);
    text.resize(before + got);
    if (end_start == std::string::npos) {
      for (; next + kEndMarker.size() <= text.size(); ++next) {
        if (StartsLine(text, next) && std::string_view(text).substr(next, 3) == kEndMarker) {
          end_start = next;
          break;
        }
      }
    }
    if (end_start != std::string::npos) {
      size_t end = EndLineEnd(text, end_start, got == 0);
      if (end != std::string::npos) {
        text.resize(end);
        return text;
      }
    }
    if (got == 0) return text;
  }
}

}  // namespace fragbok
