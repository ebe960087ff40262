#include "report/stats_json.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/carried_failure.h"
#include "base/json_text.h"
#include "base/number_text.h"
#include "base/version.h"
#include "stats/counters.h"

namespace fragbok {
namespace {

// Entries one worker makes at a time: enough to outweigh the handing over.
constexpr size_t kEntriesPerStretch = 1024;
// About the bytes of one entry with a short name.
constexpr size_t kEntrySize = 200;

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

// The texts between an entry's numbers, each counter's field after the name.
struct EntryPieces {
  EntryPieces() {
    for (size_t c = 0; c < kCounterCount; ++c) {
      counter[c] = ", \"" + std::string(kCounters[c].json_name) + "\": ";
    }
  }
  std::string counter[kCounterCount];
};

// The numbers of an entry, written where `at` points; returns their end.
// Room for every piece and number is made before.
char* PutText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}
char* PutNumber(char* at, int64_t value) { return std::to_chars(at, at + 24, value).ptr; }

// One row of the page as an entry: most of the report's stats.json, so its
// pieces are put in place rather than appended one by one.
void AppendPlayerEntry(std::string& out, const PlayerTable& players, int32_t slot, int32_t place,
                       const EntryPieces& pieces) {
  auto at = static_cast<size_t>(slot);
  out += "    {\"rank\": ";
  AppendNumber(out, place);
  out += ", \"name\": ";
  AppendJsonString(out, players.PlayerName[at]);
  size_t start = out.size();
  size_t room = 16 + 24;
  for (const std::string& piece : pieces.counter) room += piece.size() + 24;
  out.resize(start + room);
  char* end = out.data() + start;
  for (size_t c = 0; c < kCounterCount; ++c) {
    end = PutText(end, pieces.counter[c]);
    end = PutNumber(end, (players.*kCounters[c].column)[at]);
  }
  end = PutText(end, ", \"skill\": ");
  end = PutNumber(end, players.Skill[at]);
  end = PutText(end, "}");
  out.resize(static_cast<size_t>(end - out.data()));
}

// The award's title as the page shows it, without the " : " before the name.
std::string_view AwardTitle(const CounterAward& award) {
  std::string_view title = award.title;
  return title.substr(0, title.find(" : "));
}

// An array of the entries in `pieces`, a line each, written without a copy.
void WriteArray(OutputFile& file, const std::vector<std::string>& pieces) {
  if (pieces.empty() || pieces.front().empty()) {
    file.Write("[]");
    return;
  }
  file.Write("[\n");
  for (const std::string& piece : pieces) file.Write(piece);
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
  size_t stretches = (rows.size() + kEntriesPerStretch - 1) / kEntriesPerStretch;
  body.players.resize(stretches);
  std::vector<CarriedFailure> failures(stretches);
  const EntryPieces pieces;
  // Every entry but the first follows a comma and a line end.
  ShareOut(workers, rows.size(), kEntriesPerStretch, [&](size_t begin, size_t end) {
    size_t stretch = begin / kEntriesPerStretch;
    failures[stretch].Catch([&] {
      std::string& text = body.players[stretch];
      text.reserve((end - begin) * kEntrySize);
      for (size_t i = begin; i < end; ++i) {
        if (i > 0) text += ",\n";
        AppendPlayerEntry(text, players, rows[i], static_cast<int32_t>(i + 1), pieces);
      }
    });
  });
  for (const CarriedFailure& failure : failures) failure.Rethrow();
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
  WriteArray(file, {body.awards});
  file.Write("\n}\n");
}

}  // namespace fragbok
