#include <cstdio>
#include <ctime>

#include "platform/clock.h"

namespace fragbok {

std::string LocalTime::TimeText() const {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
  return text;
}

LocalTime SystemClock::Now() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_s(&parts, &now);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::chrono::milliseconds SteadyClock::Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace fragbok
