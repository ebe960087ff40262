#include "run/screen_model.h"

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

constexpr int kLabelColumn = 2;
constexpr int kFieldColumn = 16;
constexpr int kDividerColumn = 15;

// A field: its label in the left band and its value in the right one, on
// the same row. A value clears the columns before it is written by one of two
// rules: a run of blanks of its own width first, or, for the log's name,
// blanks after it up to the frame.
struct Field {
  std::string_view label;
  int row;
  int blanks_before;  // 0: none
  bool blanks_to_frame;
};
enum FieldIndex : size_t { kLoggingDate, kCurrentLog, kLinesRead, kPlayers };
constexpr Field kFields[] = {
    {"Logging Date", 5, 35, false},
    {"Current Log", 8, 0, true},
    {"Lines Read", 11, 13, false},
    {"Players", 14, 27, false},
};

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

ScreenModel::ScreenModel() {
  for (auto& row : cells_) row.fill(U' ');
}

void ScreenModel::Locate(int row, int column) {
  row_ = row;
  column_ = column;
  wrapped_ = false;
}

void ScreenModel::Put(char32_t glyph) {
  wrapped_ = false;
  if (row_ > kRows) return;  // the screen never scrolls: text past row 25 is cut off
  cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(column_ - 1)] = glyph;
  if (++column_ > kColumns) {
    column_ = 1;
    ++row_;
    wrapped_ = true;
  }
}

void ScreenModel::Print(std::string_view text) {
  for (char c : text) Put(static_cast<unsigned char>(c));
}

void ScreenModel::LineEnd() {
  // After a character in column 80 the cursor already stands on the next row.
  if (!wrapped_) {
    ++row_;
    column_ = 1;
  }
  wrapped_ = false;
}

void ScreenModel::Blanks(int row, int column, int count) {
  Locate(row, column);
  for (int i = 0; i < count; ++i) Put(U' ');
  LineEnd();
}

void ScreenModel::DrawStatusScreen() {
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
  Print(kProgramBanner);
  LineEnd();
  for (const Field& field : kFields) {
    Locate(field.row, kLabelColumn);
    Print(field.label);
    LineEnd();
  }
  // The date's place holds a word until the first day is shown.
  Locate(kFields[kLoggingDate].row, kFieldColumn);
  Print("Beans");
  LineEnd();
}

void ScreenModel::ShowField(size_t index, std::string_view text) {
  const Field& field = kFields[index];
  if (field.blanks_before > 0) Blanks(field.row, kFieldColumn, field.blanks_before);
  Locate(field.row, kFieldColumn);
  Print(text);
  // A later server's names are longer than the classic ones: a shorter name
  // never stands over the end of a longer one. The frame's column stays.
  if (field.blanks_to_frame) {
    while (row_ == field.row && column_ < kColumns) Put(U' ');
  }
  LineEnd();
}

void ScreenModel::ShowLoggingDate(const Date& day) {
  std::string text(TwoDigit(day.day));
  text += '/';
  text += TwoDigit(day.month);
  ShowField(kLoggingDate, text);
}

void ScreenModel::ShowCurrentLog(std::string_view name) { ShowField(kCurrentLog, name); }

void ScreenModel::ShowLinesRead(int64_t line_number) {
  std::string text;
  AppendNumberText(text, line_number);
  ShowField(kLinesRead, text);
}

void ScreenModel::ShowPlayers(int64_t player_count, float max_players) {
  std::string text;
  AppendNumberText(text, player_count);
  text += '/';
  text += NumberText(max_players);
  ShowField(kPlayers, text);
}

void ScreenModel::EndOfLogLine() { LineEnd(); }

void ScreenModel::ShowCapacityMessage() {
  Locate(17, 1);
  Print("PLAYERS EXCEEDED MAXPLAYERS - PLEASE SET HIGHER IN FRAGBOK.CFG");
  LineEnd();
}

void ScreenModel::ShowCrashLine(std::string_view log_line, int code, int where) {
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

void ScreenModel::ShowFinishLines() {
  Locate(17, 1);
  Print("FINISHED LOG ANALYSIS");
  LineEnd();
  Print("BUILDING STATS.HTM please wait...");
  LineEnd();
}

void ScreenModel::ReportRowsDone() { LineEnd(); }

void ScreenModel::ShowBotsNote() {
  Print("BOTS are not counted in the rankings");
  LineEnd();
}

void ScreenModel::ShowClosingLines(const Date& today, bool rankings_written) {
  Locate(19, 1);
  Print("Month");
  Print(NumberText(int64_t{today.month}));
  Print("  Day");
  Print(NumberText(int64_t{today.day}));
  LineEnd();
  Print("Processing finished");
  // The bots note of the report stood on this row: none of it stays after
  // the closing line.
  while (column_ > 1 && !wrapped_) Put(U' ');
  LineEnd();
  if (rankings_written) {
    Print("Your rankings can be found in stats.htm");
    LineEnd();
  }
}

void ScreenModel::ShowEndPrompt() {
  Print("Press T to end");
  LineEnd();
}

std::string ScreenModel::Row(int row) const {
  std::string out;
  for (char32_t c : cells_[static_cast<size_t>(row - 1)]) AppendUtf8(out, c);
  return out;
}

std::array<std::string, ScreenModel::kRows> ScreenModel::Rows() const {
  std::array<std::string, kRows> rows;
  for (int row = 1; row <= kRows; ++row) rows[static_cast<size_t>(row - 1)] = Row(row);
  return rows;
}

}  // namespace fragbok
