#pragma once
// stats.htm up to the end of the ranking table. Every line ends CR LF; texts
// from the configuration are written as they are, player names after "<" and
// ">" have become "{" and "}".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "platform/files.h"
#include "platform/workers.h"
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
  /// Appends what `make(text)` appends to `text`: whole lines.
  template <typename Make>
  void Lines(const Make& make) {
    make(line_);
    if (line_.size() >= kFlushSize) Flush();
  }
  /// Appends lines made elsewhere.
  void Text(std::string_view text);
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
/// A big table's names are shared out among the workers, if any.
void EscapePlayerNames(PlayerTable& players, WorkerPool* workers = nullptr);
void WriteTableHead(Page& page, const Settings& settings);
/// The row of the player in `slot`, at `place`, appended to `text`.
void AppendRankRow(std::string& text, const PlayerTable& players, int32_t slot, int32_t place);
void WriteRankRow(Page& page, const PlayerTable& players, int32_t slot, int32_t place);
/// WriteRankRow for each slot of `ranked` in turn, at places 1, 2, ... A long
/// table's rows are made on the workers, a stretch each, and written in order.
void WriteRankRows(Page& page, const PlayerTable& players, const std::vector<int32_t>& ranked,
                   WorkerPool* workers);
void WriteTableEnd(Page& page);

}  // namespace fragbok
