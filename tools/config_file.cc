#include "config_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace sample_logs {
namespace {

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

// Room for every name the logs hold: players, bots and their renames.
long long MaxPlayers(const Options& options) {
  long long needed = static_cast<long long>(options.players) + options.bots +
                     static_cast<long long>(options.renames_per_day) * options.days;
  return needed <= 1000 ? 1000 : needed + needed / 10 + 10;
}

std::string ConfigText(const Options& options) {
  const double spread = options.weight_spread > 0 ? options.weight_spread : 1.0;
  std::string cfg;
  ConfigLine(cfg, "MaxPlayers", 12, std::to_string(MaxPlayers(options)));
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
  return cfg;
}

}  // namespace

bool WriteConfig(const Options& options) {
  const std::string cfg = ConfigText(options);
  std::filesystem::path path = std::filesystem::path(options.dir) / "fragbok.cfg";
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(cfg.data(), 1, cfg.size(), file) == cfg.size();
  if (file != nullptr) ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "sample_logs: cannot write %s\n", path.string().c_str());
  return ok;
}

}  // namespace sample_logs
