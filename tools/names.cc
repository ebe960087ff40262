/*
 * Makes up names for players and bots, none of them handed out twice by the same NameMaker. A
 * human name is a random nickname put through a randomly chosen form, and drawn again until it is
 * accepted; a bot name follows from the bot's index. Both go through Claim, which turns down names
 * that would confuse the log reader and remembers those it accepts. Changes to the word lists or
 * forms must leave enough acceptable names, since neither loop gives up.
 */
#include "names.h"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace sample_logs {
namespace {

constexpr int kMaxNameLength = 31;

constexpr std::string_view kNickWords[] = {
    "Bob",     "Alice",  "Ghost",  "Viper",   "Neo",    "Angel",  "Reaper",   "Shadow",   "Tank",
    "Frosty",  "Blaze",  "Hunter", "Wolf",    "Raven",  "Spike",  "Ace",      "Duke",     "Rocket",
    "Sniper",  "Camper", "Pyro",   "Doc",     "Zero",   "Nova",   "Jinx",     "Bullet",   "Cobra",
    "Eagle",   "Falcon", "Hawk",   "Joker",   "Knight", "Lucky",  "Mad Max",  "Nitro",    "Ozzy",
    "Phantom", "Quake",  "Rambo",  "Sarge",   "Thor",   "Ugly",   "Vortex",   "Wraith",   "Xeno",
    "Yeti",    "Zulu",   "Bandit", "Chief",   "Dizzy",  "Echo",   "Fury",     "Grunt",    "Havoc",
    "Iceman",  "Jester", "Kobra",  "Loki",    "Mojo",   "Ninja",  "Outlaw",   "Punisher", "Rex",
    "Slayer",  "Titan",  "Venom",  "Warlock", "Zap",    "Smokey", "Tiny",     "Big Al",   "Mr Pink",
    "Dr Evil", "Gonzo",  "Homer",  "Igor",    "Jimbo",  "Kenny",  "Larry",    "Moose",    "Nacho",
    "Otto",    "Pablo",  "Rudy",   "Stan",    "Tex",    "Vlad",   "Wally",    "Boris",    "Carlos",
    "Dmitri",  "Erik",   "Fritz",  "Gus",     "Hans",   "Ivan",   "Jonas",    "Klaus",    "Lars",
    "Marco",   "Nils",   "Olaf",   "Pedro",   "Sven",   "Tomek",  "Ulf",      "Yuri",     "Cheese",
    "Pickle",  "Toast",  "Muffin", "Noodle",  "Waffle", "Bacon",  "Donut",    "Pretzel",  "Taco",
    "Burrito", "Sushi",  "Panda",  "Koala",   "Badger", "Otter",  "Walrus",   "Llama",    "Kitten",
    "Hamster", "Turtle", "Pigeon", "Gecko",   "Rhino",  "Bison",  "Headshot", "Fragger",  "Pwner",
    "Rusher",  "Lurker", "Medic",  "Gunner",  "Trigga", "Bomber", "Defuser",  "Hostage",  "Flash",
    "Smoke",   "Nade",   "Deagle", "Glock",   "Colt",   "Scout",
};

constexpr std::string_view kClanTags[] = {
    "[DK]",   "-=X=-", "|SAS|", "{FBI}", "(GoD)",  "=AO=",     "[N00B]", "~*",
    "[TAG]",  "#1",    "<KoS>", "[W&D]", "<<SK>>", "=UK=",     "[-=]",   "^^",
    "[CLAN]", "{EZ}",  "(KGB)", "|D|",   "[PRO]",  "-[L33T]-", "[FR]",   "{ViP}",
};

constexpr std::string_view kBotNames[] = {
    "Albert", "Allen", "Bert",   "Bill",   "Brad",  "Chet",   "Cliff", "Crusher", "Dave",
    "Doug",   "Earl",  "Ernie",  "Frank",  "Gary",  "Gordon", "Harry", "Ian",     "Jim",
    "Joe",    "Kurt",  "Lester", "Neil",   "Quinn", "Rock",   "Sam",   "Ted",     "Vinny",
    "Wade",   "Yahn",  "Zach",   "Arnold", "Steel", "Grim",   "Rusty", "Sparky",
};

// Texts the log reader looks for anywhere in a line; a player name holding
// one of them would turn that player's events into a different kind of line.
constexpr std::string_view kReservedWords[] = {
    "joined",
    "killed",
    "triggered",
    "map",
    "say",
    "scored",
    "kicked",
    "connected",
    "entered the game",
    "changed name to",
    "USERID validated",
    "committed suicide",
    "Log file",
};

// The search is case-sensitive and finds a word inside a longer one: a name containing "map" is
// refused, one containing "Map" is not. Length is counted in bytes.
bool IsSafeName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (std::string_view word : kReservedWords) {
    if (name.find(word) != std::string_view::npos) return false;
  }
  return true;
}

void AppendNumber(std::string& text, std::uint32_t number) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  text.append(digits, result.ptr);
}

// The forms a human name takes, built around one nickname word.

std::string Plain(Rng&, std::string_view word) { return std::string(word); }

std::string Numbered(Rng& rng, std::string_view word) {
  std::string name(word);
  // Half the numbers are below 100 and half below 10000, without leading zeros, as in "Viper7" or
  // "Viper4821".
  AppendNumber(name, rng.Below(rng.PerMille(500) ? 100 : 10000));
  return name;
}

std::string Tagged(Rng& rng, std::string_view word) {
  std::string name;
  name.append(rng.Pick(kClanTags)).append(word);
  return name;
}

std::string TwoWords(Rng& rng, std::string_view word) {
  std::string name;
  name.append(word).push_back(' ');
  // Drawn independently of the first word, so both can be the same.
  name.append(rng.Pick(kNickWords));
  return name;
}

std::string Framed(Rng&, std::string_view word) {
  std::string name;
  name.append("xX").append(word).append("Xx");
  return name;
}

std::string TaggedNumbered(Rng& rng, std::string_view word) {
  std::string name;
  name.append(rng.Pick(kClanTags)).append(word);
  // The longest result is an 8-character tag, an 8-letter word and two digits: 18 characters, well
  // within the limit.
  AppendNumber(name, rng.Below(100));
  return name;
}

std::string LowerCase(Rng&, std::string_view word) {
  std::string name(word);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// Only lower-case letters are replaced, so a capital at the start survives: "Reaper" becomes
// "R34p3r". A word without these letters, such as "Ulf", comes out unchanged.
std::string Leet(Rng&, std::string_view word) {
  std::string name(word);
  for (char& c : name) {
    if (c == 'e') c = '3';
    if (c == 'o') c = '0';
    if (c == 'a') c = '4';
    if (c == 'i') c = '1';
  }
  return name;
}

// The server keeps < > & and double quotes inside names as typed.
std::string OddSigns(Rng& rng, std::string_view word) {
  constexpr std::string_view kOdd[] = {"<3", ">>", "&", "\"", "<", ">"};
  std::string_view odd = rng.Pick(kOdd);
  std::string name;
  if (rng.PerMille(500)) {
    name.append(odd).append(word);
  } else {
    name.append(word).append(odd);
  }
  // A lone quote or "<" gets its partner at the very end, wherever the sign went: "<" gives
  // "<Duke>" or "Duke<>". The comparison is with the whole sign, so "<3" gets none.
  if (odd == "\"" || odd == "<") name.append(odd == "<" ? ">" : "\"");
  return name;
}

std::string Ampersand(Rng& rng, std::string_view word) {
  std::string name;
  name.append(word).push_back('&');
  name.append(rng.Pick(kNickWords));
  return name;
}

std::string Joined(Rng& rng, std::string_view word) {
  std::string name;
  name.append(word).append(rng.PerMille(500) ? "_" : ".");
  name.append(rng.Pick(kNickWords));
  return name;
}

std::string The(Rng&, std::string_view word) {
  std::string name;
  name.append("The ").append(word);
  return name;
}

using NameForm = std::string (*)(Rng& rng, std::string_view word);

// One row per twentieth: how often each form turns up.
constexpr NameForm kNameForms[] = {
    Plain,     Plain,  Plain,    Plain,     Numbered, Numbered, Numbered,
    Tagged,    Tagged, Tagged,   TwoWords,  TwoWords, Framed,   TaggedNumbered,
    LowerCase, Leet,   OddSigns, Ampersand, Joined,   The,
};
// Compose draws a row with Below(20), so a change in the table's size has to be made there too.
static_assert(std::size(kNameForms) == 20);

}  // namespace

std::string NameMaker::Human() {
  for (int attempt = 0;; ++attempt) {
    std::string name = Compose();
    // After nine refused names, a number below 100000 is added to each further try, so that the
    // loop still finds a free name when the plain forms are mostly taken.
    if (attempt > 8) AppendNumber(name, rng_.Below(100000));
    if (Claim(name)) return name;
  }
}

// The 35 base names are used in turn, and each full pass over them changes the form. Index 5 gives
// "Bot Chet", index 40 "[BOT]Chet", index 75 "Chet the Bot". `index` must not be negative. A name
// already taken gets underscores until it is free, so asking twice for index 5 gives "Bot Chet_"
// the second time.
std::string NameMaker::Bot(int index) {
  constexpr int kCount = static_cast<int>(std::size(kBotNames));
  std::string_view base = kBotNames[index % kCount];
  std::string name;
  switch (index / kCount) {
    case 0:
      name.append("Bot ").append(base);
      break;
    case 1:
      name.append("[BOT]").append(base);
      break;
    case 2:
      name.append(base).append(" the Bot");
      break;
    default:
      name.append("Bot ").append(base).push_back(' ');
      // The first three passes have forms of their own, so the numbers start at 3: index 105 is
      // "Bot Albert 3".
      AppendNumber(name, static_cast<std::uint32_t>(index / kCount));
      break;
  }
  while (!Claim(name)) name.push_back('_');
  return name;
}

bool NameMaker::Claim(const std::string& name) {
  // The check comes first, so a refused name is never stored; `second` is false when the name was
  // already there.
  return IsSafeName(name) && used_.insert(name).second;
}

std::string NameMaker::Compose() {
  std::string_view word = rng_.Pick(kNickWords);
  // Each form is given the same kind of input, one word, and draws whatever else it needs from the
  // generator itself.
  return kNameForms[rng_.Below(20)](rng_, word);
}

}  // namespace sample_logs
