#include "base/json_text.h"

#include <cstdint>

namespace fragbok {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, uint32_t code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// The length of the valid UTF-8 sequence of two or more bytes that starts at
// `at`, or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
size_t SequenceLength(std::string_view bytes, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  auto follows = [&](size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return at + i < bytes.size() && byte(i) >= low && byte(i) <= high;
  };
  unsigned lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return follows(1, low, high) && follows(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return follows(1, low, high) && follows(2) && follows(3) ? 4 : 0;
  }
  return 0;
}

// The byte in `bytes` below 0x80 that a JSON string cannot hold as it is, or
// that a page's script must not see.
bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
}

void AppendAsciiEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      AppendUnicodeEscape(out, c);
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  size_t plain = 0;  // the start of the bytes not yet appended, all kept as they are
  for (size_t at = 0; at < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x80 && !NeedsEscape(c)) {
      ++at;
      continue;
    }
    out.append(bytes.substr(plain, at - plain));
    if (c < 0x80) {
      AppendAsciiEscape(out, c);
      plain = ++at;
      continue;
    }
    size_t length = SequenceLength(bytes, at);
    if (length == 0) {
      // A byte of no valid sequence: the character with its number.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      plain = ++at;
      continue;
    }
    // U+2028 and U+2029 end a line inside a script's string.
    if (length == 3 && c == 0xE2 && static_cast<unsigned char>(bytes[at + 1]) == 0x80 &&
        (static_cast<unsigned char>(bytes[at + 2]) & 0xFE) == 0xA8) {
      AppendUnicodeEscape(out, 0x2028u | (static_cast<unsigned char>(bytes[at + 2]) & 1u));
      plain = at += 3;
      continue;
    }
    out.append(bytes.substr(at, length));
    plain = at += length;
  }
  out.append(bytes.substr(plain));
  out += '"';
}

}  // namespace fragbok
