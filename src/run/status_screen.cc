#include "run/status_screen.h"

#include <algorithm>
#include <bit>

#include "base/number_text.h"

namespace fragbok {
namespace {

constexpr char32_t kHorizontal = U'─';
constexpr char32_t kVertical = U'│';

struct FrameRow {
  int row;
  char32_t left, middle, right;
};

// The outer border and the four dividers between the label bands.
constexpr FrameRow kFrameRows[] = {
    {1, U'┌', U'┬', U'┐'},  {4, U'├', U'┼', U'┤'},  {7, U'├', U'┼', U'┤'},
    {10, U'├', U'┼', U'┤'}, {13, U'├', U'┼', U'┤'}, {16, U'└', U'┴', U'┘'},
};

constexpr int kLabelColumn = 2;
constexpr int kFieldColumn = 16;
constexpr int kDividerColumn = 15;

// The blank runs before the texts of the fields every log line rewrites.
constexpr int kLinesReadBlanks = 13;
constexpr int kPlayersBlanks = 27;

struct Label {
  int row;
  std::string_view text;
};
constexpr Label kLabels[] = {
    {5, "Logging Date"}, {8, "Current Log"}, {11, "Lines Read"}, {14, "Players"}};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

StatusScreen::StatusScreen() {
  for (auto& row : cells_) row.fill(U' ');
}

void StatusScreen::Settle() const {
  if (lines_owed_) {
    auto& cells = cells_[kLinesReadRow - 1];
    std::fill_n(cells.begin() + (kFieldColumn - 1), kLinesReadBlanks, U' ');
    std::string text;
    AppendNumberText(text, owed_line_number_);
    std::copy(text.begin(), text.end(), cells.begin() + (kFieldColumn - 1));
    lines_owed_ = false;
  }
  if (players_owed_) {
    auto& cells = cells_[kPlayersRow - 1];
    std::fill_n(cells.begin() + (kFieldColumn - 1), kPlayersBlanks, U' ');
    std::string text;
    AppendNumberText(text, owed_player_count_);
    text += '/';
    text += max_players_text_;
    std::copy(text.begin(), text.end(), cells.begin() + (kFieldColumn - 1));
    players_owed_ = false;
  }
}

const std::string& StatusScreen::MaxPlayersText(float max_players) {
  uint32_t bits = std::bit_cast<uint32_t>(max_players);
  if (!have_max_players_text_ || bits != max_players_bits_) {
    max_players_bits_ = bits;
    max_players_text_ = NumberText(max_players);
    have_max_players_text_ = true;
    // A count of d digits takes d + 2 cells, then the slash and the capacity.
    int digits = kPlayersBlanks - 1 - static_cast<int>(max_players_text_.size()) - 2;
    player_count_limit_ = 0;
    if (digits > 0) {
      player_count_limit_ = 1;
      for (int i = 0; i < digits && i < 18; ++i) player_count_limit_ *= 10;
    }
  }
  return max_players_text_;
}

void StatusScreen::Locate(int row, int column) {
  row_ = row;
  column_ = column;
  wrapped_ = false;
  last_row_ = std::max(last_row_, std::min(row_, kRows));
}

void StatusScreen::Put(char32_t glyph) {
  wrapped_ = false;
  if (row_ > kRows) return;  // the screen never scrolls: text past row 25 is cut off
  cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = glyph;
  last_row_ = std::max(last_row_, row_);
  if (++column_ > kColumns) {
    column_ = 1;
    ++row_;
    wrapped_ = true;
  }
}

void StatusScreen::Print(std::string_view text) {
  for (char c : text) Put(static_cast<unsigned char>(c));
}

void StatusScreen::LineEnd() {
  // After a character in column 80 the cursor already stands on the next row.
  if (!wrapped_) {
    ++row_;
    column_ = 1;
  }
  wrapped_ = false;
  if (row_ <= kRows) last_row_ = std::max(last_row_, row_);
  ++version_;
}

void StatusScreen::Blanks(int row, int column, int count) {
  Locate(row, column);
  for (int i = 0; i < count; ++i) Put(U' ');
  LineEnd();
}

void StatusScreen::DrawStatusScreen() {
  Settle();
  for (auto& row : cells_) row.fill(U' ');
  for (int row = 2; row <= 15; ++row) {
    auto& cells = cells_[static_cast<size_t>(row - 1)];
    cells[0] = cells[kDividerColumn - 1] = cells[kColumns - 1] = kVertical;
  }
  for (const FrameRow& frame : kFrameRows) {
    auto& cells = cells_[static_cast<size_t>(frame.row - 1)];
    cells.fill(kHorizontal);
    cells[0] = frame.left;
    cells[kDividerColumn - 1] = frame.middle;
    cells[kColumns - 1] = frame.right;
  }
  Locate(2, 30);
  Print("FragBok v0.4");
  LineEnd();
  for (const Label& label : kLabels) {
    Locate(label.row, kLabelColumn);
    Print(label.text);
    LineEnd();
  }
  Locate(5, kFieldColumn);
  Print("Beans");
  LineEnd();
}

void StatusScreen::ShowLoggingDate(int day, int month) {
  Settle();
  Blanks(5, kFieldColumn, 35);
  Locate(5, kFieldColumn);
  char text[6] = {
      static_cast<char>('0' + day / 10 % 10),   static_cast<char>('0' + day % 10),   '/',
      static_cast<char>('0' + month / 10 % 10), static_cast<char>('0' + month % 10), 0};
  Print(text);
  LineEnd();
}

void StatusScreen::ShowCurrentLog(std::string_view name) {
  Settle();
  Locate(8, kFieldColumn);
  Print(name);
  LineEnd();
}

void StatusScreen::ShowLinesReadNow(int64_t line_number) {
  Settle();
  Blanks(kLinesReadRow, kFieldColumn, kLinesReadBlanks);
  Locate(kLinesReadRow, kFieldColumn);
  std::string text;
  AppendNumberText(text, line_number);
  Print(text);
  LineEnd();
}

void StatusScreen::ShowPlayersSlow(int64_t player_count, float max_players) {
  MaxPlayersText(max_players);
  if (player_count < 0 || player_count >= player_count_limit_) {
    ShowPlayersNow(player_count, max_players);
    return;
  }
  owed_player_count_ = player_count;
  players_owed_ = true;
  MoveBelow(kPlayersRow);
}

void StatusScreen::ShowPlayersNow(int64_t player_count, float max_players) {
  Settle();
  Blanks(kPlayersRow, kFieldColumn, kPlayersBlanks);
  Locate(kPlayersRow, kFieldColumn);
  std::string text;
  AppendNumberText(text, player_count);
  text += '/';
  text += MaxPlayersText(max_players);
  Print(text);
  LineEnd();
}

void StatusScreen::EndOfLogLine() {
  Settle();
  LineEnd();
}

void StatusScreen::ShowCapacityMessage() {
  Settle();
  Locate(17, 1);
  Print("PLAYERS EXCEEDED MAXPLAYERS - PLEASE SET HIGHER IN FRAGBOK.CFG");
  LineEnd();
}

void StatusScreen::ShowCrashLine(std::string_view log_line, int code, int where) {
  Settle();
  Print("PROGRAM CRASH :");
  // Bytes from a log never reach the terminal raw.
  for (char c : log_line) {
    auto byte = static_cast<unsigned char>(c);
    Put(byte >= 32 && byte < 127 ? byte : U'?');
  }
  Print("   ERR CODE");
  Print(NumberText(int64_t{code}));
  Print(NumberText(int64_t{where}));
  LineEnd();
}

void StatusScreen::ShowFinishLines() {
  Settle();
  Locate(17, 1);
  Print("FINISHED LOG ANALYSIS");
  LineEnd();
  Print("BUILDING STATS.HTM please wait...");
  LineEnd();
}

void StatusScreen::ReportRowsDone() {
  Settle();
  LineEnd();
}

void StatusScreen::ShowBotsNote() {
  Settle();
  Print("BOTS are not counted in the rankings");
  LineEnd();
}

void StatusScreen::ShowClosingLines(int month, int day, bool rankings_written) {
  Settle();
  Locate(19, 1);
  Print("Month");
  Print(NumberText(int64_t{month}));
  Print("  Day");
  Print(NumberText(int64_t{day}));
  LineEnd();
  Print("Processing finished");
  LineEnd();
  if (rankings_written) {
    Print("Your rankings can be found in stats.htm");
    LineEnd();
  }
}

void StatusScreen::ShowEndPrompt() {
  Settle();
  Print("Press T to end");
  LineEnd();
}

std::string StatusScreen::Row(int row) const {
  Settle();
  std::string out;
  for (char32_t c : cells_[static_cast<size_t>(row - 1)]) AppendUtf8(out, c);
  return out;
}

std::string StatusScreen::PlainDump() const {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    std::string text = Row(row);
    text.erase(text.find_last_not_of(' ') + 1);
    out += text;
    out += '\n';
  }
  return out;
}

}  // namespace fragbok
