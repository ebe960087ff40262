#pragma once
// The error log's quoting of a log line written the slow way, one byte at a
// time: control bytes but TAB, DEL and the UTF-8 C1 controls as \xHH. The
// tests and the fuzzer hold the fast quoting to it.

#include <cstdio>
#include <string>
#include <string_view>

namespace fragbok::testing {

inline std::string QuotedByteByByte(std::string_view line) {
  std::string out;
  char hex[16];
  for (size_t i = 0; i < line.size(); ++i) {
    auto byte = static_cast<unsigned char>(line[i]);
    auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
    if ((byte < 32 && byte != '\t') || byte == 127) {
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(hex, sizeof hex, "\\xC2\\x%02X", next);
      out += hex;
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace fragbok::testing
