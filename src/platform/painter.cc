#include "platform/painter.h"

namespace fragbok {
namespace {

constexpr int kRows = static_cast<int>(std::tuple_size_v<ScreenRows>);
constexpr std::string_view kHideAndClear = "\x1b[?25l\x1b[H\x1b[2J";

void AppendRow(std::string& frame, int row, const std::string& text) {
  frame += "\x1b[";
  frame += std::to_string(row);
  frame += ";1H";
  frame += text;
}

}  // namespace

void Painter::Start() {
  painting_ = true;
  sent_ = {};
  last_frame_.reset();
  taken_ = terminal_.Take();
  if (taken_) terminal_.Send(kHideAndClear);
}

bool Painter::FrameDue() {
  return painting_ && (!last_frame_ || clock_.Now() - *last_frame_ >= kFrameGap);
}

void Painter::Update(const ScreenRows& rows) {
  if (painting_) Paint(rows, false);
}

void Painter::Final(const ScreenRows& rows) {
  if (painting_) Paint(rows, true);
}

void Painter::Refresh() {
  if (!painting_ || (taken_ && !terminal_.TakeLost())) return;
  taken_ = false;
  const ScreenRows rows = sent_;
  Paint(rows, true);
}

void Painter::Stop() {
  painting_ = false;
  terminal_.Restore();
}

void Painter::Paint(const ScreenRows& rows, bool whole) {
  std::string frame;
  if (terminal_.TakeLost()) taken_ = false;
  if (!taken_) {
    if (!terminal_.Take()) {
      // In the terminal's background the shell's lines are left alone; the
      // first frame in the foreground sends these rows, or later ones.
      sent_ = rows;
      last_frame_ = clock_.Now();
      return;
    }
    // After a resize, a stop or a start in the background the terminal may
    // hold anything: the shell's lines, or a picture cut to another size.
    taken_ = true;
    whole = true;
    frame = kHideAndClear;
  }
  int last_text_row = 1;
  for (int row = 1; row <= kRows; ++row) {
    const std::string& text = rows[static_cast<size_t>(row - 1)];
    if (text.find_first_not_of(' ') != std::string::npos) last_text_row = row;
    std::string& sent = sent_[static_cast<size_t>(row - 1)];
    if (!whole && text == sent) continue;
    AppendRow(frame, row, text);
    sent = text;
  }
  // The shell prompt comes on the row after the last one holding text, the
  // frame's bottom included, so it covers nothing of the screen.
  terminal_.LeaveOn(last_text_row < kRows ? last_text_row + 1 : kRows);
  if (!frame.empty()) terminal_.Send(frame);
  last_frame_ = clock_.Now();
}

std::string PlainText(const ScreenRows& rows) {
  std::string text;
  for (const std::string& row : rows) {
    size_t end = row.find_last_not_of(' ');
    if (end != std::string::npos) text.append(row, 0, end + 1);
    text += '\n';
  }
  return text;
}

}  // namespace fragbok
