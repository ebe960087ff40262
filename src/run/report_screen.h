/*
 * Lets code written against ReportScreen drive a StatusScreen: each override passes its call
 * straight on with the arguments unchanged.
 */
#pragma once
// The report stage's screen lines, shown on the status screen.

#include "report/report.h"
#include "run/status_screen.h"

namespace fragbok {

class StatusScreenReport : public ReportScreen {
 public:
  explicit StatusScreenReport(StatusScreen& screen) : screen_(screen) {}
  void ShowFinishLines() override { screen_.ShowFinishLines(); }
  void ReportRowsDone() override { screen_.ReportRowsDone(); }
  void ShowBotsNote() override { screen_.ShowBotsNote(); }
  void ShowClosingLines(int today_month, int today_day, bool page_written) override {
    screen_.ShowClosingLines(today_month, today_day, page_written);
  }

 private:
  // Held by reference, so the screen must outlive this object.
  StatusScreen& screen_;
};

}  // namespace fragbok
