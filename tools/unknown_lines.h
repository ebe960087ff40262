#pragma once
// Lines a real server logs that FragBok does not know: the damage lines of
// detailed logging and the game's own events, each one an unknown entry in
// fbkerr.log. For timing, the same lines can be written instead as chat
// lines of exactly the same length, which FragBok passes over: the two sets
// then differ in nothing but what the unknown lines cost.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sample_logs {

class UnknownLines {
 public:
  /// `percent` of all lines are unknown (0 writes none and draws nothing).
  UnknownLines(int percent, bool as_chat, std::uint64_t seed);

  bool active() const { return per_known_line_ > 0; }
  /// How many unknown lines follow the known line just written.
  int CountAfterKnownLine();
  /// One player out of `count`, for the next line.
  std::size_t PickPlayer(std::size_t count);
  /// The event text of one line (what follows the time stamp): `actor` does
  /// something to `target`, both given as the quoted identity of the log.
  std::string_view Line(std::string_view actor, std::string_view target);

 private:
  std::uint64_t Next();
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
  template <std::size_t N>
  std::string_view Pick(const std::string_view (&items)[N]) {
    return items[Next() % N];
  }
  void Event(std::string_view actor, std::string_view target);

  double per_known_line_;
  bool as_chat_;
  std::uint64_t state_;
  std::string line_;
};

}  // namespace sample_logs
