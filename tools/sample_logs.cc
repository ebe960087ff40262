// sample_logs: writes made-up game server logs for the last few days, named
// and laid out as the server writes them, so FragBok can be run, tested and
// timed without a live server. The same seed always gives the same bytes.
//
// Build: g++ -std=c++20 -O2 -o sample_logs tools/sample_logs.cc tools/unknown_lines.cc

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "unknown_lines.h"

namespace {

constexpr int kExitBadArgs = 2;
constexpr int kExitIoError = 1;
constexpr int kSecondsPerDay = 86400;
constexpr int kDefaultSlots = 24;
constexpr int kMaxNameLength = 31;
constexpr std::size_t kFlushSize = std::size_t{1} << 20;

constexpr char kUsage[] =
    "usage: sample_logs --dir DIR [options]\n"
    "  --dir DIR              folder to write the logs into (created if needed)\n"
    "  --days N               days of logs ending today, 1..28 (default 7)\n"
    "  --today MM-DD          last day written (default: today's local date)\n"
    "  --year YYYY            year of the last day (default: current year)\n"
    "  --seed S               generator seed (default 1)\n"
    "  --config               also write fragbok.cfg into DIR\n"
    "  --lines-per-day L      about L log lines a day (default 3000)\n"
    "  --players P            size of the pool of human names (default 40)\n"
    "  --files-per-day F      about F log files a day, 1..301 (default 3)\n"
    "  --renames-per-day R    name changes a day (default 2)\n"
    "  --bots B               bots on the server, 0..200 (default 6)\n"
    "  --weight-spread X      with --config: multiply SAkill and SAdeath by X\n"
    "                         (default 0: keep the usual weights)\n"
    "  --slots S              player slots on the server, 4..64 (default 24)\n"
    "  --turnover T           players come and go T times as often, 1..50\n"
    "                         (default 1); more distinct names for the lines\n"
    "  --unknown U            besides those lines, about U % of all lines are\n"
    "                         ones FragBok does not know (damage lines and the\n"
    "                         game's own events), 0..95 (default 0)\n"
    "  --unknown-as-chat      write those lines as chat lines of the same length\n"
    "  --help                 show this text\n";

struct Options {
  std::string dir;
  int days = 7;
  int today_month = 0;  // 0 = take the local date
  int today_day = 0;
  int year = 0;  // 0 = take the local year
  std::uint64_t seed = 1;
  bool config = false;
  long long lines_per_day = 3000;
  int players = 40;
  int files_per_day = 3;
  int renames_per_day = 2;
  int bots = 6;
  double weight_spread = 0.0;
  int slots = kDefaultSlots;
  int turnover = 1;
  int unknown_percent = 0;
  bool unknown_as_chat = false;
};

// ---------------------------------------------------------------------------
// Random numbers. A fixed splitmix64 stream, so a seed means the same logs on
// every machine and with every standard library.

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // 0..n-1; the modulo bias is far too small to show in a log.
  std::uint32_t Below(std::uint32_t n) {
    return n == 0 ? 0 : static_cast<std::uint32_t>(Next() % n);
  }
  int Range(int lo, int hi) {
    return lo + static_cast<int>(Below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  std::size_t Index(std::size_t size) { return static_cast<std::size_t>(Next() % size); }
  bool PerMille(int chance) { return static_cast<int>(Below(1000)) < chance; }

  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Index(N)];
  }

 private:
  std::uint64_t state_;
};

// ---------------------------------------------------------------------------
// Word lists.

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

constexpr std::string_view kChat[] = {
    "gg",
    "nice shot",
    "lol",
    "rush b",
    "noob",
    "wtf",
    "omg camper",
    "thx",
    "np",
    "go go go",
    "who joined?",
    "lag!!",
    "any admin?",
    "next map pls",
    "brb",
    "haha",
    "eco round",
    "save guns",
    "i need a kit",
    "cover me",
    "nice one :)",
    "hacker...",
    "<3",
    "gl hf",
    "sorry m8",
    "\"quoted\" text",
    "team kill?!",
    "ok",
    "me & you",
    "a > b",
    "k",
    "who has the bomb",
};

constexpr std::string_view kTeamChat[] = {
    "rush b", "i have the bomb", "plant at a", "cover me",      "need backup", "defuse!",
    "eco",    "buy awp",         "hold mid",   "they are long", "one left",    "stack b",
};

constexpr std::string_view kCtWeapons[] = {
    "m4a1", "usp",   "famas",     "mp5navy", "awp",  "deagle", "p90", "aug",
    "m3",   "knife", "fiveseven", "grenade", "m4a1", "m4a1",   "usp",
};

constexpr std::string_view kTWeapons[] = {
    "ak47",    "glock18", "galil", "awp",  "deagle", "mp5navy", "sg552",
    "grenade", "knife",   "elite", "ak47", "ak47",   "glock18", "mac10",
};

constexpr std::string_view kBombMaps[] = {
    "de_dust2", "de_dust",  "de_aztec",   "de_inferno", "de_nuke",
    "de_train", "de_cbble", "de_prodigy", "de_dust2",   "de_inferno",
};

constexpr std::string_view kHostageMaps[] = {
    "cs_italy", "cs_office", "cs_assault", "cs_militia", "cs_estate",
};

struct Cvar {
  std::string_view name;
  std::string_view value;
};

constexpr Cvar kCvars[] = {
    {"mp_friendlyfire", "1"}, {"mp_timelimit", "30"},      {"mp_roundtime", "3"},
    {"mp_c4timer", "35"},     {"mp_freezetime", "6"},      {"mp_buytime", "1.5"},
    {"mp_startmoney", "800"}, {"mp_autoteambalance", "1"}, {"sv_gravity", "800"},
    {"sv_maxspeed", "320"},   {"mp_tkpunish", "0"},        {"sv_cheats", "0"},
};

constexpr std::string_view kServerSay[] = {
    "Welcome to the server!",     "Visit our forum",
    "No camping please",          "Next map vote in 5 minutes",
    "Teamkillers will be banned",
};

// ---------------------------------------------------------------------------
// Players.

enum class Team { kNone, kCt, kTerrorist, kSpectator };

std::string_view TeamText(Team team) {
  switch (team) {
    case Team::kCt:
      return "CT";
    case Team::kTerrorist:
      return "TERRORIST";
    case Team::kSpectator:
      return "SPECTATOR";
    case Team::kNone:
      break;
  }
  return "";
}

bool Fights(Team team) { return team == Team::kCt || team == Team::kTerrorist; }

struct Player {
  std::string name;
  std::string id;       // Steam ID, or "BOT"
  std::string address;  // "a.b.c.d:port", "none" for bots
  int uid = 0;
  Team team = Team::kNone;
  bool bot = false;
  bool online = false;
  bool alive = false;
  int arrival_day = 0;  // first day the player may turn up
  int leave_day = 0;    // last day the player comes back
};

bool IsSafeName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (std::string_view word : kReservedWords) {
    if (name.find(word) != std::string_view::npos) return false;
  }
  return true;
}

// Makes player names, each distinct from every other name handed out, so that
// one name always means one player.
class NameMaker {
 public:
  explicit NameMaker(Rng& rng) : rng_(rng) {}

  std::string Human() {
    for (int attempt = 0;; ++attempt) {
      std::string name = Compose();
      if (attempt > 8) AppendNumber(name, rng_.Below(100000));
      if (Claim(name)) return name;
    }
  }

  std::string Bot(int index) {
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
        AppendNumber(name, static_cast<std::uint32_t>(index / kCount));
        break;
    }
    while (!Claim(name)) name.push_back('_');
    return name;
  }

 private:
  static void AppendNumber(std::string& text, std::uint32_t number) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, result.ptr);
  }

  bool Claim(const std::string& name) { return IsSafeName(name) && used_.insert(name).second; }

  std::string Compose() {
    std::string_view word = rng_.Pick(kNickWords);
    std::string name;
    switch (rng_.Below(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
        name = word;
        break;
      case 4:
      case 5:
      case 6:
        name = word;
        AppendNumber(name, rng_.Below(rng_.PerMille(500) ? 100 : 10000));
        break;
      case 7:
      case 8:
      case 9:
        name.append(rng_.Pick(kClanTags)).append(word);
        break;
      case 10:
      case 11:
        name.append(word).push_back(' ');
        name.append(rng_.Pick(kNickWords));
        break;
      case 12:
        name.append("xX").append(word).append("Xx");
        break;
      case 13:
        name.append(rng_.Pick(kClanTags)).append(word);
        AppendNumber(name, rng_.Below(100));
        break;
      case 14:
        name = word;
        for (char& c : name) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        break;
      case 15:
        name = word;
        for (char& c : name) {
          if (c == 'e') c = '3';
          if (c == 'o') c = '0';
          if (c == 'a') c = '4';
          if (c == 'i') c = '1';
        }
        break;
      case 16: {
        // The server keeps < > & and double quotes inside names as typed.
        constexpr std::string_view kOdd[] = {"<3", ">>", "&", "\"", "<", ">"};
        std::string_view odd = rng_.Pick(kOdd);
        if (rng_.PerMille(500)) {
          name.append(odd).append(word);
        } else {
          name.append(word).append(odd);
        }
        if (odd == "\"" || odd == "<") name.append(odd == "<" ? ">" : "\"");
        break;
      }
      case 17:
        name.append(word).push_back('&');
        name.append(rng_.Pick(kNickWords));
        break;
      case 18:
        name.append(word).append(rng_.PerMille(500) ? "_" : ".");
        name.append(rng_.Pick(kNickWords));
        break;
      default:
        name.append("The ").append(word);
        break;
    }
    return name;
  }

  Rng& rng_;
  std::unordered_set<std::string> used_;
};

// ---------------------------------------------------------------------------
// Output: one log file at a time, through a large buffer.

class LogWriter {
 public:
  LogWriter() { buffer_.reserve(kFlushSize + 4096); }
  ~LogWriter() { Close(); }
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  bool Open(const std::filesystem::path& path) {
    file_ = std::fopen(path.string().c_str(), "wb");
    return file_ != nullptr;
  }

  bool Close() {
    if (file_ == nullptr) return true;
    bool ok = Flush();
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok && !failed_;
  }

  // "L MM/DD/YYYY - " for the day being written.
  void SetDate(int month, int day, int year) {
    std::snprintf(date_, sizeof date_, "L %02d/%02d/%04d - ", month, day, year);
  }

  // Starts a line: the 25-character time stamp.
  void Begin(int second_of_day) {
    int h = second_of_day / 3600;
    int m = second_of_day / 60 % 60;
    int s = second_of_day % 60;
    char stamp[10] = {Digit(h / 10), Digit(h % 10), ':',           Digit(m / 10), Digit(m % 10),
                      ':',           Digit(s / 10), Digit(s % 10), ':',           ' '};
    buffer_.append(date_, 15);
    buffer_.append(stamp, sizeof stamp);
  }

  void Put(std::string_view text) { buffer_.append(text); }
  void Put(char c) { buffer_.push_back(c); }
  void PutNumber(long long number) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    buffer_.append(digits, result.ptr);
  }

  void End() {
    buffer_.append("\r\n");
    ++lines_;
    if (buffer_.size() >= kFlushSize) Flush();
  }

  long long lines() const { return lines_; }

 private:
  static char Digit(int d) { return static_cast<char>('0' + d); }

  bool Flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      failed_ = true;
    }
    buffer_.clear();
    return !failed_;
  }

  std::FILE* file_ = nullptr;
  std::string buffer_;
  char date_[32] = {};
  long long lines_ = 0;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------
// Calendar: the days written, oldest first, stepping back with February at 28
// days as the log reader's own calendar does.

struct Date {
  int month;
  int day;
  int year;
};

int DaysInMonth(int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1];
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::vector<Date> DaysEndingAt(Date today, int count) {
  std::vector<Date> days(static_cast<std::size_t>(count));
  Date date = today;
  for (int i = count - 1; i >= 0; --i) {
    days[static_cast<std::size_t>(i)] = date;
    if (--date.day < 1) {
      if (--date.month < 1) {
        date.month = 12;
        --date.year;
      }
      date.day = DaysInMonth(date.month);
    }
  }
  return days;
}

// ---------------------------------------------------------------------------
// The server: who is online, which map runs, and the lines it logs.

class Server {
 public:
  Server(const Options& options, Rng& rng, NameMaker& names)
      : options_(options),
        rng_(rng),
        names_(names),
        unknown_(options.unknown_percent, options.unknown_as_chat, options.seed) {
    CreatePlayers();
  }

  // Writes every file of every day; false if a file could not be written.
  bool Run(const std::vector<Date>& days) {
    for (std::size_t d = 0; d < days.size(); ++d) {
      if (!WriteDay(days[d], static_cast<int>(d))) return false;
    }
    return true;
  }

  int files() const { return files_; }
  long long lines() const { return lines_; }

 private:
  // --- setup ---------------------------------------------------------------

  void CreatePlayers() {
    const int pool = options_.players;
    const int days = options_.days;
    for (int i = 0; i < options_.bots; ++i) {
      Player bot;
      bot.name = names_.Bot(i);
      bot.id = "BOT";
      bot.address = "none";
      bot.bot = true;
      bots_.push_back(static_cast<int>(players_.size()));
      players_.push_back(std::move(bot));
    }
    first_human_ = players_.size();
    // About a third are regulars from the first day; the others turn up one
    // after another over the days and stay for a while.
    const int regulars = std::max(1, pool / 3);
    for (int i = 0; i < pool; ++i) {
      Player human;
      human.name = names_.Human();
      human.id = SteamId();
      human.address = Address();
      if (i < regulars) {
        human.arrival_day = 0;
        human.leave_day = days;
      } else {
        human.arrival_day = static_cast<int>(static_cast<long long>(i - regulars) * days /
                                             std::max(1, pool - regulars));
        human.leave_day = human.arrival_day + rng_.Range(0, days);
      }
      players_.push_back(std::move(human));
    }
    next_newcomer_ = first_human_;
  }

  std::string SteamId() {
    std::string id = "STEAM_0:";
    id.push_back(rng_.PerMille(500) ? '1' : '0');
    id.push_back(':');
    id.append(std::to_string(1000 + rng_.Below(40000000)));
    return id;
  }

  std::string Address() {
    std::string address;
    address.append(std::to_string(rng_.Range(12, 220))).push_back('.');
    address.append(std::to_string(rng_.Range(0, 255))).push_back('.');
    address.append(std::to_string(rng_.Range(0, 255))).push_back('.');
    address.append(std::to_string(rng_.Range(1, 254))).push_back(':');
    address.append(rng_.PerMille(800) ? "27005" : std::to_string(rng_.Range(1024, 65000)));
    return address;
  }

  // --- days and files ------------------------------------------------------

  bool WriteDay(const Date& date, int day_index) {
    day_index_ = day_index;
    int files = options_.files_per_day;
    if (files >= 2) files += rng_.Range(-1, 1);
    files = std::clamp(files, 1, 301);

    long long day_target = options_.lines_per_day * rng_.Range(900, 1100) / 1000;
    day_target = std::max(1LL, day_target);
    std::vector<long long> weights(static_cast<std::size_t>(files));
    long long weight_sum = 0;
    for (long long& w : weights) weight_sum += (w = rng_.Range(70, 130));

    ScheduleRenames(day_target);
    day_lines_ = 0;

    int slack = 301 - files;  // file numbers that may be skipped
    int number = -1;
    for (int f = 0; f < files; ++f) {
      constexpr int kSkips[] = {0, 0, 0, 0, 1, 1, 2, 3};
      int skip = f == 0 ? (rng_.PerMille(150) ? 1 : 0) : rng_.Pick(kSkips);
      skip = std::min(skip, slack);
      slack -= skip;
      number += 1 + skip;
      FilePlan plan;
      plan.date = date;
      plan.number = number;
      plan.target = std::max(1LL, day_target * weights[static_cast<std::size_t>(f)] / weight_sum);
      plan.start_second = static_cast<int>(static_cast<long long>(f) * kSecondsPerDay / files);
      plan.end_second = static_cast<int>(static_cast<long long>(f + 1) * kSecondsPerDay / files);
      plan.last_of_day = f + 1 == files;
      if (!WriteFile(plan)) return false;
    }
    return true;
  }

  void ScheduleRenames(long long day_target) {
    rename_at_.clear();
    for (int i = 0; i < options_.renames_per_day; ++i) {
      rename_at_.push_back(
          static_cast<long long>(rng_.Next() % static_cast<std::uint64_t>(day_target)));
    }
    std::sort(rename_at_.begin(), rename_at_.end());
    next_rename_ = 0;
  }

  struct FilePlan {
    Date date;
    int number;
    long long target;
    int start_second;
    int end_second;
    bool last_of_day;
  };

  bool WriteFile(const FilePlan& plan) {
    char file_name[16];
    std::snprintf(file_name, sizeof file_name, "l%02d%02d%03d.log", plan.date.month, plan.date.day,
                  plan.number);
    std::filesystem::path path = std::filesystem::path(options_.dir) / file_name;
    if (!out_.Open(path)) {
      std::fprintf(stderr, "sample_logs: cannot create %s\n", path.string().c_str());
      return false;
    }
    out_.SetDate(plan.date.month, plan.date.day, plan.date.year);
    plan_ = plan;
    closing_ = false;
    file_start_lines_ = out_.lines();
    file_unknown_lines_ = 0;
    clock_ms_ = plan.start_second * 1000LL + rng_.Below(3000);
    mean_gap_ms_ = (plan.end_second - plan.start_second) * 1000LL / plan.target;

    // A crashed server leaves its log without the closing line.
    const bool crash = rng_.PerMille(70);
    const long long stop_at =
        crash ? std::max(1LL, plan.target * rng_.Range(20, 95) / 100) : plan.target;

    burst_ = true;
    Begin();
    out_.Put("Log file started (file \"logs/");
    out_.Put(file_name);
    out_.Put("\") (game \"cstrike\") (version \"48/1.1.2.5/2.0.0.0\")");
    End();
    StartMap();
    burst_ = false;
    while (FileLines() < stop_at) {
      PlayRound();
      if (FileLines() >= stop_at) break;
      BetweenRounds(false);
    }
    if (crash) {
      Crash();
    } else {
      if (plan.last_of_day) BetweenRounds(true);
      EndMap();
      // Nothing FragBok would read follows the closing line.
      closing_ = true;
      Begin();
      out_.Put("Log file closed");
      End();
    }
    ++files_;
    bool ok = out_.Close();
    if (!ok) std::fprintf(stderr, "sample_logs: cannot write %s\n", path.string().c_str());
    return ok;
  }

  // The known lines of the file: the unknown ones come on top of its plan.
  long long FileLines() const { return out_.lines() - file_start_lines_ - file_unknown_lines_; }

  // Time stamps spread the file's lines over its share of the day, with
  // random gaps; the lines of a map change come in one quick burst.
  void Begin() {
    long long second = std::min<long long>(clock_ms_ / 1000, plan_.end_second - 1);
    out_.Begin(static_cast<int>(second));
  }

  void End() {
    out_.End();
    ++lines_;
    ++day_lines_;
    const long long limit = burst_ ? std::min(mean_gap_ms_, 400LL) : 2 * mean_gap_ms_;
    clock_ms_ += static_cast<long long>(rng_.Next() % static_cast<std::uint64_t>(limit + 1));
    if (unknown_.active() && !closing_) UnknownLinesAfter();
  }

  // Lines of the same moment that FragBok does not know, between two players
  // on the server (or any two, when it is empty).
  void UnknownLinesAfter() {
    for (int n = unknown_.CountAfterKnownLine(); n > 0; --n) {
      const Player& actor = AnyPlayer();
      const Player* target = &AnyPlayer();
      if (target == &actor && online_.size() > 1) target = &AnyPlayer();
      IdentityText(actor, actor_text_);
      IdentityText(*target, target_text_);
      Begin();
      out_.Put(unknown_.Line(actor_text_, target_text_));
      out_.End();
      ++lines_;
      ++file_unknown_lines_;
    }
  }

  const Player& AnyPlayer() {
    if (!online_.empty()) return At(online_[unknown_.PickPlayer(online_.size())]);
    return players_[unknown_.PickPlayer(players_.size())];
  }

  void IdentityText(const Player& p, std::string& text) {
    text.assign("\"").append(p.name).append("<").append(std::to_string(p.uid)).append("><");
    text.append(p.id).append("><").append(TeamText(p.team)).append(">\"");
  }

  void Identity(const Player& p) { Identity(p, TeamText(p.team)); }

  void Identity(const Player& p, std::string_view team) {
    out_.Put('"');
    out_.Put(p.name);
    out_.Put('<');
    out_.PutNumber(p.uid);
    out_.Put("><");
    out_.Put(p.id);
    out_.Put("><");
    out_.Put(team);
    out_.Put(">\"");
  }

  void Quoted(std::string_view text) {
    out_.Put('"');
    out_.Put(text);
    out_.Put('"');
  }

  // --- maps ----------------------------------------------------------------

  void StartMap() {
    bomb_map_ = rng_.PerMille(750);
    map_ = bomb_map_ ? rng_.Pick(kBombMaps) : rng_.Pick(kHostageMaps);
    ct_score_ = 0;
    t_score_ = 0;

    Begin();
    out_.Put("Loading map ");
    Quoted(map_);
    End();
    Begin();
    out_.Put("Server cvars start");
    End();
    for (const Cvar& cvar : kCvars) {
      if (!rng_.PerMille(700)) continue;
      Begin();
      out_.Put("Server cvar ");
      Quoted(cvar.name);
      out_.Put(" = ");
      Quoted(cvar.value);
      End();
    }
    Begin();
    out_.Put("Server cvars end");
    End();
    Begin();
    out_.Put("Started map ");
    Quoted(map_);
    out_.Put(" (CRC \"");
    out_.PutNumber(static_cast<long long>(rng_.Next() % 4000000000ULL) - 2000000000LL);
    out_.Put("\")");
    End();

    // Humans stay connected through a map change and come back into the game.
    for (int index : online_) {
      Player& p = players_[static_cast<std::size_t>(index)];
      Begin();
      Identity(p, "");
      out_.Put(" entered the game");
      End();
      if (p.team != Team::kNone) JoinTeam(p, p.team, "");
    }
    // Bots are added afresh on every map.
    for (int index : bots_) {
      if (rng_.PerMille(30)) continue;  // now and then a bot slot stays empty
      Player& p = players_[static_cast<std::size_t>(index)];
      p.uid = next_uid_++;
      p.online = true;
      Begin();
      Identity(p, "");
      out_.Put(" connected, address \"none\"");
      End();
      Begin();
      Identity(p, "");
      out_.Put(" entered the game");
      End();
      JoinTeam(p, SmallerTeam(), "");
    }
    if (online_.size() < 2) ConnectHuman();
  }

  void EndMap() {
    Begin();
    out_.Put("Team \"CT\" scored \"");
    out_.PutNumber(ct_score_);
    out_.Put("\" with \"");
    out_.PutNumber(CountTeam(Team::kCt));
    out_.Put("\" players");
    End();
    Begin();
    out_.Put("Team \"TERRORIST\" scored \"");
    out_.PutNumber(t_score_);
    out_.Put("\" with \"");
    out_.PutNumber(CountTeam(Team::kTerrorist));
    out_.Put("\" players");
    End();
    for (int index : bots_) players_[static_cast<std::size_t>(index)].online = false;
  }

  // Everyone is gone after a crash, and user numbers start again.
  void Crash() {
    for (int index : online_) {
      players_[static_cast<std::size_t>(index)].online = false;
      players_[static_cast<std::size_t>(index)].team = Team::kNone;
    }
    online_.clear();
    for (int index : bots_) players_[static_cast<std::size_t>(index)].online = false;
    next_uid_ = 1;
  }

  // --- teams ---------------------------------------------------------------

  int CountTeam(Team team) const {
    int count = 0;
    for (int index : online_) count += players_[static_cast<std::size_t>(index)].team == team;
    for (int index : bots_) {
      const Player& p = players_[static_cast<std::size_t>(index)];
      count += p.online && p.team == team;
    }
    return count;
  }

  Team SmallerTeam() {
    int ct = CountTeam(Team::kCt);
    int t = CountTeam(Team::kTerrorist);
    if (ct == t) return rng_.PerMille(500) ? Team::kCt : Team::kTerrorist;
    return ct < t ? Team::kCt : Team::kTerrorist;
  }

  void JoinTeam(Player& p, Team team, std::string_view shown_team) {
    Begin();
    Identity(p, shown_team);
    out_.Put(" joined team ");
    Quoted(TeamText(team));
    End();
    p.team = team;
  }

  // --- coming and going ----------------------------------------------------

  int HumanCapacity() const { return std::max(4, options_.slots - options_.bots); }

  // Prefers people who have not played yet, so that the whole name pool gets
  // used, and otherwise brings back someone who has played before.
  int PickArrival() {
    const std::size_t end = players_.size();
    const bool newcomer_ready =
        next_newcomer_ < end && players_[next_newcomer_].arrival_day <= day_index_;
    const std::size_t known = next_newcomer_ - first_human_;
    if (newcomer_ready && (known == 0 || rng_.PerMille(450))) {
      return static_cast<int>(next_newcomer_++);
    }
    for (int attempt = 0; attempt < 16 && known > 0; ++attempt) {
      std::size_t index = first_human_ + rng_.Index(known);
      const Player& p = players_[index];
      if (!p.online && p.leave_day >= day_index_) return static_cast<int>(index);
    }
    if (newcomer_ready) return static_cast<int>(next_newcomer_++);
    return -1;
  }

  void ConnectHuman() {
    int index = PickArrival();
    if (index < 0) return;
    Player& p = players_[static_cast<std::size_t>(index)];
    p.uid = next_uid_++;
    p.online = true;
    p.team = Team::kNone;
    online_.push_back(index);
    Begin();
    Identity(p, "");
    out_.Put(" connected, address ");
    Quoted(p.address);
    End();
    Begin();
    Identity(p, "");
    out_.Put(" STEAM USERID validated");
    End();
    Begin();
    Identity(p, "");
    out_.Put(" entered the game");
    End();
    JoinTeam(p, rng_.PerMille(40) ? Team::kSpectator : SmallerTeam(), "");
  }

  void DisconnectHuman(std::size_t slot, bool kicked) {
    int index = online_[slot];
    Player& p = players_[static_cast<std::size_t>(index)];
    if (kicked) {
      Begin();
      out_.Put("Kick: ");
      Identity(p, "");
      out_.Put(" was kicked by \"Console\"");
      if (rng_.PerMille(500)) out_.Put(" (message \"\")");
      End();
    }
    Begin();
    Identity(p);
    out_.Put(" disconnected");
    End();
    p.online = false;
    p.alive = false;
    p.team = Team::kNone;
    online_[slot] = online_.back();
    online_.pop_back();
  }

  void RenameSomeone() {
    if (online_.empty()) return;
    Player& p = players_[static_cast<std::size_t>(online_[rng_.Index(online_.size())])];
    std::string new_name = names_.Human();
    Begin();
    Identity(p);
    out_.Put(" changed name to ");
    Quoted(new_name);
    End();
    p.name = std::move(new_name);
  }

  void BetweenRounds(bool end_of_day) {
    while (next_rename_ < rename_at_.size() &&
           (end_of_day || rename_at_[next_rename_] <= day_lines_)) {
      RenameSomeone();
      ++next_rename_;
    }

    const int capacity = HumanCapacity();
    for (int roll = 0; roll < 2; ++roll) {
      const int online = static_cast<int>(online_.size());
      const int rate = 300 * options_.turnover;
      if (online < 2 || rng_.PerMille(rate * (capacity - online) / capacity)) ConnectHuman();
      if (!online_.empty() && rng_.PerMille(rate * online / capacity)) {
        // Two draws in one call would run in a compiler-chosen order.
        const std::size_t slot = rng_.Index(online_.size());
        DisconnectHuman(slot, rng_.PerMille(25));
      }
    }

    for (int index : online_) {
      Player& p = players_[static_cast<std::size_t>(index)];
      if (p.team == Team::kSpectator ? rng_.PerMille(300) : rng_.PerMille(8)) {
        Team other = p.team == Team::kCt ? Team::kTerrorist : Team::kCt;
        JoinTeam(p, p.team == Team::kSpectator ? SmallerTeam() : other, TeamText(p.team));
      }
    }

    if (rng_.PerMille(15)) {
      Begin();
      out_.Put("Rcon: \"rcon ");
      out_.PutNumber(rng_.Range(100000, 999999999));
      out_.Put(" ");
      out_.Put(rng_.PerMille(500) ? "pass status" : "pass users");
      out_.Put("\" from \"");
      out_.Put(rng_.PerMille(800) ? "10.0.0.5:1234" : "127.0.0.1:27015");
      out_.Put("\"");
      End();
    }
    // A wrong rcon password is logged in a form the stats reader does not know.
    if (rng_.PerMille(2)) {
      Begin();
      out_.Put("Bad Rcon: \"rcon ");
      out_.PutNumber(rng_.Range(100000, 999999999));
      out_.Put(" guess status\" from \"");
      out_.Put(rng_.PerMille(500) ? "66.12.3.4:2045" : "81.7.44.2:1337");
      out_.Put("\"");
      End();
    }
    if (rng_.PerMille(20)) {
      Begin();
      out_.Put("Server say ");
      Quoted(rng_.Pick(kServerSay));
      End();
    }
    if (rng_.PerMille(5)) {
      const Cvar& cvar = rng_.Pick(kCvars);
      Begin();
      out_.Put("Server cvar ");
      Quoted(cvar.name);
      out_.Put(" = ");
      Quoted(cvar.value);
      End();
    }
  }

  // --- rounds --------------------------------------------------------------

  void World(std::string_view event) {
    Begin();
    out_.Put("World triggered ");
    Quoted(event);
    End();
  }

  void PlayerTriggered(const Player& p, std::string_view event) {
    Begin();
    Identity(p);
    out_.Put(" triggered ");
    Quoted(event);
    End();
  }

  void TeamTriggered(Team team, std::string_view event) {
    Begin();
    out_.Put("Team ");
    Quoted(TeamText(team));
    out_.Put(" triggered ");
    Quoted(event);
    out_.Put(" (CT \"");
    out_.PutNumber(ct_score_);
    out_.Put("\") (T \"");
    out_.PutNumber(t_score_);
    out_.Put("\")");
    End();
  }

  void Win(Team team, std::string_view event) {
    (team == Team::kCt ? ct_score_ : t_score_) += 1;
    TeamTriggered(team, event);
  }

  void Chat(const Player& p) {
    const bool team_chat = Fights(p.team) && rng_.PerMille(300);
    Begin();
    Identity(p);
    out_.Put(team_chat ? " say_team " : " say ");
    Quoted(team_chat ? rng_.Pick(kTeamChat) : rng_.Pick(kChat));
    if (Fights(p.team) && !p.alive) out_.Put(" (dead)");
    End();
  }

  std::vector<int>& Side(Team team) { return team == Team::kCt ? ct_alive_ : t_alive_; }

  Player& At(int index) { return players_[static_cast<std::size_t>(index)]; }

  void Dies(std::vector<int>& side, std::size_t slot) {
    At(side[slot]).alive = false;
    side[slot] = side.back();
    side.pop_back();
  }

  void Kill() {
    const bool ct_shoots = rng_.PerMille(500);
    std::vector<int>& own = ct_shoots ? ct_alive_ : t_alive_;
    std::vector<int>& other = ct_shoots ? t_alive_ : ct_alive_;
    const std::size_t killer_slot = rng_.Index(own.size());
    const bool team_kill = own.size() >= 2 && rng_.PerMille(25);
    std::vector<int>& victims = team_kill ? own : other;
    std::size_t victim_slot = rng_.Index(victims.size());
    if (team_kill && victim_slot == killer_slot) victim_slot = (victim_slot + 1) % own.size();
    const Player& killer = At(own[killer_slot]);
    Begin();
    Identity(killer);
    out_.Put(" killed ");
    Identity(At(victims[victim_slot]));
    out_.Put(" with ");
    Quoted(killer.team == Team::kCt ? rng_.Pick(kCtWeapons) : rng_.Pick(kTWeapons));
    End();
    Dies(victims, victim_slot);
  }

  void Suicide() {
    std::vector<int>& side = rng_.PerMille(500) ? ct_alive_ : t_alive_;
    if (side.empty()) return;
    const std::size_t slot = rng_.Index(side.size());
    Begin();
    Identity(At(side[slot]));
    if (rng_.PerMille(600)) {
      out_.Put(" committed suicide with \"worldspawn\" (world)");
    } else {
      out_.Put(" committed suicide with \"grenade\"");
    }
    End();
    Dies(side, slot);
  }

  void ChatFromAnyone() {
    const std::size_t humans = online_.size();
    if (humans > 0 && rng_.PerMille(900)) {
      Chat(At(online_[rng_.Index(humans)]));
    }
  }

  // One round, fought until a side is wiped out, the bomb goes off or is
  // defused, the hostages are out, or the round time runs out.
  void PlayRound() {
    World("Round_Start");
    ct_alive_.clear();
    t_alive_.clear();
    auto enlist = [this](int index) {
      Player& p = At(index);
      p.alive = p.online && Fights(p.team);
      if (p.alive) Side(p.team).push_back(index);
    };
    for (int index : online_) enlist(index);
    for (int index : bots_) enlist(index);

    if (ct_alive_.empty() || t_alive_.empty()) {
      // Nobody to fight: people wait and talk.
      ChatFromAnyone();
      World("Round_End");
      return;
    }

    bool planted = false;
    int hostages = 4;
    int carrier = -1;
    if (bomb_map_) {
      carrier = t_alive_[rng_.Index(t_alive_.size())];
      PlayerTriggered(At(carrier), "Spawned_With_The_Bomb");
    }
    int time_left = rng_.Range(8, 40);
    for (;; --time_left) {
      if (ct_alive_.empty()) {
        if (planted) {
          Win(Team::kTerrorist, "Target_Bombed");
        } else {
          Win(Team::kTerrorist, "Terrorists_Win");
        }
        break;
      }
      if (t_alive_.empty() && !planted) {
        Win(Team::kCt, "CTs_Win");
        break;
      }
      if (time_left <= 0) {
        if (planted) {
          Win(Team::kTerrorist, "Target_Bombed");
        } else if (bomb_map_) {
          Win(Team::kCt, "Target_Saved");
        } else {
          Win(Team::kTerrorist, "Hostages_Not_Rescued");
        }
        break;
      }
      if (planted && (t_alive_.empty() || rng_.PerMille(110))) {
        // A defuse attempt; without a kit it takes long and often fails.
        const Player& defuser = At(ct_alive_[rng_.Index(ct_alive_.size())]);
        const bool kit = rng_.PerMille(500);
        PlayerTriggered(defuser,
                        kit ? "Begin_Bomb_Defuse_With_Kit" : "Begin_Bomb_Defuse_Without_Kit");
        if (rng_.PerMille(kit || t_alive_.empty() ? 600 : 350)) {
          PlayerTriggered(defuser, "Defused_The_Bomb");
          Win(Team::kCt, "Bomb_Defused");
          break;
        }
        continue;
      }
      if (t_alive_.empty()) continue;  // the bomb ticks with nobody left to guard it
      const int roll = rng_.Range(0, 999);
      if (roll < 700) {
        Kill();
      } else if (roll < 715) {
        Suicide();
      } else if (roll < 840) {
        ChatFromAnyone();
      } else if (roll < 930) {
        if (bomb_map_ && !planted) {
          if (carrier < 0 || !At(carrier).alive) carrier = t_alive_[rng_.Index(t_alive_.size())];
          PlayerTriggered(At(carrier), "Planted_The_Bomb");
          planted = true;
        } else if (!bomb_map_) {
          const Player& rescuer = At(ct_alive_[rng_.Index(ct_alive_.size())]);
          PlayerTriggered(rescuer, "Touched_A_Hostage");
          if (rng_.PerMille(650)) {
            PlayerTriggered(rescuer, "Rescued_A_Hostage");
            if (--hostages == 0) {
              Win(Team::kCt, "All_Hostages_Rescued");
              break;
            }
          }
        }
      } else if (bomb_map_ && !planted) {
        if (carrier >= 0 && At(carrier).alive) {
          PlayerTriggered(At(carrier), "Dropped_The_Bomb");
          carrier = -1;
        } else {
          carrier = t_alive_[rng_.Index(t_alive_.size())];
          PlayerTriggered(At(carrier), "Got_The_Bomb");
        }
      } else if (!bomb_map_ && rng_.PerMille(300)) {
        PlayerTriggered(At(ct_alive_[rng_.Index(ct_alive_.size())]), "Killed_A_Hostage");
      }
    }
    World("Round_End");
  }

  const Options& options_;
  Rng& rng_;
  NameMaker& names_;
  LogWriter out_;
  sample_logs::UnknownLines unknown_;
  long long file_unknown_lines_ = 0;
  bool closing_ = false;
  std::string actor_text_;
  std::string target_text_;

  std::vector<Player> players_;
  std::vector<int> bots_;
  std::vector<int> online_;  // humans on the server
  std::vector<int> ct_alive_;
  std::vector<int> t_alive_;
  std::size_t first_human_ = 0;
  std::size_t next_newcomer_ = 0;
  int next_uid_ = 1;

  FilePlan plan_{};
  long long file_start_lines_ = 0;
  long long clock_ms_ = 0;
  long long mean_gap_ms_ = 0;
  bool burst_ = false;
  std::string_view map_;
  bool bomb_map_ = true;
  int ct_score_ = 0;
  int t_score_ = 0;

  int day_index_ = 0;
  long long day_lines_ = 0;
  std::vector<long long> rename_at_;
  std::size_t next_rename_ = 0;

  int files_ = 0;
  long long lines_ = 0;
};

// ---------------------------------------------------------------------------
// fragbok.cfg: every key at column 1, its value at the key's fixed column.

// The shortest plain text of the value that fits in the reader's value width.
std::string NumberText(double value, std::size_t width) {
  char text[64];
  if (value == std::floor(value) && std::fabs(value) < 1e9) {
    std::snprintf(text, sizeof text, "%.0f", value);
    if (std::strlen(text) <= width) return text;
  }
  for (int precision = 9; precision >= 1; --precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strlen(text) <= width) return text;
  }
  return text;
}

void ConfigLine(std::string& cfg, std::string_view key, std::size_t column,
                std::string_view value) {
  cfg.append(key);
  cfg.append(column - 1 - key.size(), ' ');
  cfg.append(value);
  cfg.append("\r\n");
}

bool WriteConfig(const Options& options) {
  long long needed = static_cast<long long>(options.players) + options.bots +
                     static_cast<long long>(options.renames_per_day) * options.days;
  long long max_players = needed <= 1000 ? 1000 : needed + needed / 10 + 10;
  double spread = options.weight_spread > 0 ? options.weight_spread : 1.0;

  std::string cfg;
  ConfigLine(cfg, "MaxPlayers", 12, std::to_string(max_players));
  ConfigLine(cfg, "DisplayTop", 12, "0");
  ConfigLine(cfg, "MinAKill", 10, "1");
  ConfigLine(cfg, "MinADeath", 11, "1");
  ConfigLine(cfg, "MinATK", 8, "1");
  ConfigLine(cfg, "MinASuicide", 13, "1");
  ConfigLine(cfg, "MinAHost", 10, "1");
  ConfigLine(cfg, "MinADefuse", 12, "1");
  ConfigLine(cfg, "MinABomb", 10, "1");
  ConfigLine(cfg, "SAkill", 8, NumberText(2.0 * spread, 10));
  ConfigLine(cfg, "SAdeath", 9, NumberText(-2.0 * spread, 10));
  ConfigLine(cfg, "SAtk", 6, "-3");
  ConfigLine(cfg, "SAsuicide", 11, "-3");
  ConfigLine(cfg, "SAbomb", 8, "3");
  ConfigLine(cfg, "SAdefuse", 10, "3");
  ConfigLine(cfg, "SAhost", 8, "1");
  ConfigLine(cfg, "StartSkill", 12, "100");
  ConfigLine(cfg, "CCBG", 7, "#000000");
  ConfigLine(cfg, "CCTX", 7, "#ffffff");
  ConfigLine(cfg, "CCTB", 7, "#a00000");
  ConfigLine(cfg, "CTITLE", 8, "Player Rankings Table");
  ConfigLine(cfg, "CHEAD", 7, "Player Rankings");
  ConfigLine(cfg, "CHOME", 7, "NONE");
  ConfigLine(cfg, "DaysToLog", 11, std::to_string(options.days));
  ConfigLine(cfg, "BotBlock", 10, "0");
  cfg.append("EOF\r\n");

  std::filesystem::path path = std::filesystem::path(options.dir) / "fragbok.cfg";
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(cfg.data(), 1, cfg.size(), file) == cfg.size();
  if (file != nullptr) ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "sample_logs: cannot write %s\n", path.string().c_str());
  return ok;
}

// ---------------------------------------------------------------------------
// Command line.

template <typename T>
bool ParseInteger(std::string_view text, T lo, T hi, T& out) {
  T value{};
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  if (value < lo || value > hi) return false;
  out = value;
  return true;
}

bool ParseSpread(std::string_view text, double& out) {
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  if (!(value >= 0.0 && value <= 1e6)) return false;
  out = value;
  return true;
}

bool ParseToday(std::string_view text, Options& options) {
  if (text.size() != 5 || text[2] != '-') return false;
  return ParseInteger(text.substr(0, 2), 1, 12, options.today_month) &&
         ParseInteger(text.substr(3, 2), 1, 31, options.today_day);
}

enum class ParseResult { kRun, kHelp, kBad };

ParseResult ParseArgs(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return ParseResult::kHelp;
    if (arg == "--config") {
      options.config = true;
      continue;
    }
    if (arg == "--unknown-as-chat") {
      options.unknown_as_chat = true;
      continue;
    }
    constexpr std::string_view kValued[] = {"--dir",      "--days",          "--today",
                                            "--year",     "--seed",          "--lines-per-day",
                                            "--players",  "--files-per-day", "--renames-per-day",
                                            "--bots",     "--weight-spread", "--slots",
                                            "--turnover", "--unknown"};
    const std::string_view key = arg.substr(0, arg.find('='));
    if (std::find(std::begin(kValued), std::end(kValued), key) == std::end(kValued)) {
      std::fprintf(stderr, "sample_logs: unknown option %.*s\n", static_cast<int>(arg.size()),
                   arg.data());
      return ParseResult::kBad;
    }
    std::string_view value;
    if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      std::fprintf(stderr, "sample_logs: %s needs a value\n", argv[i]);
      return ParseResult::kBad;
    }
    bool ok = false;
    if (arg == "--dir") {
      options.dir = value;
      ok = !value.empty();
    } else if (arg == "--days") {
      ok = ParseInteger(value, 1, 28, options.days);
    } else if (arg == "--today") {
      ok = ParseToday(value, options);
    } else if (arg == "--year") {
      ok = ParseInteger(value, 1000, 9999, options.year);
    } else if (arg == "--seed") {
      ok = ParseInteger<std::uint64_t>(value, 0, UINT64_MAX, options.seed);
    } else if (arg == "--lines-per-day") {
      ok = ParseInteger(value, 1LL, 1000000000LL, options.lines_per_day);
    } else if (arg == "--players") {
      ok = ParseInteger(value, 0, 10000000, options.players);
    } else if (arg == "--files-per-day") {
      ok = ParseInteger(value, 1, 301, options.files_per_day);
    } else if (arg == "--renames-per-day") {
      ok = ParseInteger(value, 0, 10000000, options.renames_per_day);
    } else if (arg == "--bots") {
      ok = ParseInteger(value, 0, 200, options.bots);
    } else if (arg == "--weight-spread") {
      ok = ParseSpread(value, options.weight_spread);
    } else if (arg == "--slots") {
      ok = ParseInteger(value, 4, 64, options.slots);
    } else if (arg == "--turnover") {
      ok = ParseInteger(value, 1, 50, options.turnover);
    } else if (arg == "--unknown") {
      ok = ParseInteger(value, 0, 95, options.unknown_percent);
    }
    if (!ok) {
      std::fprintf(stderr, "sample_logs: bad value for %.*s: %.*s\n", static_cast<int>(arg.size()),
                   arg.data(), static_cast<int>(value.size()), value.data());
      return ParseResult::kBad;
    }
  }
  if (options.dir.empty()) {
    std::fprintf(stderr, "sample_logs: --dir is required\n");
    return ParseResult::kBad;
  }
  return ParseResult::kRun;
}

// Fills in today's date and the year from the local clock where not given,
// and checks that the last day exists.
bool SettleDate(Options& options) {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return false;
  if (options.today_month == 0) {
    options.today_month = local->tm_mon + 1;
    options.today_day = local->tm_mday;
  }
  if (options.year == 0) options.year = local->tm_year + 1900;
  int last_day = DaysInMonth(options.today_month);
  if (options.today_month == 2 && IsLeapYear(options.year)) last_day = 29;
  if (options.today_day > last_day) {
    std::fprintf(stderr, "sample_logs: %02d-%02d is not a day of %d\n", options.today_month,
                 options.today_day, options.year);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  switch (ParseArgs(argc, argv, options)) {
    case ParseResult::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case ParseResult::kBad:
      std::fputs(kUsage, stderr);
      return kExitBadArgs;
    case ParseResult::kRun:
      break;
  }
  if (!SettleDate(options)) {
    std::fputs(kUsage, stderr);
    return kExitBadArgs;
  }

  std::error_code error;
  std::filesystem::create_directories(options.dir, error);
  if (error) {
    std::fprintf(stderr, "sample_logs: cannot create %s: %s\n", options.dir.c_str(),
                 error.message().c_str());
    return kExitIoError;
  }

  Rng rng(options.seed);
  NameMaker names(rng);
  Server server(options, rng, names);
  const Date today{options.today_month, options.today_day, options.year};
  if (!server.Run(DaysEndingAt(today, options.days))) return kExitIoError;
  if (options.config && !WriteConfig(options)) return kExitIoError;

  std::printf("wrote %d files, %lld lines in %s\n", server.files(), server.lines(),
              options.dir.c_str());
  return 0;
}
