#pragma once
// Player names: a pool of human names and the bots' names, each distinct
// from every other name handed out, so that one name always means one player.

#include <string>
#include <unordered_set>

#include "rng.h"

namespace sample_logs {

class NameMaker {
 public:
  explicit NameMaker(Rng& rng) : rng_(rng) {}

  /// A new human name, as players type them: words, clan tags, numbers.
  std::string Human();
  /// The name of bot `index` (0, 1, ...): "Bot Albert", "[BOT]Albert", ...
  std::string Bot(int index);

 private:
  /// True, and the name is taken, if no player holds it yet and no event
  /// of that player would read as a different kind of line.
  bool Claim(const std::string& name);
  std::string Compose();

  Rng& rng_;
  std::unordered_set<std::string> used_;
};

}  // namespace sample_logs
