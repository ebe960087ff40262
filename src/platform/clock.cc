/*
 * Writes local times as fixed-width text and reads the steady clock in milliseconds.
 */
#include "platform/clock.h"

#include <cstdio>

namespace fragbok {

std::string LocalTime::TimeText() const {
  char text[16];
  // The remainders bound each field's width, so the text fits its buffer.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
  return text;
}

std::string LocalTime::IsoText() const {
  // The sign is written apart, so both parts divide without one: -90 gives -01:30.
  int offset = utc_offset_minutes < 0 ? -utc_offset_minutes : utc_offset_minutes;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%s%c%02d:%02d", year % 10000, month % 100,
                day % 100, TimeText().c_str(), utc_offset_minutes < 0 ? '-' : '+',
                offset / 60 % 100, offset % 60);
  return text;
}

std::chrono::milliseconds SteadyClock::Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace fragbok
