#include "report/page_writer.h"

#include "base/number_text.h"

namespace fragbok {
namespace {

constexpr std::string_view kRowOpening = "<tr align=\"center\">";

struct Column {
  std::string_view width;
  std::string_view label;
};
// The widths add up to 108 percent; browsers cope.
constexpr Column kColumns[] = {
    {"7%", ">Rank</td>"},        {"41%", ">Name</td>"},         {"7%", ">Kills</td>"},
    {"7%", ">Deaths</td>"},      {"7%", ">TKs</td>"},           {"8%", ">Suicides</td>"},
    {"8%", ">Bomb Plants</td>"}, {"8%", ">Bomb Defusals</td>"}, {"8%", ">Hostage Rescues</td>"},
    {"7%", ">SKILL</td>"},
};

void AppendNumberCell(std::string& text, int64_t value) {
  text += "<td>";
  AppendNumberText(text, value);
  text += "</td>\r\n";
}

// Names one worker escapes at a time.
constexpr size_t kNamesPerStretch = 16384;
// Rows made on one worker at a time: enough to outweigh the handing over.
constexpr size_t kRowsPerStretch = 1024;

}  // namespace

void Page::NumberCell(int64_t value) {
  AppendNumberCell(line_, value);
  if (line_.size() >= kFlushSize) Flush();
}

void Page::Text(std::string_view text) {
  Flush();
  file_.Write(text);
}

void Page::Flush() {
  file_.Write(line_);
  line_.clear();
}

void WritePageHead(Page& page, const Settings& s) {
  page.Line("<HTML>");
  page.Line("<HEAD>");
  page.Line("<TITLE>", s.CTITLE, "</TITLE>");
  page.Line("<BODY BGCOLOR=\"", s.CCBG, "\" text=\"", s.CCTX, "\">");
  if (s.CHOME != "NONE") page.Line("<a href =\"", s.CHOME, "\">Return to Home Page</a>");
  page.Line("<CENTER><H1>", s.CHEAD, "</H1></CENTER>");
}

void EscapePlayerNames(PlayerTable& players, WorkerPool* workers) {
  // Player-made markup never reaches the page.
  auto escape = [&](size_t begin, size_t end) {
    for (size_t slot = begin; slot < end; ++slot) {
      for (char& c : players.PlayerName[slot]) {
        if (c == '<') c = '{';
        if (c == '>') c = '}';
      }
    }
  };
  auto count = static_cast<size_t>(players.PlayerCount());
  ShareOut(workers, count, kNamesPerStretch,
           [&](size_t begin, size_t end) { escape(begin + 1, end + 1); });
}

void WriteTableHead(Page& page, const Settings& s) {
  page.Line("<table width=\"100%\" bgcolor=\"", s.CCTB, "\" border=\"1\">");
  page.Line(kRowOpening);
  for (const Column& column : kColumns) page.Line("<td width=\"", column.width, "\"", column.label);
  page.Line("</tr>");
}

void AppendRankRow(std::string& text, const PlayerTable& players, int32_t slot, int32_t place) {
  auto i = static_cast<size_t>(slot);
  text += kRowOpening;
  text += "\r\n";
  AppendNumberCell(text, place);
  text += "<td>";
  text += players.PlayerName[i];
  text += "</td>\r\n";
  for (const auto* column :
       {&players.Kills, &players.Deaths, &players.TeamKills, &players.Suicides, &players.BombPlants,
        &players.BombDefusals, &players.HostageRescues, &players.Skill}) {
    AppendNumberCell(text, (*column)[i]);
  }
  text += "</tr>\r\n";
}

void WriteRankRow(Page& page, const PlayerTable& players, int32_t slot, int32_t place) {
  page.Lines([&](std::string& text) { AppendRankRow(text, players, slot, place); });
}

void WriteRankRows(Page& page, const PlayerTable& players, const std::vector<int32_t>& ranked,
                   WorkerPool* workers) {
  unsigned helpers = workers != nullptr ? workers->threads() : 0;
  if (helpers == 0 || ranked.size() <= kRowsPerStretch) {
    for (size_t i = 0; i < ranked.size(); ++i) {
      WriteRankRow(page, players, ranked[i], static_cast<int32_t>(i + 1));
    }
    return;
  }
  // The rows are made on the workers, a stretch each, while this thread
  // writes the stretches before them.
  OrderedStretches(
      workers, ranked.size(), kRowsPerStretch,
      [&](size_t begin, size_t end, std::string& text) {
        for (size_t i = begin; i < end; ++i) {
          AppendRankRow(text, players, ranked[i], static_cast<int32_t>(i + 1));
        }
      },
      [&](std::string_view text) { page.Text(text); });
}

void WriteTableEnd(Page& page) { page.Line("</table>"); }

}  // namespace fragbok
