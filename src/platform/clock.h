#pragma once
// The system date and time, as the run reads them.

#include <string>

namespace fragbok {

struct LocalTime {
  int year;
  int month;  // 1..12
  int day;    // 1..31
  int hour;
  int minute;
  int second;
  /// HH:MM:SS, 24-hour clock.
  std::string TimeText() const;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
};

/// The C library's time() and localtime().
class SystemClock : public Clock {
 public:
  LocalTime Now() override;
};

}  // namespace fragbok
