#include "logs/identity.h"

#include "base/identity_scan.h"

namespace fragbok {
namespace {

struct TeamCode {
  std::string_view name;
  int32_t code;
};
constexpr TeamCode kTeams[] = {{"CT", 1}, {"TERRORIST", 2}, {"SPECTATOR", 5}};

}  // namespace

bool BotTest(std::string_view line, size_t mark, std::string_view marker) {
  int marks = 0;
  for (size_t p = mark; p <= line.size(); ++p) {
    if (line[p - 1] == marker.front() && line.substr(p - 1, marker.size()) == marker) return true;
    if (line[p - 1] == '<' && ++marks == 3) return false;
  }
  return false;
}

JoinFacts ReadJoin(std::string_view line, size_t joined_at) {
  JoinFacts facts;
  ReadJoin(line, joined_at, facts);
  return facts;
}

void ReadJoin(std::string_view line, size_t joined_at, JoinFacts& facts) {
  size_t p = joined_at - 3;  // the ">" that closes the identity's third field
  size_t mark = ThirdMarkBack(line, p);
  if (mark < kNameStart) return;
  facts.usable = true;
  facts.bot = BotTest(line, mark, "BOT");
  facts.name_size = mark - kNameStart;
  facts.name_hash = PlayerTable::HashName(PartOf(line, kNameStart - 1, facts.name_size));
  if (p + 16 > line.size()) return;
  std::string_view team = line.substr(p + 15);
  for (const TeamCode& known : kTeams) {
    if (team.starts_with(known.name)) {
      facts.team = known.code;
      break;
    }
  }
}

void ApplyJoin(std::string_view line, const JoinFacts& facts, std::string_view log_name,
               PlayerTable& players, RecordSink& records) {
  if (!facts.usable) {
    records.CorruptedEntryRecord(log_name, line);
    return;
  }
  int32_t slot =
      players.FindOrAddPlayer(PartOf(line, kNameStart - 1, facts.name_size), facts.name_hash);
  auto i = static_cast<size_t>(slot);
  if (facts.bot) players.BotFlag[i] = 1;
  if (facts.team != 0) players.Team[i] = facts.team;
}

void HandleJoin(std::string_view line, size_t joined_at, std::string_view log_name,
                PlayerTable& players, RecordSink& records) {
  ApplyJoin(line, ReadJoin(line, joined_at), log_name, players, records);
}

void HandleRename(std::string_view line, size_t changed_at, std::string_view log_name,
                  PlayerTable& players, RecordSink& records) {
  size_t mark = ThirdMarkBack(line, changed_at);
  size_t new_name_at = changed_at + 17;
  if (mark < kNameStart || line.size() < new_name_at) {
    records.CorruptedEntryRecord(log_name, line);
    return;
  }
  int32_t slot = players.FindOrAddPlayer(line.substr(kNameStart - 1, mark - kNameStart));
  // Everything up to the line's last character, the closing double quote.
  players.Rename(slot, line.substr(new_name_at - 1, line.size() - new_name_at));
  if (BotTest(line, mark, "bot")) players.BotFlag[static_cast<size_t>(slot)] = 1;
}

}  // namespace fragbok
