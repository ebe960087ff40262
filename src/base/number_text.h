#pragma once
// Number text: how every number reaches the screen, the error log and the page.

#include <cstdint>
#include <string>

namespace fragbok {

/// Sign character (blank or "-"), the digits, one trailing blank: 25 gives " 25 ".
std::string NumberText(int64_t value);
/// The same for a single-precision setting; magnitude as %.7G writes it.
std::string NumberText(float value);
/// A setting's value as an operator writes it, in messages: 28, -2, 0.5, 1.234568E+09.
std::string PlainNumber(float value);
/// Number text without its trailing blank: 57 gives " 57".
std::string NumberString(int64_t value);

/// Appends the number text of `value` to `out` without building a temporary.
void AppendNumberText(std::string& out, int64_t value);

/// Rounds to the nearest integer with ties to even, saturating at the 32-bit bounds.
int32_t RoundToInt32(long double value);

/// Adds 1 to a counter; a counter at its upper bound stays there.
inline void Increment(int32_t& counter) {
  if (counter < INT32_MAX) ++counter;
}

}  // namespace fragbok
