#include "base/quoted_text.h"

#include <algorithm>
#include <array>

#include "base/byte_blocks.h"

namespace fragbok {
namespace {

constexpr unsigned char kC1Lead = 0xC2;

// The bytes at which a quoted line may need a closer look.
constexpr std::array<bool, 256> kMayEscape = [] {
  std::array<bool, 256> table{};
  for (int byte = 0; byte < 32; ++byte) table[byte] = true;
  table[0x7F] = true;
  table[kC1Lead] = true;
  return table;
}();

bool IsControl(unsigned char byte) { return (byte < 32 && byte != '\t') || byte == 0x7F; }
bool IsC1Tail(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }

// Whether any of the sixteen bytes is below 32, DEL or the C1 lead byte.
// Names and chat are plain text almost always: a line is passed over a block
// at a time and looked at byte by byte only where a block holds one of them.
bool BlockMayEscape(const unsigned char* at) {
  ByteBlock block = LoadBlock(reinterpret_cast<const char*>(at));
  ByteBlock marks = EitherOf(AtMostOf(block, 31), SameBytesOf(block, FillBlock(0x7F)));
  return AnyMarked(EitherOf(marks, SameBytesOf(block, FillBlock(static_cast<char>(kC1Lead)))));
}

void AppendHex(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  char text[4] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
  out.append(text, sizeof text);
}

// Whether the line holds no byte to look at closely: its blocks, the last
// one ending at the line's end and overlapping the one before.
bool PlainThroughout(const unsigned char* bytes, size_t size) {
  if (size < kBlockBytes) return false;
  size_t at = 0;
  for (; at + kBlockBytes < size; at += kBlockBytes) {
    if (BlockMayEscape(bytes + at)) return false;
  }
  return !BlockMayEscape(bytes + size - kBlockBytes);
}

}  // namespace

void AppendQuotedLine(std::string& out, std::string_view log_line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(log_line.data());
  const size_t size = log_line.size();
  // Almost every line: plain text, copied whole.
  if (PlainThroughout(bytes, size)) {
    out.append(log_line);
    return;
  }
  size_t copied = 0;  // bytes before this are in `out`
  size_t at = 0;
  while (at < size) {
    for (; at + kBlockBytes <= size; at += kBlockBytes) {
      if (BlockMayEscape(bytes + at)) break;
    }
    for (size_t stop = std::min(size, at + kBlockBytes); at < stop; ++at) {
      unsigned char byte = bytes[at];
      if (!kMayEscape[byte]) continue;
      size_t width = 0;
      if (byte == kC1Lead) {
        if (at + 1 < size && IsC1Tail(bytes[at + 1])) width = 2;
      } else if (IsControl(byte)) {
        width = 1;
      }
      if (width == 0) continue;
      out.append(log_line.data() + copied, at - copied);
      for (size_t k = 0; k < width; ++k) AppendHex(out, bytes[at + k]);
      at += width - 1;
      copied = at + 1;
    }
  }
  out.append(log_line.data() + copied, size - copied);
}

}  // namespace fragbok
