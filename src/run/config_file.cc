#include "run/config_file.h"

#include <string_view>

#include "base/line_cap.h"
#include "base/line_ends.h"

namespace fragbok {
namespace {

constexpr size_t kChunk = 1 << 16;
constexpr size_t kMostEndLine = 1 << 16;
constexpr std::string_view kEndMarker = kEndKey;
// How much of each line of a file without an EOF line is read.
constexpr size_t kLongestUnendedLine = size_t{1} << 20;

// Where the first line that starts with "EOF" ends, just after its line end
// (a CR LF taken whole), or where its first 64 KiB end; nothing when no line
// starts so. Only the first bytes of each line are looked at, a chunk at a
// time: nothing but the chunk is held.
std::optional<uint64_t> FindEndLine(InputFile& file) {
  char chunk[kChunk];
  uint64_t offset = 0;       // of chunk[0] in the file
  size_t head = 0;           // bytes of the current line matched against the marker
  bool passing = false;      // the current line is known to be no EOF line
  bool end_line = false;     // the current line is the EOF line
  uint64_t end_line_at = 0;  // where it starts
  bool after_cr = false;     // the last byte ended a line with a CR: an LF next is its own
  for (;;) {
    size_t got = file.Read(chunk, kChunk);
    if (got == 0) {
      if (end_line) return offset;
      return std::nullopt;
    }
    const std::string_view bytes(chunk, got);
    for (size_t at = 0; at < got;) {
      if (after_cr) {
        after_cr = false;
        if (bytes[at] == '\n') ++at;
        if (end_line) return offset + at;
        continue;
      }
      if (end_line || passing) {
        size_t stop = FindLineEnd(bytes, at, got);
        if (end_line && offset + stop - end_line_at > kMostEndLine) {
          return end_line_at + kMostEndLine;
        }
        if (stop == got) break;
        at = stop + 1;
        passing = false;
        head = 0;
        if (bytes[stop] == '\r') {
          after_cr = true;
        } else if (end_line) {
          return offset + at;
        }
        continue;
      }
      char byte = bytes[at++];
      if (byte == '\n' || byte == '\r') {
        // A line shorter than the marker.
        head = 0;
        after_cr = byte == '\r';
        continue;
      }
      if (byte != kEndMarker[head]) {
        passing = true;
        continue;
      }
      if (++head == kEndMarker.size()) {
        end_line = true;
        end_line_at = offset + at - kEndMarker.size();
      }
    }
    offset += got;
  }
}

// The end of the last whole line in bytes[from, end), or 0 when none ends
// there; a CR as the very last byte may still have its LF to come.
size_t LastLineEndFrom(std::string_view bytes, size_t from) {
  for (size_t i = bytes.size(); i > from; --i) {
    char c = bytes[i - 1];
    if (c == '\n' || (c == '\r' && i != bytes.size())) return i;
  }
  return 0;
}

// A file without an EOF line, read from its start a line at a time for what
// its lines say; throws at its end.
void ReadUnendedFile(InputFile& file, Settings& settings, SettingsNotes& notes) {
  LineCap cap(kLongestUnendedLine);
  std::string bytes;  // the line not yet ended, then the next chunk
  int64_t number = 0;
  for (;;) {
    size_t before = bytes.size();
    bytes.resize(before + kChunk);
    size_t got = file.Read(bytes.data() + before, kChunk);
    bytes.resize(before + cap.Cap(bytes.data() + before, got));
    const bool all = got == 0;
    // Only the new bytes, and a CR just before them, can end a line.
    size_t complete = all ? bytes.size() : LastLineEndFrom(bytes, before > 0 ? before - 1 : 0);
    LineSplitter lines(bytes, 0, complete);
    for (std::string_view line; lines.Next(line);) {
      // A file changed since it was looked through may have an EOF line now.
      if (ReadConfigurationLine(line.substr(0, kLongestUnendedLine), ++number, settings, notes)) {
        return;
      }
    }
    if (all) ThrowPastEndOfFile();
    bytes.erase(0, complete);
  }
}

}  // namespace

std::optional<std::string> ReadUpToEndLine(InputFile& file) {
  std::optional<uint64_t> end = FindEndLine(file);
  if (!end) return std::nullopt;
  file.Rewind();
  std::string text(static_cast<size_t>(*end), '\0');
  size_t have = 0;
  while (have < text.size()) {
    size_t got = file.Read(text.data() + have, text.size() - have);
    if (got == 0) break;
    have += got;
  }
  text.resize(have);
  return text;
}

void ReadConfigurationFile(InputFile& file, Settings& settings, SettingsNotes& notes) {
  std::optional<std::string> text = ReadUpToEndLine(file);
  if (text) {
    ReadConfiguration(*text, settings, notes);
    return;
  }
  file.Rewind();
  ReadUnendedFile(file, settings, notes);
}

}  // namespace fragbok
