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
  /// How far the local time is ahead of UTC, in minutes (-60 for UTC-01:00).
  int utc_offset_minutes = 0;
  /// HH:MM:SS, 24-hour clock.
  std::string TimeText() const;
  /// ISO 8601 with the offset from UTC: 2004-05-23T21:00:00+02:00.
  std::string IsoText() const;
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
