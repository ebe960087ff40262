#pragma once
// The status screen: a pure model of 80 x 25 character cells and a cursor,
// and every update the run makes to it, by name. Painting it on a terminal or
// dumping it as text is the platform's business.

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace fragbok {

class StatusScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  StatusScreen();

  // Named updates; rows and columns count from 1.
  void DrawStatusScreen();
  void ShowLoggingDate(int day, int month);
  void ShowCurrentLog(std::string_view name);
  void ShowLinesRead(int64_t line_number) {
    if (line_number < 0 || line_number >= kLineNumberLimit) {
      ShowLinesReadNow(line_number);
      return;
    }
    owed_line_number_ = line_number;
    lines_owed_ = true;
    MoveBelow(kLinesReadRow);
  }
  void ShowPlayers(int64_t player_count, float max_players) {
    if (!have_max_players_text_ || std::bit_cast<uint32_t>(max_players) != max_players_bits_ ||
        player_count < 0 || player_count >= player_count_limit_) {
      ShowPlayersSlow(player_count, max_players);
      return;
    }
    owed_player_count_ = player_count;
    players_owed_ = true;
    MoveBelow(kPlayersRow);
  }
  void EndOfLogLine();
  void ShowCapacityMessage();
  /// Bytes of the log line that are not printable ASCII are shown as "?".
  void ShowCrashLine(std::string_view log_line, int code, int where);
  void ShowFinishLines();
  void ReportRowsDone();
  void ShowBotsNote();
  void ShowClosingLines(int month, int day, bool rankings_written);
  void ShowEndPrompt();

  /// Row `row` (1..25) as UTF-8, all 80 cells, frame glyphs included.
  std::string Row(int row) const;
  /// The 25 rows, trailing blanks removed, each ended by a line feed.
  std::string PlainDump() const;
  /// Bumped by every update, so a painter can tell whether anything changed.
  uint64_t version() const { return version_; }
  /// Highest row any update has written to or moved the cursor onto (1..25).
  int last_row() const { return last_row_; }

 private:
  void Locate(int row, int column);
  void Put(char32_t glyph);
  void Print(std::string_view text);
  void LineEnd();
  void Blanks(int row, int column, int count);
  // The fields every log line rewrites, and the line numbers that fit the
  // Lines Read field's blank run (eleven digits).
  static constexpr int kLinesReadRow = 11;
  static constexpr int kPlayersRow = 14;
  static constexpr int64_t kLineNumberLimit = 100000000000;
  void ShowLinesReadNow(int64_t line_number);
  void ShowPlayersSlow(int64_t player_count, float max_players);
  void ShowPlayersNow(int64_t player_count, float max_players);
  // Where a field's written update leaves the cursor: column 1 of the next row.
  void MoveBelow(int field_row) {
    row_ = field_row + 1;
    column_ = 1;
    wrapped_ = false;
    if (row_ > last_row_) last_row_ = row_;
    version_ += 2;  // the blank run and the text each end with a line end
  }
  // Writes the Lines Read and Players fields into the cells if they are owed.
  void Settle() const;
  const std::string& MaxPlayersText(float max_players);

  // The Lines Read and Players fields change with every log line, but only a
  // painted frame or the final dump ever shows them: their cells are filled
  // in when the grid is read or another update writes to it. The cursor,
  // last_row and version move at once, exactly as the written update would.
  // A text longer than the field's blank run is written at once instead, so
  // that a deferred field only ever covers its own blank run.
  mutable std::array<std::array<char32_t, kColumns>, kRows> cells_;
  mutable bool lines_owed_ = false;
  mutable bool players_owed_ = false;
  int64_t owed_line_number_ = 0;
  int64_t owed_player_count_ = 0;
  // MaxPlayers does not change during a run: its number text is made once.
  uint32_t max_players_bits_ = 0;
  bool have_max_players_text_ = false;
  std::string max_players_text_;
  int64_t player_count_limit_ = 0;  // counts below this fit the Players blank run
  int row_ = 1;
  int column_ = 1;
  bool wrapped_ = false;  // the last character went into column 80
  int last_row_ = 1;
  uint64_t version_ = 0;
};

}  // namespace fragbok
