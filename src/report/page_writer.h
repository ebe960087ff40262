#pragma once
// stats.htm up to the end of the ranking table. Every line ends CR LF; texts
// from the configuration are written as they are, player names after "<" and
// ">" have become "{" and "}".

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "run/config.h"
#include "stats/player_table.h"

namespace fragbok {

/// Collects the page's lines and hands them to stats.htm in large pieces.
class Page {
 public:
  explicit Page(OutputFile& file) : file_(file) {}
  ~Page() = default;
  /// Appends one line built from `pieces`, with its CR LF.
  template <typename... Pieces>
  void Line(const Pieces&... pieces) {
    (Append(pieces), ...);
    line_ += "\r\n";
    if (line_.size() >= kFlushSize) Flush();
  }
  /// Appends the line "<td>", number text of `value`, "</td>".
  void NumberCell(int64_t value);
  void Flush();

 private:
  static constexpr size_t kFlushSize = 1 << 16;
  void Append(std::string_view text) { line_ += text; }
  void Append(const std::string& text) { line_ += text; }
  void Append(const char* text) { line_ += text; }

  OutputFile& file_;
  std::string line_;
};

void WritePageHead(Page& page, const Settings& settings);
void EscapePlayerNames(PlayerTable& players);
void WriteTableHead(Page& page, const Settings& settings);
void WriteRankRow(Page& page, const PlayerTable& players, int32_t slot, int32_t place);
void WriteTableEnd(Page& page);

}  // namespace fragbok
