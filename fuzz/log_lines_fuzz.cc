// Arbitrary bytes as one server log: split into lines by the log reader,
// every line classified and handled against a small player table, then the
// whole report written into memory. Besides "no crash" it checks what the
// operators are promised: every cut name lies inside its line, the table
// never holds more players than its capacity, counters only grow, records
// quote their line byte for byte, the page ends with its closing tags and no
// "<" or ">" that a player typed reaches the page.
//
// The first byte chooses the capacity (1..16), BotBlock and DisplayTop; the
// rest is the log.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/quoting_rule.h"
#include "base/config.h"
#include "base/failure.h"
#include "base/line_ends.h"
#include "logs/classifier.h"
#include "logs/line_reader.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "report/report.h"
#include "run/error_log.h"
#include "run/report_progress.h"
#include "run/screen_model.h"
#include "stats/counters.h"
#include "stats/line_rules.h"
#include "stats/player_table.h"
#include "table_checks.h"

namespace fragbok {
namespace {

// A file that lives only in memory, reachable by a path the platform code opens.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("fragbok-fuzz", 0)) {
    if (fd_ < 0) Broken("memfd_create works");
  }
  ~MemoryFile() { ::close(fd_); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  void Fill(const uint8_t* data, size_t size) {
    if (size > 0 && ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) {
      Broken("the log can be put in memory");
    }
  }
  /// The bytes from offset `from` to the end.
  std::string Bytes(size_t from = 0) const {
    size_t size = Size();
    std::string bytes(size > from ? size - from : 0, '\0');
    if (!bytes.empty() && ::pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(from)) < 0) {
      Broken("pread works");
    }
    return bytes;
  }
  size_t Size() const {
    struct stat info;
    ::fstat(fd_, &info);
    return static_cast<size_t>(info.st_size);
  }

 private:
  int fd_;
};

class FixedClock : public Clock {
 public:
  LocalTime Now() override { return {2004, 5, 23, 9, 7, 3}; }
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// New error-log bytes after one line: nothing, or one record that quotes
// the line byte for byte.
void CheckRecord(std::string_view added, std::string_view line, std::string_view log_name,
                 int64_t line_number) {
  if (added.empty()) return;
  std::string name(log_name);
  std::string quoted = testing::QuotedByteByByte(line);
  std::string corrupted = name + "   corrupted log entry (" + quoted + ") ignored\r\n";
  std::string unknown = name + " - Unknown Entry At Line  " + std::to_string(line_number) +
                        "\r\n***" + quoted + "***\r\n";
  PROMISE(added == corrupted || added == unknown, line);
}

// The tags the page itself writes with the default colours and no home link.
bool IsPageTag(std::string_view tag) {
  static constexpr std::string_view kTags[] = {
      "HTML",
      "HEAD",
      "TITLE",
      "/TITLE",
      "BODY BGCOLOR=\"#000000\" text=\"#ffffff\"",
      "CENTER",
      "H1",
      "/H1",
      "/CENTER",
      "table width=\"100%\" bgcolor=\"#a00000\" border=\"1\"",
      "tr align=\"center\"",
      "td width=\"7%\"",
      "td width=\"41%\"",
      "td width=\"8%\"",
      "/td",
      "/tr",
      "td",
      "/table",
      "br",
      "center",
      "A HREF =\"https://fragbok.example.org/\"",
      "/A",
      "/center",
      "/BODY",
      "/HTML"};
  for (std::string_view known : kTags) {
    if (tag == known) return true;
  }
  return false;
}

// Counts the page's tags; every one must be the page's own, and no ">" may
// stand outside a tag.
size_t CountTags(std::string_view page) {
  size_t tags = 0;
  size_t at = 0;
  while (at < page.size()) {
    size_t open = page.find('<', at);
    std::string_view text = page.substr(at, open == std::string_view::npos ? page.npos : open - at);
    PROMISE(text.find('>') == std::string_view::npos, text);
    if (open == std::string_view::npos) break;
    size_t close = page.find('>', open);
    PROMISE(close != std::string_view::npos, page.substr(open));
    std::string_view tag = page.substr(open + 1, close - open - 1);
    PROMISE(tag.find('<') == std::string_view::npos, tag);
    PROMISE(IsPageTag(tag), tag);
    ++tags;
    at = close + 1;
  }
  return tags;
}

void CheckPage(std::string_view page, PlayerTable& players, const Settings& settings,
               std::string_view errors) {
  PROMISE(errors.starts_with("Output Log Started!\r\n"));
  PROMISE(EndsWith(errors, "\r\n"));
  if (players.PlayerCount() == 0) {
    PROMISE(page.empty());
    PROMISE(EndsWith(errors, "Fragbok found no stats to process\r\n"));
    return;
  }
  PROMISE(page.starts_with("<HTML>\r\n<HEAD>\r\n"));
  PROMISE(EndsWith(page, "</center>\r\n</BODY>\r\n</HTML>\r\n"));
  // What the tags must add up to, worked out from the table alone.
  int32_t ranked = 0;
  bool award[kCounterCount] = {};
  for (int32_t i = 1; i <= players.PlayerCount(); ++i) {
    auto s = static_cast<size_t>(i);
    const std::string& name = players.PlayerName[s];
    PROMISE(name.find_first_of("<>") == std::string::npos, name);
    if (players.BotFlag[s] != 0) continue;
    ++ranked;
    for (size_t c = 0; c < kCounterCount; ++c) award[c] |= (players.*kCounters[c].column)[s] >= 1;
  }
  int32_t rows = ranked;
  if (static_cast<double>(settings.DisplayTop) < ranked) {
    rows = static_cast<int32_t>(settings.DisplayTop);
  }
  size_t awards = 0;
  for (bool a : award) awards += a;
  size_t top_line = static_cast<double>(settings.DisplayTop) < ranked ? 1 : 0;
  // Head 9; the table's tag, then its head row and each player's row, each
  // a row's two tags and two for every column (rank, name, the counters,
  // skill); table end 1; then the awards section and the footer: 10, one
  // more per award line and for the Top line.
  constexpr size_t kRowTags = 2 + 2 * (kCounterCount + 3);
  size_t expected = 9 + 1 + kRowTags * (1 + static_cast<size_t>(rows)) + 1 + 10 + awards + top_line;
  PROMISE(CountTags(page) == expected);
}

// A screen row: 80 cells of printable ASCII or the frame's glyphs in UTF-8.
void CheckScreenRow(std::string_view row) {
  static constexpr std::string_view kGlyphs[] = {"─", "│", "┌", "┬", "┐", "├",
                                                 "┼", "┤", "└", "┴", "┘"};
  size_t cells = 0;
  for (size_t at = 0; at < row.size(); ++cells) {
    auto byte = static_cast<unsigned char>(row[at]);
    if (byte >= 32 && byte < 127) {
      ++at;
      continue;
    }
    bool glyph = false;
    for (std::string_view known : kGlyphs) {
      if (row.substr(at, known.size()) == known) {
        at += known.size();
        glyph = true;
        break;
      }
    }
    PROMISE(glyph, row);
  }
  PROMISE(cells == static_cast<size_t>(ScreenModel::kColumns), row);
}

}  // namespace
}  // namespace fragbok

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fragbok;
  if (size == 0) return 0;
  const uint8_t options = data[0];
  const int64_t capacity = (options >> 4) + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  Settings settings;
  SetDefaults(settings);
  settings.BotBlock = options & 1;
  settings.DisplayTop = static_cast<float>((options >> 1) & 7);
  ApplyLimits(settings);

  MemoryFile log, error_file, page_file;
  log.Fill(data + 1, size - 1);
  const std::string log_name = "l0523000.log";

  PlayerTable players(capacity);
  ErrorLog errors;
  errors.Open(error_file.path());
  errors.StartRecord();
  errors.Flush();
  ObjectiveState objectives;
  LineContext context{players, errors, objectives, log_name, 0};

  InputFile file;
  PROMISE(file.Open(log.path(), kAtLogOpen));
  LogLineReader reader(file);
  LineSplitter same_lines(bytes);  // the configuration's splitter cuts the same lines
  std::string_view line;
  bool table_full = false;
  bool closed = false;
  std::vector<SlotState> before;  // the table before each line
  while (reader.ReadLine(line)) {
    std::string_view expected;
    PROMISE(same_lines.Next(expected) && expected == line, line);
    PROMISE(line.find_first_of("\r\n") == std::string_view::npos, line);
    // An exactly sized copy, so a read past the line's end is a heap overflow.
    std::unique_ptr<char[]> own(new char[line.size() ? line.size() : 1]);
    std::memcpy(own.get(), line.data(), line.size());
    std::string_view owned(own.get(), line.size());
    ++context.line_number;

    size_t errors_before = error_file.Size();
    LineFacts facts;
    ReadLineFacts(owned, facts);
    bool go_on = CarryOutChecked(owned, facts, context, capacity, before, table_full);
    if (!table_full) {
      errors.Flush();
      CheckRecord(error_file.Bytes(errors_before), owned, log_name, context.line_number);
    }
    if (table_full) break;
    if (!go_on) {
      PROMISE(owned.size() >= 40 && owned.substr(25, 15) == "Log file closed", owned);
      closed = true;
      break;
    }
  }
  std::string_view unused;
  if (!closed && !table_full) PROMISE(!same_lines.Next(unused));
  file.Close();

  OutputFile page;
  page.Create(page_file.path(), kAtReport);
  ScreenModel screen;
  screen.DrawStatusScreen();
  FixedClock clock;
  ReportProgressShown progress(screen);
  ReportContext report{players, settings, progress, page, errors, clock, {2004, 5, 23}};
  WriteReport(report);
  CheckPage(page_file.Bytes(), players, settings, error_file.Bytes());

  // The crash line quotes a log line on the screen: whatever the line holds,
  // the rows carry only printable text and the frame.
  screen.ShowCrashLine(line, kPathFileAccessError, kAtLineRead);
  for (int row = 1; row <= ScreenModel::kRows; ++row) CheckScreenRow(screen.Row(row));
  return 0;
}
