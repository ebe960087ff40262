// The closing wait: only T or t ends it; every other key and every byte of an
// extended key's escape sequence is passed over; the end of the input ends it
// so that a run from cron or with /dev/null never hangs.

#include "run/closing_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace fragbok {
namespace {

using testing::ScriptedKeyboard;

constexpr int kNoKey = Keyboard::kNoKey;

struct WaitCase {
  const char* what;
  std::vector<int> keys;
  size_t left;  // keys still unread when the wait ends
};

std::vector<int> Bytes(const std::string& text) {
  std::vector<int> keys;
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

TEST(ClosingWait, EndsOnlyOnTOrTheEndOfInput) {
  const WaitCase cases[] = {
      {"T ends it", Bytes("Tzz"), 2},
      {"t ends it", Bytes("tzz"), 2},
      {"other keys change nothing",
       Bytes("ax1 \r\n\x03\x7f"
             "Tzz"),
       2},
      {"bytes of a UTF-8 letter are not T", Bytes("\xc3\x9e\xc5\xa3tzz"), 2},
      {"arrow key", Bytes("\x1b[ATzz"), 2},
      {"F5 with parameters", Bytes("\x1b[15~Tzz"), 2},
      {"modified arrow", Bytes("\x1b[1;5Ctzz"), 2},
      {"F1 as SS3", Bytes("\x1bOPTzz"), 2},
      {"keypad 4 in application mode sends ESC O t", Bytes("\x1bOtxTzz"), 2},
      {"Alt-t is not t", Bytes("\x1btTzz"), 2},
      {"Alt-T is not T", Bytes("\x1bTtzz"), 2},
      {"several extended keys in a row", Bytes("\x1b[A\x1b[B\x1bOQ\x1b[3~tzz"), 2},
      {"a lone Escape, then T after a pause", Join({Bytes("\x1b"), {kNoKey}, Bytes("Tz")}), 1},
      {"a broken-off sequence, then T after a pause",
       Join({Bytes("\x1b[1"), {kNoKey}, Bytes("Tz")}), 1},
      {"no keys at all", {}, 0},
      {"input that ends without T", Bytes("abc"), 0},
      {"input that ends inside an escape sequence", Bytes("\x1b["), 0},
      {"input that ends after ESC O", Bytes("\x1bO"), 0},
      {"input that ends after a lone Escape", Bytes("\x1b"), 0},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedKeyboard keys(c.keys);
    ASSERT_NO_THROW(ClosingWait(keys));
    EXPECT_EQ(keys.left(), c.left);
  }
}

}  // namespace
}  // namespace fragbok
