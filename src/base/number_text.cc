/*
 * Formats integers and floats as a sign place, digits and a closing blank; the shorter forms are
 * trimmed from that text, so a layout change reaches them too.
 */
#include "base/number_text.h"

#include <cfenv>
#include <cmath>
#include <cstdio>

namespace fragbok {

void AppendNumberText(std::string& out, int64_t value) {
  char digits[24];
  // Negated as unsigned, since the lowest int64_t has no positive counterpart and negating it
  // signed would overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int n = 0;
  // Digits come lowest first, 25 as 5 then 2, and are read back from the end; 0 still yields one
  // digit.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  out.push_back(value < 0 ? '-' : ' ');
  while (n > 0) out.push_back(digits[--n]);
  out.push_back(' ');
}

std::string NumberText(int64_t value) {
  std::string out;
  AppendNumberText(out, value);
  return out;
}

std::string NumberText(float value) {
  char buffer[48];
  double magnitude = std::fabs(static_cast<double>(value));
  std::snprintf(buffer, sizeof buffer, "%.7G", magnitude);
  // Negative zero gets a blank, not a minus.
  std::string out(1, std::signbit(value) && value != 0.0f ? '-' : ' ');
  out += buffer;
  out.push_back(' ');
  return out;
}

std::string PlainNumber(float value) {
  std::string text = NumberText(value);
  text.pop_back();
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

std::string NumberString(int64_t value) {
  std::string out = NumberText(value);
  out.pop_back();
  return out;
}

int32_t RoundToInt32(long double value) {
  // NaN fails both bound checks below, so it must be caught here.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0L) return INT32_MAX;
  if (value <= -2147483648.0L) return INT32_MIN;
  // The default rounding mode is to nearest, ties to even; lrintl rounds in
  // it and gives the integer at once, without switching the rounding mode.
  return static_cast<int32_t>(std::lrintl(value));
}

}  // namespace fragbok
