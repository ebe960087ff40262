// hostile_names: one day's log of a server whose players choose names to slow
// the statistics down, and its twin of ordinary names, for the benchmark.
//
//   colliding      names whose hashes under an unkeyed index hash all fall on
//                  one place of the index, then kills among them
//   renamed        players all renamed onto one name, then renames away from
//                  it and back
//   *-twin         the same lines with names drawn at random
//
// The colliding names are made against the index hash as it was before it
// took a key: that hash can be inverted, so names for it are found by
// working back from the hash wanted. A keyed index must not mind them.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint64_t kMixFactor = 0xd6e8feb86659fd93ULL;

uint64_t Mix(uint64_t value) {
  value ^= value >> 32;
  value *= kMixFactor;
  value ^= value >> 32;
  return value;
}

constexpr uint64_t InverseOf(uint64_t odd) {
  uint64_t inverse = odd;  // right in the lowest 3 bits; each step doubles that
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}
static_assert(kMixFactor * InverseOf(kMixFactor) == 1);

uint64_t Unmix(uint64_t value) {
  value ^= value >> 32;
  value *= InverseOf(kMixFactor);
  value ^= value >> 32;
  return value;
}

uint64_t Word(std::string_view bytes) {
  uint64_t word = 0;
  std::memcpy(&word, bytes.data(), sizeof word);
  return word;
}

// The unkeyed hash of a name of 16 bytes: the first eight bytes mixed in,
// then the last eight, then mixed twice more.
constexpr uint64_t kStart = 0x9e3779b97f4a7c15ULL ^ 16;
uint64_t UnkeyedHash16(std::string_view name) {
  return Mix(Mix(Mix(kStart ^ Word(name.substr(0, 8))) ^ Word(name.substr(8, 8))));
}

// Bytes a name may hold without changing how its line reads.
bool Plain(char c) { return c >= '!' && c <= '~' && c != '<' && c != '>' && c != '"' && c != '\\'; }

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Eight bytes that tell the names apart: "Clash", then n in three letters.
std::string Head(uint32_t n) {
  std::string head = "Clash";
  for (int i = 0; i < 3; ++i) {
    head += kLetters[n % 62];
    n /= 62;
  }
  return head;
}

// A 16-byte name beginning with Head(n) whose unkeyed hash has `top` as its
// upper 32 bits, which pick the place of the index at every size.
std::string CollidingName(uint32_t n, uint32_t top, std::mt19937_64& random) {
  std::string name = Head(n);
  uint64_t before = Mix(kStart ^ Word(name));
  for (;;) {
    uint64_t wanted = uint64_t{top} << 32 | (random() & 0xffffffffULL);
    uint64_t tail = Unmix(Unmix(wanted)) ^ before;
    char bytes[8];
    std::memcpy(bytes, &tail, sizeof bytes);
    bool plain = true;
    for (char c : bytes) plain = plain && Plain(c);
    if (!plain) continue;
    std::string found = name + std::string(bytes, sizeof bytes);
    if (UnkeyedHash16(found) >> 32 != top) {
      std::fprintf(stderr, "hostile_names: the inverted hash does not match\n");
      std::exit(1);
    }
    return found;
  }
}

std::string RandomName(uint32_t n, std::mt19937_64& random) {
  std::string name = Head(n);
  while (name.size() < 16) name += kLetters[random() % 62];
  return name;
}

struct Day {
  int month, day, year;
};

Day Today() {
  std::time_t now = std::time(nullptr);
  // One thread: the C library's own copy will do, on every platform.
  const std::tm& local = *std::localtime(&now);
  return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

class Log {
 public:
  explicit Log(Day day) : day_(day) {}
  void Line(std::string_view event) {
    char stamp[32];
    long long second = lines_++ / 200;  // a busy server's pace
    std::snprintf(stamp, sizeof stamp, "L %02d/%02d/%04d - %02lld:%02lld:%02lld: ", day_.month,
                  day_.day, day_.year, second / 3600 % 24, second / 60 % 60, second % 60);
    text_ += stamp;
    text_ += event;
    text_ += "\r\n";
  }
  const std::string& text() const { return text_; }

 private:
  Day day_;
  long long lines_ = 0;
  std::string text_;
};

std::string Identity(const std::string& name, size_t n, std::string_view team) {
  return "\"" + name + "<" + std::to_string(n + 1) + "><STEAM_0:0:" + std::to_string(1000 + n) +
         "><" + std::string(team) + ">\"";
}

void Kills(Log& log, const std::vector<std::string>& names, int kills, std::mt19937_64& random) {
  for (int k = 0; k < kills; ++k) {
    size_t a = random() % names.size();
    size_t b = random() % names.size();
    log.Line(Identity(names[a], a, "CT") + " killed " + Identity(names[b], b, "TERRORIST") +
             " with \"ak47\"");
  }
}

// Every player joins and is renamed onto one name (onto a
// random name of their own in the twin), then renames go away from that
// name and back.
void Renames(Log& log, const std::vector<std::string>& names, int renames, bool twin,
             std::mt19937_64& random) {
  for (size_t i = 0; i < names.size(); ++i) {
    log.Line(Identity(names[i], i, "") + " joined team \"CT\"");
  }
  std::vector<std::string> now = names;
  std::string same = "Everyone";
  for (size_t i = 0; i < names.size(); ++i) {
    std::string to = twin ? RandomName(static_cast<uint32_t>(names.size() + i), random) : same;
    log.Line(Identity(now[i], i, "CT") + " changed name to \"" + to + "\"");
    now[i] = to;
  }
  for (int r = 0; r < renames; r += 2) {
    size_t i = random() % names.size();
    std::string from = now[i];
    std::string away = "Away" + std::to_string(r);
    log.Line(Identity(from, i, "CT") + " changed name to \"" + away + "\"");
    log.Line(Identity(away, i, "CT") + " changed name to \"" + from + "\"");
  }
}

void ConfigLine(std::string& cfg, std::string_view key, size_t column, std::string_view value) {
  cfg.append(key);
  cfg.append(column - 1 - key.size(), ' ');
  cfg.append(value);
  cfg.append("\r\n");
}

std::string Config(size_t players) {
  std::string cfg;
  ConfigLine(cfg, "MaxPlayers", 12, std::to_string(players * 2 + 1000));
  ConfigLine(cfg, "DisplayTop", 12, "100");
  ConfigLine(cfg, "DaysToLog", 11, "1");
  ConfigLine(cfg, "BotBlock", 10, "0");
  cfg.append("EOF\r\n");
  return cfg;
}

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr) ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "hostile_names: cannot write %s\n", path.string().c_str());
  return ok;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: hostile_names --dir DIR --set colliding|colliding-twin|renamed|renamed-twin\n"
      "                     [--players N] [--events N] [--seed S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::string set;
  long players = 60000;
  long events = -1;  // 500,000 kills, or 200,000 renames
  unsigned long seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view option = argv[i];
    if (option == "--dir")
      dir = argv[i + 1];
    else if (option == "--set")
      set = argv[i + 1];
    else if (option == "--players")
      players = std::strtol(argv[i + 1], nullptr, 10);
    else if (option == "--events")
      events = std::strtol(argv[i + 1], nullptr, 10);
    else if (option == "--seed")
      seed = std::strtoul(argv[i + 1], nullptr, 10);
    else
      return Usage();
  }
  bool colliding = set == "colliding" || set == "colliding-twin";
  bool renamed = set == "renamed" || set == "renamed-twin";
  bool twin = set.ends_with("-twin");
  if (dir.empty() || (!colliding && !renamed) || players < 1 || players > 200000) return Usage();
  if (events < 0) events = colliding ? 500000 : 200000;

  std::mt19937_64 random(seed);
  std::vector<std::string> names;
  constexpr uint32_t kTop = 0x5eedf00d;
  for (long n = 0; n < players; ++n) {
    auto number = static_cast<uint32_t>(n);
    names.push_back(colliding && !twin ? CollidingName(number, kTop, random)
                                       : RandomName(number, random));
  }
  Day today = Today();
  Log log(today);
  log.Line("Log file started (file \"logs/hostile.log\") (game \"cstrike\")");
  if (colliding) Kills(log, names, static_cast<int>(events), random);
  if (renamed) Renames(log, names, static_cast<int>(events), twin, random);
  log.Line("Log file closed");

  std::error_code error;
  std::filesystem::create_directories(dir, error);
  char name[32];
  std::snprintf(name, sizeof name, "l%02d%02d000.log", today.month, today.day);
  std::filesystem::path folder(dir);
  if (!WriteFile(folder / name, log.text()) ||
      !WriteFile(folder / "fragbok.cfg", Config(names.size())))
    return 1;
  return 0;
}
