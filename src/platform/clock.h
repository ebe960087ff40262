#pragma once
// The system date and time, as the run reads them, and a steady clock for
// pacing the screen.

#include <chrono>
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

/// Time that only goes forward, for pacing what is drawn: never the date.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  /// Time since a fixed point that lies before the first call.
  virtual std::chrono::milliseconds Now() = 0;
};

/// The system's steady clock.
class SteadyClock : public MonotonicClock {
 public:
  std::chrono::milliseconds Now() override;
};

}  // namespace fragbok
