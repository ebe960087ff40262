/*
 * Keeps an 80 by 25 grid of characters and a cursor, and turns each progress event of a run into
 * writes on that grid. Updates that own a fixed place set the cursor with Locate, while the others
 * carry on from where the previous update left it, so the order of calls decides their row. Text
 * passes through Print and Put into the cells, and LineEnd then moves the cursor to the start of
 * the next row. Row and Rows read the grid back as UTF-8.
 */
#include "run/status_screen.h"

#include "base/number_text.h"
#include "base/version.h"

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

// Columns count from 1, so a cell's index is its column less one. A label has columns 2 to 14,
// thirteen characters, before it would reach the divider.
constexpr int kLabelColumn = 2;
constexpr int kFieldColumn = 16;
constexpr int kDividerColumn = 15;

// The runs of blanks that clear the count fields before their text.
constexpr int kLinesReadBlanks = 13;
constexpr int kPlayersBlanks = 27;

struct Label {
  int row;
  std::string_view text;
};
constexpr Label kLabels[] = {
    {5, "Logging Date"}, {8, "Current Log"}, {11, "Lines Read"}, {14, "Players"}};

// The three-byte form is the longest, which covers code points up to U+FFFF. The frame's U+2500
// becomes E2 94 80.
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

void StatusScreen::Locate(int row, int column) {
  row_ = row;
  column_ = column;
  wrapped_ = false;
}

// Only the lower edge is checked, so callers must place the cursor at row and column 1 or higher.
// Once below row 25 the cursor stays put and the glyph is dropped.
void StatusScreen::Put(char32_t glyph) {
  wrapped_ = false;
  if (row_ > kRows) return;  // the screen never scrolls: text past row 25 is cut off
  cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = glyph;
  if (++column_ > kColumns) {
    column_ = 1;
    ++row_;
    wrapped_ = true;
  }
}

void StatusScreen::Print(std::string_view text) {
  // Without the cast, a byte above 127 could be sign-extended into a huge code point where char is
  // signed. Each byte takes one cell, even inside a multi-byte sequence.
  for (char c : text) Put(static_cast<unsigned char>(c));
}

void StatusScreen::LineEnd() {
  // After a character in column 80 the cursor already stands on the next row.
  if (!wrapped_) {
    ++row_;
    column_ = 1;
  }
  wrapped_ = false;
}

void StatusScreen::Blanks(int row, int column, int count) {
  Locate(row, column);
  for (int i = 0; i < count; ++i) Put(U' ');
  LineEnd();
}

void StatusScreen::DrawStatusScreen() {
  for (auto& row : cells_) row.fill(U' ');
  // The uprights go in first because the frame rows then overwrite rows 4, 7, 10 and 13 with their
  // junctions.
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
  Print(kProgramBanner);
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

// Day 7 of month 11 gives "07/11"; only the last two digits of each number are kept. The closing
// zero ends the text for Print. The 35 blanks cover columns 16 to 50, which also removes the
// opening word.
void StatusScreen::ShowLoggingDate(int day, int month) {
  Blanks(5, kFieldColumn, 35);
  Locate(5, kFieldColumn);
  char text[6] = {
      static_cast<char>('0' + day / 10 % 10),   static_cast<char>('0' + day % 10),   '/',
      static_cast<char>('0' + month / 10 % 10), static_cast<char>('0' + month % 10), 0};
  Print(text);
  LineEnd();
}

// Padding runs through column 79. The row test ends it at once for a name that has already wrapped
// onto row 9.
void StatusScreen::ShowCurrentLog(std::string_view name) {
  Locate(8, kFieldColumn);
  Print(name);
  // A later server's names are longer than the classic ones: a shorter name
  // never stands over the end of a longer one. The frame's column stays.
  while (row_ == 8 && column_ < kColumns) Put(U' ');
  LineEnd();
}

// The blanks go first so that a shorter number leaves no digits of a longer one behind; they cover
// columns 16 to 28.
void StatusScreen::ShowLinesRead(int64_t line_number) {
  Blanks(11, kFieldColumn, kLinesReadBlanks);
  Locate(11, kFieldColumn);
  std::string text;
  AppendNumberText(text, line_number);
  Print(text);
  LineEnd();
}

void StatusScreen::ShowPlayers(int64_t player_count, float max_players) {
  Blanks(14, kFieldColumn, kPlayersBlanks);
  Locate(14, kFieldColumn);
  std::string text;
  AppendNumberText(text, player_count);
  text += '/';
  text += NumberText(max_players);
  Print(text);
  LineEnd();
}

void StatusScreen::EndOfLogLine() { LineEnd(); }

void StatusScreen::ShowCapacityMessage() {
  Locate(17, 1);
  Print("PLAYERS EXCEEDED MAXPLAYERS - PLEASE SET HIGHER IN FRAGBOK.CFG");
  LineEnd();
}

// Starts at the cursor, not at a fixed row. A long log line wraps at column 80 and continues on
// the rows below until row 25 is full.
void StatusScreen::ShowCrashLine(std::string_view log_line, int code, int where) {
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

// Fills rows 17 and 18 and leaves the cursor on row 19, where ReportRowsDone picks it up.
void StatusScreen::ShowFinishLines() {
  Locate(17, 1);
  Print("FINISHED LOG ANALYSIS");
  LineEnd();
  Print("BUILDING STATS.HTM please wait...");
  LineEnd();
}

void StatusScreen::ReportRowsDone() { LineEnd(); }

// Has no place of its own: after ShowFinishLines and one ReportRowsDone it lands on row 20, the
// row ShowClosingLines later clears.
void StatusScreen::ShowBotsNote() {
  Print("BOTS are not counted in the rankings");
  LineEnd();
}

void StatusScreen::ShowClosingLines(int month, int day, bool rankings_written) {
  Locate(19, 1);
  Print("Month");
  Print(NumberText(int64_t{month}));
  Print("  Day");
  Print(NumberText(int64_t{day}));
  LineEnd();
  Print("Processing finished");
  // The bots note of the report stood on this row: none of it stays after
  // the closing line.
  while (column_ > 1 && !wrapped_) Put(U' ');
  // The padding has just filled column 80 and wrapped, so this call only resets the flag and the
  // next text starts on row 21, with no empty row between.
  LineEnd();
  if (rankings_written) {
    Print("Your rankings can be found in stats.htm");
    LineEnd();
  }
}

// Follows the closing lines directly, on row 22 with the rankings line and on row 21 without it.
void StatusScreen::ShowEndPrompt() {
  Print("Press T to end");
  LineEnd();
}

// The row must be 1 to 25, as it is not checked. The result can exceed 80 bytes: a full border row
// takes 240, three for each glyph.
std::string StatusScreen::Row(int row) const {
  std::string out;
  for (char32_t c : cells_[static_cast<size_t>(row - 1)]) AppendUtf8(out, c);
  return out;
}

std::array<std::string, StatusScreen::kRows> StatusScreen::Rows() const {
  std::array<std::string, kRows> rows;
  for (int row = 1; row <= kRows; ++row) rows[static_cast<size_t>(row - 1)] = Row(row);
  return rows;
}

}  // namespace fragbok
