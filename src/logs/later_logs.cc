#include "logs/later_logs.h"

#include <algorithm>

namespace fragbok {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` digits at `at` as a number and steps past them; false when a
// byte there is no digit.
bool Digits(std::string_view name, size_t& at, size_t count, int& number) {
  if (name.size() < at + count) return false;
  number = 0;
  for (size_t end = at + count; at < end; ++at) {
    if (!IsDigit(name[at])) return false;
    number = number * 10 + (name[at] - '0');
  }
  return true;
}

bool Underscore(std::string_view name, size_t& at) {
  if (at >= name.size() || name[at] != '_') return false;
  ++at;
  return true;
}

// ".log" in any letter case.
bool IsLogEnding(std::string_view text) {
  constexpr std::string_view kEnding = ".log";
  if (text.size() != kEnding.size()) return false;
  for (size_t i = 0; i < kEnding.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kEnding[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Date> LaterLogDay(std::string_view name) {
  if (name.empty() || (name[0] != 'L' && name[0] != 'l')) return std::nullopt;
  size_t at = 1;
  int unused = 0;
  // The address: four groups of three digits.
  for (int group = 0; group < 4; ++group) {
    if ((group > 0 && !Underscore(name, at)) || !Digits(name, at, 3, unused)) return std::nullopt;
  }
  // The port: one to five digits.
  if (!Underscore(name, at)) return std::nullopt;
  size_t port_start = at;
  while (at < name.size() && IsDigit(name[at]) && at - port_start < 5) ++at;
  if (at == port_start) return std::nullopt;
  // When the log began, YYYYMMDDhhmm, and the log's number.
  Date day;
  if (!Underscore(name, at) || !Digits(name, at, 4, day.year) || !Digits(name, at, 2, day.month) ||
      !Digits(name, at, 2, day.day) || !Digits(name, at, 4, unused) || !Underscore(name, at) ||
      !Digits(name, at, 3, unused) || !IsLogEnding(name.substr(at))) {
    return std::nullopt;
  }
  return day;
}

LaterLogs::LaterLogs(std::vector<std::string> entries) {
  for (std::string& entry : entries) {
    if (std::optional<Date> day = LaterLogDay(entry)) days_[*day].push_back(std::move(entry));
  }
  for (auto& [day, names] : days_) std::sort(names.begin(), names.end());
}

const std::vector<std::string>& LaterLogs::Of(const Date& day) const {
  static const std::vector<std::string> kNone;
  auto found = days_.find(day);
  return found == days_.end() ? kNone : found->second;
}

}  // namespace fragbok
