// The line handling checked against a plain model of its rules: every test
// position by position, every lookup a scan of the slots in order. Random log
// lines built from the keywords, marks and quotes the rules look for go
// through both; tables and error-log records must come out the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "logs/classifier.h"
#include "run/error_log.h"
#include "stats/line_rules.h"
#include "stats/player_table.h"
#include "test_support.h"

namespace fragbok::testing {
namespace {

// Feeds the same random lines to a slow model and to the program's line handling, and requires
// equal results. LineMaker makes a line, Model::Process applies the rules to it first, then
// ProcessLine does, and both keep their players from one line to the next, so a line is judged
// against what came before it. Model throws CapacityReached when a new name no longer fits, which
// has to happen on the line where the program fails with its capacity code. At the end
// ExpectSameTable compares the two tables, and the model's records are compared with the error
// log's bytes.
struct CapacityReached {};

// The rules, written the slow and obvious way. Positions count from 1.
class Model {
 public:
  // Slot 0 is a placeholder with an empty name, so players count from 1 and names.size() - 1 is
  // the number of players.
  explicit Model(int capacity) : capacity_(capacity) { AddSlot(""); }

  // The names and the columns below are parallel: one index is one player in all of them. AddSlot
  // extends them together, and a slot keeps its index for the whole run.
  std::vector<std::string> names;
  std::vector<int32_t> kills, deaths, team_kills, team, suicides, plants, defusals, rescues;
  std::vector<int> bot;
  // One entry for one line of the error log, without the line end. The test adds CR LF when it
  // compares.
  std::vector<std::string> records;

  // False when the line ends its file.
  bool Process(const std::string& line, const std::string& log_name, int64_t line_number) {
    // The helpers below read the line and the log name from these members, so they have to be set
    // before the first rule is tried.
    line_ = line;
    log_name_ = log_name;
    size_t n = line.size();
    // A full prefix such as "L 05/23/2004 - 12:00:00: " takes 25 characters, so position 26 is
    // where the event text starts. These two tests come before the one for the leading L, so a
    // line with another first letter can still end the file.
    if (At(26, "Log file closed")) return false;
    if (At(26, "Log file started")) return true;
    // An empty line or one with another first letter is passed over without a record.
    if (n == 0 || (line[0] != 'L' && line[0] != 'l')) return true;
    // Finds chat in the form >" say: with the mark at j, the quote is at j + 1, the blank at j + 2
    // and the word at j + 3. It has to come before the keyword rules, since the chat text itself
    // may contain "joined" or "killed". The same test takes say_team too.
    for (size_t j = 1; j + 1 <= n; ++j) {
      if (line[j - 1] == '>' && At(j + 3, "say")) return true;
    }
    // Positions count from 1, so a result of 0 can stand for no match here and in the scans below.
    // The end n - 6 asks for at least one character after the word, unless the word stands at 25,
    // which Scan tries in any case.
    if (size_t at = Scan("joined", 25, Minus(n, 6))) {
      Join(at);
      return true;
    }
    // Lines dropped by their opening words. "loaded" is looked for at position 1, where a line
    // without a time stamp has its text; it passes the first-letter test above because it starts
    // with a small l.
    for (auto [p, text] : {std::pair<size_t, const char*>{26, "Server"},
                           {26, "[STATSX]"},
                           {26, "[META]"},
                           {1, "loaded"},
                           {26, "[NSV]"},
                           {26, "[PHPUA]"},
                           {26, "Rcon"},
                           {26, "[BOOSTER]"}}) {
      if (At(p, text)) return true;
    }
    // The search for "connected" also finds "disconnected", so both are dropped here.
    if (Scan("USERID validated", 26, n) || Scan("connected", 26, Minus(n, 8)) ||
        Scan("entered the game", 26, Minus(n, 15))) {
      return true;
    }
    // Comes before the kill rule, so a new name that contains "killed" is read as a name and not
    // as a kill.
    if (size_t at = Scan("changed name to", 26, n)) {
      Rename(at);
      return true;
    }
    if (At(26, "World triggered")) return true;
    // Kill returns true for a corrupted kill line as well, so such a line gets its one record and
    // does not reach Other to be reported a second time.
    if (!Kill()) Other(line_number);
    return true;
  }

 private:
  // Subtraction that stops at 0. Plain size_t arithmetic would wrap round on a short line and send
  // a scan far past its end.
  static size_t Minus(size_t n, size_t k) { return n > k ? n - k : 0; }

  // False for a text that would run past the end of the line, so callers may pass positions such
  // as p + 16 without checking the length first.
  bool At(size_t p, const std::string& text) const {
    return p >= 1 && p - 1 + text.size() <= line_.size() &&
           line_.compare(p - 1, text.size(), text) == 0;
  }
  // Has no range check: p must lie between 1 and the line's length, which the loops of the callers
  // see to.
  char C(size_t p) const { return line_[p - 1]; }
  // Both ends are included, and an end before the start gives an empty text. Cut(27, 26) is how a
  // player with an empty name comes out.
  std::string Cut(size_t from, size_t to_inclusive) const {
    return to_inclusive < from ? "" : line_.substr(from - 1, to_inclusive - from + 1);
  }
  // Returns the lowest matching position. Position a is tried even when b lies before it, so a
  // short line still gets one test.
  size_t Scan(const std::string& text, size_t a, size_t b) const {
    for (size_t p = a; p <= std::max(a, b); ++p) {
      if (At(p, text)) return p;
    }
    return 0;
  }
  // Position of the third "<" met going back from q, or 0.
  size_t Back(size_t q) const {
    // Counting from the right finds the "<" that ends the name in name<number><id><team>, even if
    // the name has marks of its own. In A<B<7><BOT><CT> the third one back is that before 7, so
    // the name is A<B. An id with a mark shifts it: Bob<7><x<y><CT> gives the name Bob<7>.
    int count = 0;
    for (size_t p = std::min(q, line_.size()); p >= 1; --p) {
      if (C(p) == '<' && ++count == 3) return p;
    }
    return 0;
  }
  // Looks for the marker from e on and gives up at the third "<", counting the one at e. With e
  // from Back that covers the number and the id but not the team. Upper and lower case differ.
  bool Bot(size_t e, const std::string& marker) const {
    int count = 0;
    for (size_t p = e; p <= line_.size(); ++p) {
      if (At(p, marker)) return true;
      if (C(p) == '<' && ++count == 3) return false;
    }
    return false;
  }

  void AddSlot(const std::string& name) {
    names.push_back(name);
    for (auto* column :
         {&kills, &deaths, &team_kills, &team, &suicides, &plants, &defusals, &rescues}) {
      column->push_back(0);
    }
    bot.push_back(0);
  }
  int Find(const std::string& name) {
    // Starts at 1, so an empty name does not match the placeholder and gets a slot of its own.
    // After a rename two slots can hold the same name, and then the lower one is found.
    for (size_t k = 1; k < names.size(); ++k) {
      if (names[k] == name) return static_cast<int>(k);
    }
    // Thrown before anything is added, so the table is unchanged. With a capacity of 60 the 61st
    // player stops the run.
    if (static_cast<int>(names.size()) - 1 == capacity_) throw CapacityReached{};
    AddSlot(name);
    return static_cast<int>(names.size()) - 1;
  }

  void Corrupted() {
    records.push_back(log_name_ + "   corrupted log entry (" + line_ + ") ignored");
  }
  // The team code of the text at p, as a join reads it.
  int32_t TeamAt(size_t p) const {
    // These compare beginnings, so a field such as CTX also gives 1.
    if (At(p, "CT")) return 1;
    if (At(p, "TERRORIST")) return 2;
    if (At(p, "SPECTATOR")) return 5;
    return 0;
  }
  // The team named after the first "<" met going back from q.
  int32_t LineTeam(size_t q) const {
    for (size_t p = std::min(q, line_.size()); p >= 1; --p) {
      // The first mark met decides, even when no team follows it. The search does not go on to an
      // earlier one.
      if (C(p) == '<') return TeamAt(p + 1);
    }
    return 0;
  }
  void Unknown(int64_t line_number) {
    records.push_back(log_name_ + " - Unknown Entry At Line  " + std::to_string(line_number));
    records.push_back("***" + line_ + "***");
  }

  void Join(size_t j) {
    // In >" joined the ">" stands three positions before the word, so p is the end of the
    // identity.
    size_t p = j - 3;
    size_t e = Back(p);
    // Position 26 holds the opening quote and the name starts at 27. A mark at 27 means an empty
    // name, which a join accepts; anything before it, or 0 for too few marks, is corrupted.
    if (e < 27) return Corrupted();
    bool is_bot = Bot(e, "BOT");
    int slot = Find(Cut(27, e - 1));
    // Set but not cleared: once a slot is marked as a bot, later lines leave it so.
    if (is_bot) bot[slot] = 1;
    // p + 16 is 13 characters after the start of "joined", the length of joined team " with its
    // quote, so it is the first letter of the team. An unknown team leaves the old one in place,
    // though the player has been added.
    if (At(p + 16, "CT")) {
      team[slot] = 1;
    } else if (At(p + 16, "TERRORIST")) {
      team[slot] = 2;
    } else if (At(p + 16, "SPECTATOR")) {
      team[slot] = 5;
    }
  }

  void Rename(size_t r) {
    size_t e = Back(r);
    // The text up to and including the opening quote is 17 characters long, so the new name starts
    // at r + 17. A line that ends before that position is corrupted.
    if (e < 27 || line_.size() < r + 17) return Corrupted();
    int slot = Find(Cut(27, e - 1));
    // The last character is dropped as the closing quote. The slot stays the same, so the player's
    // counts go on under the new name, and no check is made for another slot that has it already.
    names[slot] = Cut(r + 17, line_.size() - 1);
    // The marker is in small letters here, where a join looks for capitals.
    if (Bot(e, "bot")) bot[slot] = 1;
  }

  bool Kill() {
    size_t n = line_.size();
    int quotes = 0;
    size_t p = 0;
    // Wants two quotes from position 26 on before the word, so a player named killed is not taken
    // for the event: in "killed<1><BOT><CT>" killed the first match has one quote before it, the
    // second has two.
    for (size_t at = 26; at + 5 <= n; ++at) {
      if (C(at) == '"') ++quotes;
      if (At(at, "killed") && quotes >= 2) {
        p = at;
        break;
      }
    }
    if (p == 0) return false;
    // Three positions back is the killer's closing ">". Text between the identity and the word,
    // such as [12 -5 3], does no harm because Back counts nothing but "<".
    size_t c = Back(p - 3);
    // A kill needs a name of at least one character, so the mark has to be at 28 or later, one
    // further than for a join.
    if (c == 0 || c < 28) {
      Corrupted();
      return true;
    }
    // Adds the killer before the victim is checked, so a line found corrupted further down can
    // still leave a new player in the table.
    int killer = Find(Cut(27, c - 1));
    // The word, a blank and a quote are 8 characters, so v is the first letter of the victim's
    // name.
    size_t v = p + 8;
    size_t c2 = Back(n);
    // With fewer than three marks after v, Back runs on into the killer's part and returns a
    // position before v; that and an empty victim name are both corrupted.
    if (c2 < v + 1) {
      Corrupted();
      return true;
    }
    int victim = Find(Cut(v, c2 - 1));
    // The team stored for the slot goes before the one written in the line, which is used while
    // the stored team is still 0.
    int32_t killer_team = team[killer] != 0 ? team[killer] : LineTeam(p - 3);
    int32_t victim_team = team[victim] != 0 ? team[victim] : LineTeam(n);
    // Two unknown teams are both 0 and so equal, which makes the kill a team kill. The victim's
    // death is counted in either case.
    if (killer == victim || killer_team == victim_team) {
      ++team_kills[killer];
    } else {
      ++kills[killer];
    }
    ++deaths[victim];
    return true;
  }

  // The name in front of position t, or false for none.
  bool NameBefore(size_t t, int& slot) {
    size_t c = Back(t);
    if (c < 27) return false;
    slot = Find(Cut(27, c - 1));
    return true;
  }

  void Other(int64_t line_number) {
    size_t n = line_.size();
    const std::string q = "\"";
    // Goes through the positions from the left, and the first "triggered" decides the line,
    // whatever follows it.
    for (size_t t = 26; t <= std::max<size_t>(26, Minus(n, 6)); ++t) {
      int slot = 0;
      if (At(t, "triggered " + q + "Planted_The_Bomb" + q)) {
        if (NameBefore(t, slot)) {
          // Planting alone counts nothing. The slot is kept for a later line that reports the
          // target bombed, since that rule takes no name from its line.
          last_planter_ = slot;
        } else {
          Unknown(line_number);
        }
        return;
      }
      if (At(t, "triggered " + q + "Target_Bombed" + q) ||
          At(t, "triggered " + q + "SFUI_Notice_Target_Bombed" + q)) {
        // A plant is credited when the bomb goes off. Before the first planting the count goes to
        // slot 0, which the comparison leaves out.
        ++plants[last_planter_];
        return;
      }
      if (At(t, "triggered " + q + "Defused_The_Bomb" + q)) {
        NameBefore(t, slot) ? void(++defusals[slot]) : Unknown(line_number);
        return;
      }
      if (At(t, "triggered " + q + "Rescued_A_Hostage" + q)) {
        NameBefore(t, slot) ? void(++rescues[slot]) : Unknown(line_number);
        return;
      }
      // Has to stand after the named events, which begin with the same word. Other triggers end
      // here without a record.
      if (At(t, "triggered")) return;
    }
    // Matches anywhere after the prefix, so a player named map ends the line here, before the
    // suicide rule.
    if (Scan("map", 26, n)) return;
    if (size_t t = Scan("committed suicide", 26, Minus(n, 10))) {
      int slot = 0;
      if (NameBefore(t, slot)) {
        // A suicide counts twice, as a death and as a suicide.
        ++deaths[slot];
        ++suicides[slot];
      } else {
        Unknown(line_number);
      }
      return;
    }
    if (Scan("scored", 26, Minus(n, 4)) || Scan("kicked", 26, Minus(n, 4))) return;
    if (Scan("say_team", 26, Minus(n, 4)) || Scan("say", 26, Minus(n, 4))) return;
    if (!Switch()) Unknown(line_number);
  }

  // A later server's team change: "name<..><..>" switched from team <A> to <B>.
  bool Switch() {
    size_t s = Scan("switched from team <", 27, line_.size());
    if (s == 0) return false;
    size_t u = 0;
    // Starts right after the 20 characters of the phrase, so an empty first team is accepted.
    for (size_t p = s + 20; p <= line_.size(); ++p) {
      if (At(p, "> to <")) {
        u = p;
        break;
      }
    }
    if (u == 0) return false;
    size_t f = 0;
    int count = 0;
    // Two marks are counted instead of three, because this form has no team field in the identity.
    for (size_t p = s - 3; p >= 1; --p) {
      if (C(p) == '<' && ++count == 2) {
        f = p;
        break;
      }
    }
    // A switch whose name is missing or empty counts as an unknown entry, not as a corrupted one.
    if (f < 28) return false;
    bool is_bot = Bot(f, "BOT");
    int slot = Find(Cut(27, f - 1));
    if (is_bot) bot[slot] = 1;
    // "Spectator" needs a test of its own because TeamAt knows the word in capitals. A team such
    // as Unassigned gives 0 and leaves the stored one alone.
    if (int32_t code = At(u + 6, "Spectator") ? 5 : TeamAt(u + 6); code != 0) team[slot] = code;
    return true;
  }

  int capacity_;
  int32_t last_planter_ = 0;
  std::string line_;
  std::string log_name_;
};

// Random lines made of the pieces the rules look for.
class LineMaker {
 public:
  explicit LineMaker(uint64_t seed) : state_(seed) {}

  std::string Line() {
    std::string line;
    switch (Pick(10)) {
      case 0:
        line = Piece();  // no time-stamp prefix at all
        break;
      case 1:
        // This prefix has 23 characters, so what follows starts at position 24 and misses the
        // tests at 26.
        line = std::string(Pick(2) ? "L" : "l") + " 05/23/2004 - 12:00:0" +
               static_cast<char>('0' + Pick(10));  // a prefix one short
        break;
      default:
        line = Pick(4) ? "L 05/23/2004 - 12:00:00: " : "l 05/23/2004 - 12:00:00: ";
    }
    if (Pick(5) == 0) {
      // A soup of the letters and marks the keywords are made of, so that
      // keywords start and end at every place of a line, also half formed.
      static const char* const kParts[] = {"say",
                                           "say_team",
                                           "joined",
                                           "killed",
                                           "connected",
                                           "USERID validated",
                                           "entered the game",
                                           "changed name to",
                                           "triggered",
                                           "map",
                                           "scored",
                                           "kicked",
                                           "committed suicide",
                                           "\"Planted_The_Bomb\"",
                                           "\"Target_Bombed\"",
                                           "\"SFUI_Notice_Target_Bombed\"",
                                           "switched from team <",
                                           "> to <",
                                           "<",
                                           ">",
                                           "\"",
                                           " "};
      size_t parts = Pick(14);
      for (size_t i = 0; i < parts; ++i) {
        std::string part = kParts[Pick(std::size(kParts))];
        // Half of the parts lose cut characters at the front and half at the back: "joined" with a
        // cut of 2 becomes "ined" or "join".
        size_t cut = Pick(4) == 0 ? Pick(part.size() + 1) : 0;  // now and then half a keyword
        line += Pick(2) ? part.substr(cut) : part.substr(0, part.size() - cut);
      }
    } else if (Pick(2) == 0) {
      // The shapes the server writes, with the hostile names and fields above.
      static const char* const kTails[] = {" killed ",
                                           " joined team \"CT\"",
                                           " joined team \"TERRORIST\"",
                                           " changed name to \"",
                                           " committed suicide with \"world\"",
                                           " triggered \"Planted_The_Bomb\"",
                                           " triggered \"Target_Bombed\"",
                                           " triggered \"Defused_The_Bomb\"",
                                           " triggered \"Rescued_A_Hostage\"",
                                           " triggered \"SFUI_Notice_Target_Bombed\"",
                                           " [12 -5 3] killed "};
      size_t shape = Pick(std::size(kTails));
      line += Identity() + kTails[shape];
      // Indexes into kTails: 0 and 10 are the two kill forms, which need a victim, and 3 is the
      // rename, which needs its new name. A change in the order of kTails has to be followed here.
      if (shape == 0 || shape == 10) line += Identity() + " with \"ak47\"";
      if (shape == 3) line += Name() + "\"";
    } else {
      size_t pieces = Pick(7);
      for (size_t i = 0; i < pieces; ++i) line += Piece();
    }
    if (Pick(8) == 0 && !line.empty()) line.resize(Pick(line.size() + 1));  // cut short
    return line;
  }

 private:
  // The seed alone fixes the sequence of numbers, so a failing seed can be run again. The sums and
  // products wrap round as unsigned numbers do, and n must not be 0.
  size_t Pick(size_t n) {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<size_t>((z ^ (z >> 31)) % n);
  }

  std::string Name() {
    static const char* const kNames[] = {
        "Bob", "bob", "A<B", "x>y", "Al \"Ace\"", "",        "joined", "killed",
        "map", "say", "BOT", "bot", "triggered",  "Bot Joe", "[DK]Cy", "<<x>>"};
    return kNames[Pick(std::size(kNames))];
  }
  std::string Identity() {
    static const char* const kIds[] = {"STEAM_0:1:2", "BOT", "bot", "x<y"};
    static const char* const kTeams[] = {"CT", "TERRORIST", "", "SPECTATOR"};
    std::string id = "\"" + Name() + "<" + std::to_string(Pick(30)) + "><" + kIds[Pick(4)] + "><" +
                     kTeams[Pick(4)] + ">\"";
    if (Pick(10) == 0) id.erase(Pick(id.size()), 1);  // a mark or quote lost
    return id;
  }
  // A later server's team change, with two identity fields.
  std::string Switch() {
    static const char* const kIds[] = {"[U:1:345]", "BOT", "x<y", ""};
    static const char* const kTeams[] = {"CT",         "TERRORIST", "Spectator", "SPECTATOR",
                                         "Unassigned", "CTX",       "",          "x"};
    std::string line = "\"" + Name() + "<" + std::to_string(Pick(30)) + "><" + kIds[Pick(4)] +
                       ">\" switched from team <" + kTeams[Pick(8)] + "> to <" + kTeams[Pick(8)] +
                       ">";
    if (Pick(6) == 0) line.erase(Pick(line.size()), 1);  // a mark or quote lost
    return line;
  }
  std::string Piece() {
    static const char* const kWords[] = {" killed ",
                                         " joined team \"CT\"",
                                         " joined team \"TERRORIST\"",
                                         " joined team \"SPECTATOR\"",
                                         " joined team \"X\"",
                                         " changed name to \"",
                                         " committed suicide with \"world\"",
                                         " triggered \"Planted_The_Bomb\"",
                                         " triggered \"Target_Bombed\"",
                                         " triggered \"Defused_The_Bomb\"",
                                         " triggered \"Rescued_A_Hostage\"",
                                         " triggered ",
                                         " say \"gg\"",
                                         " say_team \"x\"",
                                         " scored ",
                                         " kicked ",
                                         " map ",
                                         " connected",
                                         " disconnected",
                                         " entered the game",
                                         " STEAM USERID validated",
                                         "Log file closed",
                                         "Log file started",
                                         "World triggered \"Round_Start\"",
                                         "Server cvar",
                                         "[META] x",
                                         "Rcon: x",
                                         "[NSV]",
                                         "[PHPUA]",
                                         "[STATSX]",
                                         "[BOOSTER]",
                                         "loaded",
                                         "\"",
                                         "<",
                                         ">",
                                         " ",
                                         "> say",
                                         "with \"ak47\"",
                                         "Team \"CT\""};
    if (Pick(3) == 0) return Identity();
    if (Pick(12) == 0) return Switch();
    return kWords[Pick(std::size(kWords))];
  }

  uint64_t state_;
};

void ExpectSameTable(const PlayerTable& players, const Model& model) {
  // The model's placeholder slot accounts for the 1. The assertion leaves this function when the
  // sizes differ, so the loop does not read past the shorter table.
  ASSERT_EQ(static_cast<size_t>(players.PlayerCount()) + 1, model.names.size());
  for (size_t i = 1; i < model.names.size(); ++i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    EXPECT_EQ(players.PlayerName[i], model.names[i]);
    EXPECT_EQ(CountersOf(players, i), RowOf({{&PlayerTable::Kills, model.kills[i]},
                                             {&PlayerTable::Deaths, model.deaths[i]},
                                             {&PlayerTable::TeamKills, model.team_kills[i]},
                                             {&PlayerTable::Suicides, model.suicides[i]},
                                             {&PlayerTable::BombPlants, model.plants[i]},
                                             {&PlayerTable::BombDefusals, model.defusals[i]},
                                             {&PlayerTable::HostageRescues, model.rescues[i]}}));
    EXPECT_EQ(players.Team[i], model.team[i]);
    EXPECT_EQ(players.BotFlag[i], model.bot[i]);
  }
}

TEST(ReferenceModel, RandomLinesGiveTheTableAndRecordsOfThePlainRules) {
  // The last seed runs with a small table, so that it fills up on the way.
  for (auto [seed, capacity] :
       {std::pair<uint64_t, int>{1, 100000}, {2, 100000}, {3, 100000}, {4, 60}}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempFolder folder;
    PlayerTable players(capacity);
    ObjectiveState objectives;
    Model model(capacity);
    {
      ErrorLog errors;
      errors.Open(folder.path() / "fbkerr.log");
      LineMaker maker(seed);
      const std::string log_name = "l0523004.log";
      LineContext context{players, errors, objectives, log_name, 0};
      for (int64_t number = 1; number <= 40000; ++number) {
        std::string line = maker.Line();
        context.line_number = number;
        bool capacity_reached = false;
        bool model_goes_on = true;
        try {
          // The model goes first, so that it is known whether the table should be full by the time
          // the program throws.
          model_goes_on = model.Process(line, log_name, number);
        } catch (const CapacityReached&) {
          capacity_reached = true;
        }
        bool goes_on = true;
        try {
          goes_on = ProcessLine(line, FactsOf(line), context);
        } catch (const Failure& failure) {
          ASSERT_EQ(failure.code(), kCapacityOverflow);
          ASSERT_TRUE(capacity_reached) << line;
          // Both sides stop on the same line, and the tables and records up to there are still
          // compared below.
          break;
        }
        ASSERT_FALSE(capacity_reached) << line;
        // A closing line makes both return false but does not end the loop, so the lines after it
        // meet the same players.
        ASSERT_EQ(goes_on, model_goes_on) << line;
      }
      // The file has to be closed before it is read back below.
      errors.Close();
    }
    ExpectSameTable(players, model);
    std::string expected_log;
    for (const std::string& record : model.records) expected_log += record + "\r\n";
    EXPECT_EQ(folder.Read("fbkerr.log"), expected_log);
  }
}

}  // namespace
}  // namespace fragbok::testing
