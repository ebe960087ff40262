/*
 * Builds the page as CR LF lines from its head to the end of the ranking table. Short parts gather
 * in the buffer of `Page`, while a long table's rows are made as separate strings and written
 * straight to the file. The table must be ranked and its names escaped before any row is made,
 * since rows copy names as they stand.
 */
#include "report/page_writer.h"

#include "base/number_text.h"
#include "stats/counters.h"

namespace fragbok {
namespace {

constexpr std::string_view kRowOpening = "<tr align=\"center\">";

// The columns before and after the counters' own. With the counters' the
// widths add up to 108 percent; browsers cope.
struct Column {
  std::string_view width;
  std::string_view label;
};
constexpr Column kRankColumn = {"7%", "Rank"};
constexpr Column kNameColumn = {"41%", "Name"};
constexpr Column kSkillColumn = {"7%", "SKILL"};

void WriteHeadCell(Page& page, std::string_view width, std::string_view label) {
  page.Line("<td width=\"", width, "\">", label, "</td>");
}

// Ends its line itself, because the text may reach the file without passing through `Page::Line`.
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

// The buffered lines go out first; otherwise this text would land in the file ahead of lines
// appended earlier.
void Page::Text(std::string_view text) {
  Flush();
  file_.Write(text);
}

// The destructor does not call this, so the last lines reach the file only if the caller flushes.
void Page::Flush() {
  file_.Write(line_);
  line_.clear();
}

void WritePageHead(Page& page, const Settings& settings) {
  page.Line("<HTML>");
  page.Line("<HEAD>");
  page.Line("<TITLE>", settings.CTITLE, "</TITLE>");
  page.Line("<BODY BGCOLOR=\"", settings.CCBG, "\" text=\"", settings.CCTX, "\">");
  if (settings.CHOME != "NONE") {
    page.Line("<a href =\"", settings.CHOME, "\">Return to Home Page</a>");
  }
  page.Line("<CENTER><H1>", settings.CHEAD, "</H1></CENTER>");
}

// Changes the names in the table itself, so whatever needs the original markup must read them
// before this call.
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
  // Shares are counted from 0 but players from slot 1, hence the shift: with 3 players the range 0
  // to 3 becomes slots 1, 2 and 3.
  auto count = static_cast<size_t>(players.PlayerCount());
  ShareOut(workers, count, kNamesPerStretch,
           [&](size_t begin, size_t end) { escape(begin + 1, end + 1); });
}

void WriteTableHead(Page& page, const Settings& settings) {
  page.Line("<table width=\"100%\" bgcolor=\"", settings.CCTB, "\" border=\"1\">");
  page.Line(kRowOpening);
  for (const Column& column : {kRankColumn, kNameColumn}) {
    WriteHeadCell(page, column.width, column.label);
  }
  // `AppendRankRow` walks the same array in the same order, which keeps each number under its
  // label.
  for (const Counter& counter : kCounters) {
    WriteHeadCell(page, counter.page_width, counter.page_label);
  }
  WriteHeadCell(page, kSkillColumn.width, kSkillColumn.label);
  page.Line("</tr>");
}

// Only reads the table and appends to the caller's string, so several workers can run it at once,
// each with its own `text`.
void AppendRankRow(std::string& text, const PlayerTable& players, int32_t slot, int32_t place) {
  auto at = static_cast<size_t>(slot);
  text += kRowOpening;
  text += "\r\n";
  AppendNumberCell(text, place);
  text += "<td>";
  text += players.PlayerName[at];
  text += "</td>\r\n";
  for (const Counter& counter : kCounters) AppendNumberCell(text, (players.*counter.column)[at]);
  AppendNumberCell(text, players.Skill[at]);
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
        // The place comes from the index, not from a running count, so stretches need nothing from
        // each other: the second starts at index 1024, place 1025.
        for (size_t i = begin; i < end; ++i) {
          AppendRankRow(text, players, ranked[i], static_cast<int32_t>(i + 1));
        }
      },
      [&](std::string_view text) { page.Text(text); });
}

void WriteTableEnd(Page& page) { page.Line("</table>"); }

}  // namespace fragbok
