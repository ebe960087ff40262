#include "platform/clock.h"

#include <cstdio>

namespace fragbok {

std::string LocalTime::TimeText() const {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
  return text;
}

std::chrono::milliseconds SteadyClock::Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace fragbok
