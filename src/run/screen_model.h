#pragma once
// The model of the status screen: 80 x 25 character cells and a cursor, and
// every update the run makes to it, by name. It only keeps cells; painting
// them on a terminal, or writing them out as text, is the screen view's
// business (platform/terminal.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/date.h"

namespace fragbok {

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  ScreenModel();

  // Named updates; rows and columns count from 1.
  void DrawStatusScreen();
  void ShowLoggingDate(const Date& day);
  void ShowCurrentLog(std::string_view name);
  void ShowLinesRead(int64_t line_number);
  void ShowPlayers(int64_t player_count, float max_players);
  void EndOfLogLine();
  void ShowCapacityMessage();
  /// Bytes of the log line that are not printable ASCII are shown as "?".
  void ShowCrashLine(std::string_view log_line, int code, int where);
  void ShowFinishLines();
  void ReportRowsDone();
  void ShowBotsNote();
  void ShowClosingLines(const Date& today, bool rankings_written);
  void ShowEndPrompt();

  /// Row `row` (1..25) as UTF-8, all 80 cells, frame glyphs included.
  std::string Row(int row) const;
  /// The 25 rows, top first.
  std::array<std::string, kRows> Rows() const;

 private:
  void Locate(int row, int column);
  void Put(char32_t glyph);
  void Print(std::string_view text);
  void LineEnd();
  void Blanks(int row, int column, int count);
  /// Writes a field's value at its place, clearing it by the field's rule.
  void ShowField(size_t index, std::string_view text);

  std::array<std::array<char32_t, kColumns>, kRows> cells_;
  int row_ = 1;
  int column_ = 1;
  bool wrapped_ = false;  // the last character went into column 80
};

}  // namespace fragbok
