// Players choose their own names, markup included. Whatever they type, the
// page's tags are exactly the ones the report writes: the page is parsed and
// its tags compared, in order, with the tags its layout calls for.

#include <string>
#include <vector>

#include "report/awards.h"
#include "test_support.h"

namespace fragbok::testing {
namespace {

struct Parsed {
  std::vector<std::string> tags;  // the text inside each "<...>", in order
  std::string stray;              // a ">" outside a tag or a "<" inside one, if any
};

Parsed ParsePage(const std::string& page) {
  Parsed parsed;
  size_t at = 0;
  while (at < page.size()) {
    size_t open = page.find('<', at);
    size_t text_end = open == std::string::npos ? page.size() : open;
    size_t close_mark = page.find('>', at);
    if (close_mark < text_end) parsed.stray = page.substr(at, text_end - at);
    if (open == std::string::npos) break;
    size_t close = page.find('>', open);
    if (close == std::string::npos) {
      parsed.stray = page.substr(open);
      break;
    }
    std::string tag = page.substr(open + 1, close - open - 1);
    if (tag.find('<') != std::string::npos) parsed.stray = tag;
    parsed.tags.push_back(tag);
    at = close + 1;
  }
  return parsed;
}

// The tags of a page with default colours, no home link, `rows` table rows,
// `award_lines` award lines and no Top line, as the page's layout orders them.
std::vector<std::string> PageTags(int rows, int award_lines) {
  std::vector<std::string> tags = {
      "HTML",   "HEAD", "TITLE", "/TITLE", "BODY BGCOLOR=\"#000000\" text=\"#ffffff\"",
      "CENTER", "H1",   "/H1",   "/CENTER"};
  tags.push_back("table width=\"100%\" bgcolor=\"#a00000\" border=\"1\"");
  tags.push_back("tr align=\"center\"");
  for (const char* width : {"7%", "41%", "7%", "7%", "7%", "8%", "8%", "8%", "8%", "7%"}) {
    tags.push_back(std::string("td width=\"") + width + "\"");
    tags.push_back("/td");
  }
  tags.push_back("/tr");
  for (int row = 0; row < rows; ++row) {
    tags.push_back("tr align=\"center\"");
    for (int cell = 0; cell < 10; ++cell) {
      tags.push_back("td");
      tags.push_back("/td");
    }
    tags.push_back("/tr");
  }
  tags.push_back("/table");
  tags.push_back("br");
  tags.push_back("center");
  tags.push_back("br");
  for (int line = 0; line < award_lines; ++line) tags.push_back("br");
  tags.push_back("br");
  tags.push_back("A HREF =\"" + std::string(kHomePageAddress) + "\"");
  tags.push_back("/A");
  tags.push_back("br");
  for (const char* closing : {"/center", "/BODY", "/HTML"}) tags.push_back(closing);
  return tags;
}

std::string Identity(const std::string& name, int user, const std::string& team) {
  return "\"" + name + "<" + std::to_string(user) + "><STEAM_0:0:" + std::to_string(user) + "><" +
         team + ">\"";
}

// Four players whose names are markup, each holding at least one award.
const std::string kScript = "<script>alert(1)</script>";
const std::string kImage = "\"><img src=x onerror=alert(1)>";
const std::string kEntities = "&lt;b&gt;&amp;'\"";
const std::string kBrackets = "<<x>>";
const std::string kRenamed = "</td></tr></table><!--";

std::string HostileLog() {
  std::string script = Identity(kScript, 2, "CT");
  std::string image = Identity(kImage, 3, "TERRORIST");
  std::string entities = Identity(kEntities, 4, "CT");
  std::string brackets = Identity(kBrackets, 5, "TERRORIST");
  return Lines({
      LogLine(Identity(kScript, 2, "") + " joined team \"CT\""),
      LogLine(Identity(kImage, 3, "") + " joined team \"TERRORIST\""),
      LogLine(Identity(kEntities, 4, "") + " joined team \"CT\""),
      LogLine(Identity(kBrackets, 5, "") + " joined team \"TERRORIST\""),
      LogLine(script + " killed " + image + " with \"deagle\""),
      LogLine(script + " killed " + entities + " with \"m4a1\""),  // same team
      LogLine(image + " committed suicide with \"world\""),
      LogLine(entities + " triggered \"Planted_The_Bomb\""),
      LogLine("Team \"TERRORIST\" triggered \"Target_Bombed\" (CT \"0\") (T \"1\")"),
      LogLine(brackets + " triggered \"Defused_The_Bomb\""),
      LogLine(script + " triggered \"Rescued_A_Hostage\""),
      LogLine(brackets + " changed name to \"" + kRenamed + "\""),
      LogLine("Log file closed"),
  });
}

TEST(HostileNames, PageHoldsExactlyTheTagsItsLayoutWrites) {
  TempFolder folder;
  folder.Write("fragbok.cfg", Lines({"EOF"}));
  folder.Write("l0523000.log", HostileLog());
  RunResult run = RunIn(folder, {2004, 5, 23, 12, 0, 0});
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n");

  std::string page = folder.Read("stats.htm");
  Parsed parsed = ParsePage(page);
  EXPECT_EQ(parsed.stray, "");
  // Four players in the table; every award has a holder.
  EXPECT_EQ(parsed.tags, PageTags(4, 7));
}

TEST(HostileNames, NamesKeepEveryCharacterButTheAngleBrackets) {
  TempFolder folder;
  folder.Write("fragbok.cfg", Lines({"EOF"}));
  folder.Write("l0523000.log", HostileLog());
  RunResult run = RunIn(folder, {2004, 5, 23, 12, 0, 0});
  ASSERT_EQ(run.status, 0) << run.messages;
  std::string page = folder.Read("stats.htm");

  struct Case {
    std::string shown;  // the name cell of the player's row
  };
  const Case cases[] = {
      {"<td>{script}alert(1){/script}</td>\r\n"},
      {"<td>\"}{img src=x onerror=alert(1)}</td>\r\n"},
      {"<td>&lt;b&gt;&amp;'\"</td>\r\n"},  // entities and quotes stay as typed
      {"<td>{/td}{/tr}{/table}{!--</td>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_NE(page.find(c.shown), std::string::npos);
  }
  // The award lines show the same changed names.
  EXPECT_NE(page.find("Judas : {script}alert(1){/script} ("), std::string::npos);
  EXPECT_NE(page.find("Most Suicidal : \"}{img src=x onerror=alert(1)} ("), std::string::npos);
  EXPECT_NE(page.find("Mad Bomber : &lt;b&gt;&amp;'\" ("), std::string::npos);
  EXPECT_NE(page.find("Bomb Defusal Expert : {/td}{/tr}{/table}{!--("), std::string::npos);
  EXPECT_NE(page.find("Saviour : {script}alert(1){/script}("), std::string::npos);
  EXPECT_EQ(page.find("script>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST(HostileNames, NameMadeOfTheReportsOwnTagsAddsNoTag) {
  // A name spelled like the report's own tags is the subtlest case: a page
  // that let it through would still hold only known tags, but too many.
  TempFolder folder;
  folder.Write("fragbok.cfg", Lines({"EOF"}));
  std::string name = "<br><td></td><tr align=\"center\"></table></HTML>";
  std::string killer = Identity(name, 2, "CT");
  std::string victim = Identity("plain", 3, "TERRORIST");
  folder.Write("l0523000.log", Lines({LogLine(Identity(name, 2, "") + " joined team \"CT\""),
                                      LogLine(killer + " killed " + victim + " with \"awp\""),
                                      LogLine("Log file closed")}));
  RunResult run = RunIn(folder, {2004, 5, 23, 12, 0, 0});
  ASSERT_EQ(run.status, 0) << run.messages;
  Parsed parsed = ParsePage(folder.Read("stats.htm"));
  EXPECT_EQ(parsed.stray, "");
  // Two rows; Grim Reaper and Dead Man Walking have holders.
  EXPECT_EQ(parsed.tags, PageTags(2, 2));
}

}  // namespace
}  // namespace fragbok::testing
