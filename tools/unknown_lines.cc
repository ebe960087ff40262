#include "unknown_lines.h"

#include <cmath>

namespace sample_logs {
namespace {

constexpr std::string_view kWeapons[] = {"ak47",    "m4a1",  "awp",   "deagle", "usp",   "glock18",
                                         "mp5navy", "famas", "galil", "p90",    "sg552", "knife"};
constexpr std::string_view kBuys[] = {"vesthelm", "flashbang", "hegrenade", "defuser",
                                      "m4a1",     "ak47",      "deagle",    "smokegrenade"};
constexpr std::string_view kRoles[] = {"Scout", "Sniper", "Soldier", "Demoman",
                                       "Medic", "HWGuy",  "Pyro",    "Engineer"};
constexpr std::string_view kThrown[] = {"hegrenade", "flashbang", "smokegrenade"};
// Chat that fills a twin line; none of it is a word FragBok looks for.
constexpr std::string_view kFiller = "gg wp lol nice one haha ok thx np brb ";

}  // namespace

UnknownLines::UnknownLines(int percent, bool as_chat, std::uint64_t seed)
    : per_known_line_(percent <= 0 ? 0.0 : percent / (100.0 - percent)),
      as_chat_(as_chat),
      // A stream of its own: the known lines are those of a set without them.
      state_(seed ^ 0x756e6b6e6f776e21ULL) {}

std::uint64_t UnknownLines::Next() {
  state_ += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

int UnknownLines::CountAfterKnownLine() {
  if (!active()) return 0;
  double whole = std::floor(per_known_line_);
  double rest = per_known_line_ - whole;
  bool one_more = static_cast<double>(Next() >> 11) * 0x1.0p-53 < rest;
  return static_cast<int>(whole) + (one_more ? 1 : 0);
}

std::size_t UnknownLines::PickPlayer(std::size_t count) {
  return count == 0 ? 0 : static_cast<std::size_t>(Next() % count);
}

void UnknownLines::Event(std::string_view actor, std::string_view target) {
  auto number = [this](std::uint32_t below) { line_ += std::to_string(Below(below)); };
  line_.assign(actor);
  const std::uint32_t kind = Below(100);
  if (kind < 70) {
    // Detailed logging: one line for every hit.
    line_ += " attacked ";
    line_ += target;
    line_ += " with \"";
    line_ += Pick(kWeapons);
    line_ += "\" (damage \"";
    number(120);
    line_ += "\") (damage_armor \"";
    number(30);
    line_ += "\") (health \"";
    number(100);
    line_ += "\") (armor \"";
    number(101);
    line_ += "\")";
  } else if (kind < 80) {
    // A game's own event, as a plugin logs it.
    line_ += " changed role to \"";
    line_ += Pick(kRoles);
    line_ += "\"";
  } else if (kind < 90) {
    line_ += " purchased \"";
    line_ += Pick(kBuys);
    line_ += "\"";
  } else {
    line_ += " threw \"";
    line_ += Pick(kThrown);
    line_ += "\" [";
    number(4000);
    line_ += " -";
    number(4000);
    line_ += " ";
    number(500);
    line_ += "]";
  }
}

std::string_view UnknownLines::Line(std::string_view actor, std::string_view target) {
  Event(actor, target);
  if (as_chat_) {
    // The actor says something that fills the line to the same length.
    const std::size_t length = line_.size();
    line_.resize(actor.size());
    line_ += " say \"";
    while (line_.size() + 1 < length) {
      line_ += kFiller.substr(0, length - 1 - line_.size());
    }
    line_ += '"';
  }
  return line_;
}

}  // namespace sample_logs
