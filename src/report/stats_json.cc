#include "report/stats_json.h"

#include <charconv>
#include <cstdio>

#include "base/json_text.h"
#include "base/number_text.h"
#include "stats/counters.h"

namespace fragbok {
namespace {

constexpr std::string_view kProgramName = "FragBok";
constexpr std::string_view kProgramVersion = "0.4";

// Entries one worker makes at a time: enough to outweigh the handing over.
constexpr size_t kEntriesPerStretch = 1024;

void AppendNumber(std::string& out, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

void AppendField(std::string& out, std::string_view name, int64_t value) {
  out += ", \"";
  out += name;
  out += "\": ";
  AppendNumber(out, value);
}

void AppendPlayerEntry(std::string& out, const PlayerTable& players, int32_t slot, int32_t place) {
  auto at = static_cast<size_t>(slot);
  out += "    {\"rank\": ";
  AppendNumber(out, place);
  out += ", \"name\": ";
  AppendJsonString(out, players.PlayerName[at]);
  for (const Counter& counter : kCounters) {
    AppendField(out, counter.json_name, (players.*counter.column)[at]);
  }
  AppendField(out, "skill", players.Skill[at]);
  out += "}";
}

// The award's title as the page shows it, without the " : " before the name.
std::string_view AwardTitle(const CounterAward& award) {
  std::string_view title = award.title;
  return title.substr(0, title.find(" : "));
}

// An array of `entries`, a line each, written without a copy of them.
void WriteArray(OutputFile& file, std::string_view entries) {
  if (entries.empty()) {
    file.Write("[]");
    return;
  }
  file.Write("[\n");
  file.Write(entries);
  file.Write("\n  ]");
}

}  // namespace

std::string DateText(const Date& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100,
                date.day % 100);
  return text;
}

StatsJsonBody MakeStatsJsonBody(const PlayerTable& players, const std::vector<int32_t>& rows,
                                const AwardHolders& holders, int32_t ranked_count,
                                WorkerPool* workers) {
  StatsJsonBody body;
  // Every entry but the first follows a comma and a line end.
  OrderedStretches(
      workers, rows.size(), kEntriesPerStretch,
      [&](size_t begin, size_t end, std::string& text) {
        for (size_t i = begin; i < end; ++i) {
          if (i > 0) text += ",\n";
          AppendPlayerEntry(text, players, rows[i], static_cast<int32_t>(i + 1));
        }
      },
      [&](std::string_view text) { body.players += text; });
  for (size_t award = 0; award < kCounterCount; ++award) {
    if (holders[award] == 0) continue;
    const Counter& counter = kCounters[award];
    auto at = static_cast<size_t>(holders[award]);
    std::string& out = body.awards;
    if (!out.empty()) out += ",\n";
    out += "    {\"title\": ";
    AppendJsonString(out, AwardTitle(counter.award));
    out += ", \"counter\": \"";
    out += counter.json_name;
    out += "\", \"player\": ";
    AppendJsonString(out, players.PlayerName[at]);
    AppendField(out, "value", (players.*counter.column)[at]);
    AppendField(out, "place", players.RankPlace[at]);
    AppendField(out, "out_of", ranked_count);
    out += "}";
  }
  return body;
}

void WriteStatsJson(OutputFile& file, const StatsJsonBody& body, const Settings& settings,
                    const RunFigures& figures, const LocalTime& now, int32_t ranked_count) {
  std::string head = "{\n  \"format\": \"";
  head += kStatsJsonFormat;
  head += "\",\n  \"version\": ";
  AppendNumber(head, kStatsJsonVersion);
  head += ",\n  \"program\": {\"name\": \"";
  head += kProgramName;
  head += "\", \"version\": \"";
  head += kProgramVersion;
  head += "\"},\n  \"generated\": \"";
  head += now.IsoText();
  head += "\",\n  \"days\": {\"first\": \"";
  head += DateText(figures.first_day);
  head += "\", \"last\": \"";
  head += DateText(figures.last_day);
  head += "\", \"days_to_log\": ";
  head += PlainNumber(settings.DaysToLog);
  head += "},\n  \"run\": {\"logs\": ";
  AppendNumber(head, figures.logs);
  AppendField(head, "lines", figures.lines);
  AppendField(head, "error_log_records", figures.error_log_records);
  head += "},\n  \"ranked_players\": ";
  AppendNumber(head, ranked_count);
  head += ",\n  \"players\": ";
  file.Write(head);
  WriteArray(file, body.players);
  file.Write(",\n  \"awards\": ");
  WriteArray(file, body.awards);
  file.Write("\n}\n");
}

}  // namespace fragbok
