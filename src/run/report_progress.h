#pragma once
// The report's steps, shown as they are done by the status screen's lines.

#include "report/report.h"
#include "run/screen_model.h"

namespace fragbok {

/// Each step of the report told by its lines on the status screen.
class ReportProgressShown : public ReportProgress {
 public:
  explicit ReportProgressShown(ScreenModel& screen) : screen_(screen) {}
  void ShowFinishLines() override { screen_.ShowFinishLines(); }
  void ReportRowsDone() override { screen_.ReportRowsDone(); }
  void ShowBotsNote() override { screen_.ShowBotsNote(); }
  void ShowClosingLines(const Date& today, bool page_written) override {
    screen_.ShowClosingLines(today, page_written);
  }

 private:
  ScreenModel& screen_;
};

}  // namespace fragbok
