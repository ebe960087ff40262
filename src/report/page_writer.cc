#include "report/page_writer.h"

#include "run/number_text.h"

namespace fragbok {
namespace {

constexpr std::string_view kRowOpening = "<tr align=\"center\">";

struct Column {
  std::string_view width;
  std::string_view label;
};
// The widths add up to 108 percent; browsers cope.
constexpr Column kColumns[] = {
    {"7%", ">Rank</td>"},         {"41%", ">Name</td>"},
    {"7%", ">Kills</td>"},        {"7%", ">Deaths</td>"},
    {"7%", ">TKs</td>"},          {"8%", ">Suicides</td>"},
    {"8%", ">Bomb Plants</td>"},  {"8%", ">Bomb Defusals</td>"},
    {"8%", ">Hostage Rescues</td>"}, {"7%", ">SKILL</td>"},
};

}  // namespace

void Page::NumberCell(int64_t value) {
  line_ += "<td>";
  AppendNumberText(line_, value);
  line_ += "</td>\r\n";
  if (line_.size() >= kFlushSize) Flush();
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

void EscapePlayerNames(PlayerTable& players) {
  // Player-made markup never reaches the page.
  for (int32_t i = 1; i <= players.PlayerCount(); ++i) {
    for (char& c : players.PlayerName[static_cast<size_t>(i)]) {
      if (c == '<') c = '{';
      if (c == '>') c = '}';
    }
  }
}

void WriteTableHead(Page& page, const Settings& s) {
  page.Line("<table width=\"100%\" bgcolor=\"", s.CCTB, "\" border=\"1\">");
  page.Line(kRowOpening);
  for (const Column& column : kColumns) page.Line("<td width=\"", column.width, "\"", column.label);
  page.Line("</tr>");
}

void WriteRankRow(Page& page, const PlayerTable& players, int32_t slot, int32_t place) {
  auto i = static_cast<size_t>(slot);
  page.Line(kRowOpening);
  page.NumberCell(place);
  page.Line("<td>", players.PlayerName[i], "</td>");
  for (const auto* column : {&players.Kills, &players.Deaths, &players.TeamKills, &players.Suicides,
                             &players.BombPlants, &players.BombDefusals, &players.HostageRescues,
                             &players.Skill}) {
    page.NumberCell((*column)[i]);
  }
  page.Line("</tr>");
}

void WriteTableEnd(Page& page) { page.Line("</table>"); }

}  // namespace fragbok
