#include "run/closing_wait.h"

namespace fragbok {
namespace {

constexpr int kEscape = 0x1b;
// How long the bytes of one extended key may lie apart.
constexpr int kSequenceGapMs = 50;

// Consumes the rest of a sequence that began with ESC; true when the keys ended.
bool SkipEscapeSequence(Keyboard& keys) {
  int next = keys.NextKey(kSequenceGapMs);
  if (next == Keyboard::kEndOfKeys) return true;
  if (next == '[') {
    // Control sequence: parameter and intermediate bytes, then one final byte.
    for (;;) {
      int byte = keys.NextKey(kSequenceGapMs);
      if (byte == Keyboard::kEndOfKeys) return true;
      if (byte == Keyboard::kNoKey || (byte >= 0x40 && byte <= 0x7e)) return false;
    }
  }
  if (next == 'O') return keys.NextKey(kSequenceGapMs) == Keyboard::kEndOfKeys;
  // A lone Escape, or Alt with a key: nothing to do.
  return false;
}

}  // namespace

void ClosingWait(Keyboard& keys) {
  for (;;) {
    int key = keys.NextKey(-1);
    if (key == Keyboard::kEndOfKeys || key == 'T' || key == 't') return;
    if (key == kEscape && SkipEscapeSequence(keys)) return;
  }
}

}  // namespace fragbok
