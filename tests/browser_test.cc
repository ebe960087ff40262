// The page as a real browser reads it: headless Chromium loads a stats.htm
// written from a small server folder and dumps the document it built. The
// table, the awards and the footer must come out as the page means them, and
// player names full of markup must not turn into elements.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report/awards.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::Lines;
using testing::LogLine;
using testing::RunIn;
using testing::RunResult;
using testing::TempFolder;

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// A small reader for the document Chromium dumps: its serializer writes
// lower-case tags, double-quoted attributes and escapes only &, <, > and
// non-breaking spaces in text, so a tokenizer is enough.

struct Element {
  // Lower-case as the serializer writes it; ParseDom compares it with end tags exactly.
  std::string name;
  // Values have their entities decoded; an attribute written without a value maps to an empty
  // string.
  std::map<std::string, std::string> attributes;
  // An index into the vector ParseDom returns, -1 when no element was open. Links are indices
  // rather than pointers because the vector moves its elements as it grows.
  int parent = -1;
  std::vector<int> children;
  std::string text;  // all text inside, entities decoded
};

// Decodes in a single pass, so text that was escaped twice loses one level only: "&amp;lt;"
// becomes "&lt;", not "<". An ampersand with no semicolon after it, or with an unknown name before
// the semicolon, stays as it is and the scan goes on at the next character.
std::string DecodeEntities(const std::string& text) {
  static const std::map<std::string, std::string> kEntities = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"nbsp", "\xC2\xA0"}, {"#39", "'"}};
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string::npos;
    if (semicolon != std::string::npos) {
      auto entity = kEntities.find(text.substr(i + 1, semicolon - i - 1));
      if (entity != kEntities.end()) {
        plain += entity->second;
        i = semicolon;
        continue;
      }
    }
    plain += text[i];
  }
  return plain;
}

// These elements have no end tag. ParseDom must not leave them open, or whatever follows a <br>
// would become its child and add its text to it.
bool IsVoid(const std::string& name) {
  static const char* const kVoid[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                      "input", "link", "meta", "source", "track", "wbr"};
  for (const char* v : kVoid)
    if (name == v) return true;
  return false;
}

/// The elements of a dumped document in document order; element 0 is <html>.
std::vector<Element> ParseDom(const std::string& dom) {
  std::vector<Element> elements;
  // Indices of the elements whose end tag has not come yet, outermost first; the last one is the
  // parent of the next element.
  std::vector<int> open;
  size_t i = 0;
  // Text goes to every open element, not just the innermost, so an element's text holds that of
  // its descendants in document order. For "<p>a<i>b</i></p>", i gets "b" and p gets "ab". Text
  // outside the root, such as the dump's last line feed, finds nothing open and is dropped.
  auto add_text = [&](const std::string& raw) {
    std::string text = DecodeEntities(raw);
    for (int e : open) elements[static_cast<size_t>(e)].text += text;
  };
  while (i < dom.size()) {
    if (dom[i] != '<') {
      size_t next = dom.find('<', i);
      if (next == std::string::npos) next = dom.size();
      add_text(dom.substr(i, next - i));
      i = next;
      continue;
    }
    // Tested before ordinary tags because a comment may hold a '>' of its own: "<!-- <q> -->" read
    // as a tag would end after the q and leave " -->" as text. A comment without an end takes the
    // rest of the dump.
    if (dom.compare(i, 4, "<!--") == 0) {
      size_t end = dom.find("-->", i);
      i = end == std::string::npos ? dom.size() : end + 3;
      continue;
    }
    size_t end = dom.find('>', i);
    if (end == std::string::npos) break;
    std::string tag = dom.substr(i + 1, end - i - 1);
    i = end + 1;
    // Skips the doctype, which is no element and would otherwise become element 0.
    if (tag.empty() || tag[0] == '!') continue;
    if (tag[0] == '/') {
      std::string name = tag.substr(1);
      // Closes everything inside the named element along with it: with html, body, p and i open,
      // "</p>" pops i and then p. An end tag that matches nothing empties the whole stack.
      while (!open.empty()) {
        bool match = elements[static_cast<size_t>(open.back())].name == name;
        open.pop_back();
        if (match) break;
      }
      continue;
    }
    Element element;
    // Without attributes this is npos: the name is then the whole tag and the loop below does not
    // run.
    size_t name_end = tag.find_first_of(" /");
    element.name = tag.substr(0, name_end);
    // Attributes: name="value", values without raw double quotes.
    size_t pos = name_end;
    while (pos != std::string::npos && pos < tag.size()) {
      size_t name_start = tag.find_first_not_of(" /", pos);
      if (name_start == std::string::npos) break;
      size_t equals = tag.find('=', name_start);
      size_t blank = tag.find(' ', name_start);
      // No '=' before the next blank means an attribute without a value. In "input disabled
      // type=..." the '=' found belongs to type, so "disabled" is stored empty and the scan goes
      // on from the blank. With no blank left, pos becomes npos and ends the loop.
      if (equals == std::string::npos || (blank != std::string::npos && blank < equals)) {
        element.attributes[tag.substr(name_start, blank - name_start)] = "";
        pos = blank;
        continue;
      }
      // The value starts two past the '=', after the opening quote. Looking for the closing quote
      // rather than a blank keeps values with blanks whole, and an empty value ends where it
      // starts.
      size_t value_end = tag.find('"', equals + 2);
      if (value_end == std::string::npos) break;
      element.attributes[tag.substr(name_start, equals - name_start)] =
          DecodeEntities(tag.substr(equals + 2, value_end - equals - 2));
      pos = value_end + 1;
    }
    element.parent = open.empty() ? -1 : open.back();
    int index = static_cast<int>(elements.size());
    if (element.parent >= 0)
      elements[static_cast<size_t>(element.parent)].children.push_back(index);
    elements.push_back(element);
    if (!IsVoid(elements.back().name)) open.push_back(index);
  }
  return elements;
}

// Looks at direct children only and keeps document order; AllNamed searches at every depth.
// `parent` must be a valid index.
std::vector<int> ChildrenNamed(const std::vector<Element>& dom, int parent,
                               const std::string& name) {
  std::vector<int> found;
  for (int child : dom[static_cast<size_t>(parent)].children)
    if (dom[static_cast<size_t>(child)].name == name) found.push_back(child);
  return found;
}

std::vector<int> AllNamed(const std::vector<Element>& dom, const std::string& name) {
  std::vector<int> found;
  for (size_t e = 0; e < dom.size(); ++e)
    if (dom[e].name == name) found.push_back(static_cast<int>(e));
  return found;
}

// Checks the reader by itself, with no browser, since the tests below trust what it says. The tree
// is html 0, head 1, title 2, body 3, br 4, p 5, i 6: p being a child of body shows that br was
// not left open, and the q in the comment makes no element.
TEST(DomReader, BuildsTheTreeTheSerializerDescribes) {
  std::vector<Element> dom = ParseDom(
      "<html><head><title>T &amp; U</title></head><body a=\"1 &quot;2&quot;\">x<br>"
      "<p>&lt;b&gt;<i>y</i></p><!-- <q> --></body></html>\n");
  std::vector<std::string> names;
  for (const Element& e : dom) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"html", "head", "title", "body", "br", "p", "i"}));
  EXPECT_EQ(dom[2].text, "T & U");
  EXPECT_EQ(dom[3].attributes.at("a"), "1 \"2\"");
  EXPECT_EQ(dom[3].children, (std::vector<int>{4, 5}));
  EXPECT_EQ(dom[5].text, "<b>y");
  EXPECT_EQ(dom[5].parent, 3);
}

// ---------------------------------------------------------------------------
// Running the browser.

/// The first of Debian's Chromium names found on PATH, or an empty path.
fs::path FindChromium() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path == nullptr ? "" : path);
  // Both names are tried in one directory before the next, so the order of PATH decides before the
  // order of the names. An empty entry means the current directory; an unset PATH gives no entries
  // and so an empty result.
  for (std::string dir; std::getline(dirs, dir, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return {};
}

// Escapes each byte outside the plain set, so that a '#', '?' or '%' in the path is not read as
// URL syntax: "a b#1" becomes "a%20b%231". The single quote is escaped too, which lets DumpDom put
// the URL between single quotes. The bytes are taken as unsigned because isalnum is undefined for
// negative values and %02X would print a sign-extended one with eight digits.
std::string FileUrl(const fs::path& file) {
  std::string url = "file://";
  for (unsigned char c : fs::absolute(file).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

// For the shell command in DumpDom: single quotes keep blanks and '$' literal. The path itself
// must hold no single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A file that cannot be opened reads as an empty string, so callers check the content.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/// Loads the page in headless Chromium with a fresh profile and returns the
/// document it built; `status` gets the browser's exit status.
std::string DumpDom(const fs::path& chromium, const fs::path& page, const fs::path& work,
                    int& status) {
  fs::path profile = work / "profile";
  fs::create_directories(profile);
  // A browser that hangs is ended after two minutes; timeout then exits with 124, which SetUp
  // reports as a failure instead of waiting for ever.
  std::string command = "timeout 120 " + Quoted(chromium) +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" +
                        Quoted(profile);
  // Chromium refuses its sandbox to root; everyone else keeps it.
  if (::geteuid() == 0) command += " --no-sandbox";
  // Standard error goes to a file of its own, since browser messages mixed into the dump would be
  // parsed as part of the document. SetUp prints that file when the status is not 0.
  command += " --dump-dom '" + FileUrl(page) + "' >" + Quoted(work / "dom.html") + " 2>" +
             Quoted(work / "chromium.err") + " </dev/null";
  int raw = std::system(command.c_str());
  // system() gives a wait status, not an exit code. A shell that could not be started or was ended
  // by a signal becomes -1, which no exit code can equal.
  status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return ReadFile(work / "dom.html");
}

// ---------------------------------------------------------------------------
// The server folder: four players with names an attacker would choose, and a
// bot that BotBlock keeps off the table.

const std::string kScript = "<script>alert(1)</script>";
// A bare ampersand and double quotes must come through unchanged.
const std::string kQuotes = "A&B \"Q\"";
// Already written as entities. The tests expect the browser to decode them once and show the text
// "<b>x</b>", with no b element in the tree.
const std::string kEntities = "&lt;b&gt;x&lt;/b&gt;";
// Read as markup, this would close the player's cell, row and table early. The tests expect its
// angle brackets to be shown as braces.
const std::string kTableEnd = "</td></tr></table>";
const std::string kHomeLink = "https://clan.example.net/";

// The user number also makes the Steam id, so different numbers are different players.
// Identity("Bot Zed", 5, "TERRORIST", true) gives "Bot Zed<5><BOT><TERRORIST>" in double quotes.
std::string Identity(const std::string& name, int user, const std::string& team, bool bot = false) {
  return "\"" + name + "<" + std::to_string(user) + "><" +
         (bot ? std::string("BOT") : "STEAM_0:" + std::to_string(user)) + "><" + team + ">\"";
}

std::string Kill(const std::string& killer, const std::string& victim) {
  return LogLine(killer + " killed " + victim + " with \"ak47\"");
}

// The expected table and awards are counted from these lines, so a change here must be carried
// over there. The bot gets no row, yet its two kills are the first player's two deaths. The team
// kill is a death for its victim but no kill for the killer, and the suicide counts as a death
// too: 2 + 1 makes the fourth player's 3.
std::string ServerFolderLog() {
  const std::string s = Identity(kScript, 1, "CT");
  const std::string a = Identity(kQuotes, 2, "TERRORIST");
  const std::string e = Identity(kEntities, 3, "TERRORIST");
  const std::string t = Identity(kTableEnd, 4, "CT");
  const std::string bot = Identity("Bot Zed", 5, "TERRORIST", true);
  return Lines({
      LogLine("Log file started (file \"logs/l0305000.log\") (game \"cstrike\")"),
      LogLine(Identity(kScript, 1, "") + " joined team \"CT\""),
      LogLine(Identity(kQuotes, 2, "") + " joined team \"TERRORIST\""),
      LogLine(Identity(kEntities, 3, "") + " joined team \"TERRORIST\""),
      LogLine(Identity(kTableEnd, 4, "") + " joined team \"CT\""),
      LogLine(Identity("Bot Zed", 5, "", true) + " joined team \"TERRORIST\""),
      Kill(s, a),
      Kill(s, a),
      Kill(s, a),
      Kill(s, e),  // 4 kills, 3 + 1 deaths
      Kill(a, t),
      Kill(a, t),  // 2 kills, 2 deaths
      Kill(e, a),  // same team: a team kill
      Kill(bot, s),
      Kill(bot, s),  // the bot's 2 kills
      LogLine(t + " committed suicide with \"world\""),
      LogLine(e + " triggered \"Planted_The_Bomb\""),
      LogLine("Team \"TERRORIST\" triggered \"Target_Bombed\" (CT \"0\") (T \"1\")"),
      LogLine(t + " triggered \"Defused_The_Bomb\""),
      LogLine(a + " triggered \"Rescued_A_Hostage\""),
      LogLine(a + " triggered \"Rescued_A_Hostage\""),
      LogLine("Log file closed"),
  });
}

// Each test gets its own folder, run and browser start, because gtest builds a new fixture for
// each one. The tests themselves only read dom_.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = FindChromium();
    // FAIL and GTEST_SKIP both return from SetUp, and gtest then leaves out the test's body, so no
    // test indexes an empty dom_.
    if (chromium_.empty()) {
      // CI installs it; a developer's machine may not have it.
      if (std::getenv("CI") != nullptr) FAIL() << "chromium is not on PATH";
      GTEST_SKIP() << "chromium is not on PATH (scripts/install-deps.sh chromium installs it)";
    }
    folder_.Write("fragbok.cfg", Lines({"CHOME " + kHomeLink, "BotBlock 1", "EOF"}));
    folder_.Write("l0305000.log", ServerFolderLog());
    // The day must match the log's name, month 03 and day 05, and the time is the one the footer
    // is expected to show.
    RunResult run = RunIn(folder_, LocalTime{2002, 3, 5, 9, 7, 3});
    ASSERT_EQ(run.status, 0) << run.messages;
    // Nothing after the opening line means that no log line was recorded as unknown or corrupted,
    // so all of them were understood.
    ASSERT_EQ(folder_.Read("fbkerr.log"), "Output Log Started!\r\n");
    int status = 0;
    std::string dump = DumpDom(chromium_, folder_.path() / "stats.htm", folder_.path(), status);
    ASSERT_EQ(status, 0) << ReadFile(folder_.path() / "chromium.err");
    // An exit status of 0 does not prove that a document was written, and ParseDom would turn an
    // empty dump into an empty vector.
    ASSERT_NE(dump.find("<html"), std::string::npos) << dump;
    dom_ = ParseDom(dump);
  }

  // Takes the int indices that the search functions return. There is no range check, so tests
  // assert the size of a result before they use its elements.
  const Element& At(int index) const { return dom_[static_cast<size_t>(index)]; }

  fs::path chromium_;
  TempFolder folder_;
  std::vector<Element> dom_;
};

// Compares the complete list, so a name that turned into an element shows up as an extra entry,
// and a table closed early as a change of order or number. HTML parsers put a tbody around rows
// written straight into a table, so it is expected whatever the page writes.
TEST_F(BrowserTest, DocumentHasExactlyThePagesElements) {
  std::vector<std::string> expected = {"html",   "head", "title", "body", "a",
                                       "center", "h1",   "table", "tbody"};
  // The header row and four players; a fifth player row would mean the bot was let in.
  for (int row = 0; row < 5; ++row) {
    expected.push_back("tr");
    for (int cell = 0; cell < 10; ++cell) expected.push_back("td");
  }
  // <br>, then the awards section: its own <br>, one per award line, the
  // <br> before the link, the link and the <br> after it.
  for (const char* name :
       {"br", "center", "br", "br", "br", "br", "br", "br", "br", "br", "br", "a", "br"})
    expected.push_back(name);
  std::vector<std::string> names;
  for (const Element& e : dom_) names.push_back(e.name);
  EXPECT_EQ(names, expected);
}

TEST_F(BrowserTest, HeadSetsTheTitleColoursAndHomeLink) {
  ASSERT_EQ(AllNamed(dom_, "title").size(), 1u);
  EXPECT_EQ(At(AllNamed(dom_, "title")[0]).text, "Player Rankings Table");
  ASSERT_EQ(AllNamed(dom_, "body").size(), 1u);
  const Element& body = At(AllNamed(dom_, "body")[0]);
  // The whole map is compared, here and for the other elements, so an attribute too many fails as
  // well as a wrong one.
  EXPECT_EQ(body.attributes,
            (std::map<std::string, std::string>{{"bgcolor", "#000000"}, {"text", "#ffffff"}}));
  // In document order: the home link at the top, then the footer's link, which the awards test
  // checks.
  std::vector<int> links = AllNamed(dom_, "a");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(At(links[0]).attributes, (std::map<std::string, std::string>{{"href", kHomeLink}}));
  EXPECT_EQ(At(links[0]).text, "Return to Home Page");
  std::vector<int> headings = AllNamed(dom_, "h1");
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(At(headings[0]).text, "Player Rankings");
}

TEST_F(BrowserTest, TableHasTheHeaderRowAndOneRowPerRankedPlayer) {
  std::vector<int> tables = AllNamed(dom_, "table");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(At(tables[0]).attributes,
            (std::map<std::string, std::string>{
                {"width", "100%"}, {"bgcolor", "#a00000"}, {"border", "1"}}));
  std::vector<int> bodies = ChildrenNamed(dom_, tables[0], "tbody");
  ASSERT_EQ(bodies.size(), 1u);
  std::vector<int> rows = ChildrenNamed(dom_, bodies[0], "tr");

  // Skills with the default weights: 100 + 4*2 - 2*2 = 104; 100 + 2*2 - 4*2 + 2 = 98;
  // 100 - 2 - 3 + 3 = 98 (the later slot); 100 - 3*2 - 3 + 3 = 94.
  const std::vector<std::vector<std::string>> expected = {
      {"Rank", "Name", "Kills", "Deaths", "TKs", "Suicides", "Bomb Plants", "Bomb Defusals",
       "Hostage Rescues", "SKILL"},
      {" 1 ", "{script}alert(1){/script}", " 4 ", " 2 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ",
       " 104 "},
      {" 2 ", "A&B \"Q\"", " 2 ", " 4 ", " 0 ", " 0 ", " 0 ", " 0 ", " 2 ", " 98 "},
      {" 3 ", "<b>x</b>", " 0 ", " 1 ", " 1 ", " 0 ", " 1 ", " 0 ", " 0 ", " 98 "},
      {" 4 ", "{/td}{/tr}{/table}", " 0 ", " 3 ", " 0 ", " 1 ", " 0 ", " 1 ", " 0 ", " 94 "},
  };
  // Must stop the test on a mismatch, because the loop below uses the row number to index
  // `expected`.
  ASSERT_EQ(rows.size(), expected.size());
  const std::vector<std::string> widths = {"7%", "41%", "7%", "7%", "7%",
                                           "8%", "8%",  "8%", "8%", "7%"};
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(At(rows[r]).attributes, (std::map<std::string, std::string>{{"align", "center"}}));
    std::vector<int> cells = ChildrenNamed(dom_, rows[r], "td");
    std::vector<std::string> texts;
    // Not trimmed: the blanks around the numbers are part of what is expected.
    for (int cell : cells) texts.push_back(At(cell).text);
    EXPECT_EQ(texts, expected[r]);
    for (size_t c = 0; c < cells.size() && r == 0; ++c)
      EXPECT_EQ(At(cells[c]).attributes,
                (std::map<std::string, std::string>{{"width", widths[c]}}));
  }
}

TEST_F(BrowserTest, AwardsAndFooterReadAsWritten) {
  std::vector<int> centers = AllNamed(dom_, "center");
  ASSERT_EQ(centers.size(), 2u);
  // The browser turns each CR LF into one line feed; <br> adds no text.
  EXPECT_EQ(At(centers[1]).text,
            "Awards!!!\n"
            "Grim Reaper : {script}alert(1){/script} ( 1 / 4 ) with 4 kills!\n"
            "Dead Man Walking : A&B \"Q\" ( 2  / 4 ) with 4  deaths!\n"
            "Judas : <b>x</b> ( 3  / 4 ) with 1  team kills!\n"
            "Most Suicidal : {/td}{/tr}{/table} ( 4  / 4 ) with   1  Self-kills!\n"
            "Mad Bomber : <b>x</b> ( 3 / 4 ) with 1  succesful bombings!\n"
            "Bomb Defusal Expert : {/td}{/tr}{/table}( 4 / 4 ) with 1  defusals!\n"
            "Saviour : A&B \"Q\"( 2 / 4 ) with 2  hostage rescues!\n"
            "\n"
            "Generated by FragBokv0.4!\n"
            "\n"
            "Last Updated : 05 March 2002 at 09:07:03\n"
            "Stats for the last 7 days\n");
  std::vector<int> links = ChildrenNamed(dom_, centers[1], "a");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(At(links[0]).attributes,
            (std::map<std::string, std::string>{{"href", std::string(kHomePageAddress)}}));
  EXPECT_EQ(At(links[0]).text, "Generated by FragBokv0.4!");
}

}  // namespace
}  // namespace fragbok
