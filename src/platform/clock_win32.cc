#include <ctime>

#include "platform/clock.h"

namespace fragbok {

LocalTime SystemClock::Now() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_s(&parts, &now);
  // The local time read back as if it were UTC: its distance from now is
  // the offset, summer time included.
  std::tm as_utc = parts;
  auto offset_seconds = static_cast<long long>(_mkgmtime(&as_utc)) - static_cast<long long>(now);
  return {parts.tm_year + 1900,
          parts.tm_mon + 1,
          parts.tm_mday,
          parts.tm_hour,
          parts.tm_min,
          parts.tm_sec,
          static_cast<int>(offset_seconds / 60)};
}

}  // namespace fragbok
