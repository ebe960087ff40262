/*
 * Builds the whole settings text in memory, then writes it in one go. Each row of the settings
 * table becomes one line: ValueText chooses the value, NumberText shortens numbers to the
 * setting's width, and ConfigLine pads the key so the value starts at its column. The end key
 * closes the text.
 */
#include "config_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/config.h"

namespace sample_logs {
namespace {

// The shortest plain text of the value that fits in the reader's value width.
std::string NumberText(double value, std::size_t width) {
  char text[64];
  if (value == std::floor(value) && std::fabs(value) < 1e9) {
    std::snprintf(text, sizeof text, "%.0f", value);
    if (std::strlen(text) <= width) return text;
  }
  // Drops significant digits until the text fits: 0.123456789 in width 5 ends as "0.123", at
  // precision 3.
  for (int precision = 9; precision >= 1; --precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strlen(text) <= width) return text;
  }
  return text;
}

void ConfigLine(std::string& cfg, std::string_view key, std::size_t column,
                std::string_view value) {
  cfg.append(key);
  // Columns count from 1, so a 10-letter key with column 12 gets one space. The key must be
  // shorter than the column, or the unsigned subtraction wraps.
  cfg.append(column - 1 - key.size(), ' ');
  cfg.append(value);
  cfg.append("\r\n");
}

// Room for every name the logs hold: players, bots and their renames.
long long MaxPlayers(const Options& options) {
  long long needed = static_cast<long long>(options.players) + options.bots +
                     static_cast<long long>(options.renames_per_day) * options.days;
  // Above 1000 a tenth and ten more are added: 2000 gives 2210.
  return needed <= 1000 ? 1000 : needed + needed / 10 + 10;
}

// The value written for a setting: what the logs need, else its default.
std::string ValueText(const fragbok::Setting& setting, const Options& options) {
  using fragbok::Settings;
  if (setting.kind != fragbok::SettingKind::kNumber) return std::string(setting.default_text);
  // A spread of zero or less counts as 1, leaving the defaults unscaled.
  const double spread = options.weight_spread > 0 ? options.weight_spread : 1.0;
  if (setting.number == &Settings::MaxPlayers) return std::to_string(MaxPlayers(options));
  if (setting.number == &Settings::DaysToLog) return std::to_string(options.days);
  if (setting.number == &Settings::SAkill || setting.number == &Settings::SAdeath) {
    return NumberText(static_cast<double>(setting.default_number) * spread, setting.width);
  }
  return NumberText(static_cast<double>(setting.default_number), setting.width);
}

std::string ConfigText(const Options& options) {
  std::string cfg;
  for (const fragbok::Setting& setting : fragbok::kSettings) {
    ConfigLine(cfg, setting.key, setting.column(), ValueText(setting, options));
  }
  cfg.append(fragbok::kEndKey);
  cfg.append("\r\n");
  return cfg;
}

}  // namespace

bool WriteConfig(const Options& options) {
  const std::string cfg = ConfigText(options);
  std::filesystem::path path = std::filesystem::path(options.dir) / "fragbok.cfg";
  // Binary mode keeps "\r\n" from becoming "\r\r\n" on Windows.
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(cfg.data(), 1, cfg.size(), file) == cfg.size();
  // Closing flushes buffered bytes, so its failure counts too; fclose stands first so it runs even
  // after a short write.
  if (file != nullptr) ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "sample_logs: cannot write %s\n", path.string().c_str());
  return ok;
}

}  // namespace sample_logs
