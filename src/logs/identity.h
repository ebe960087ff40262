#pragma once
// Join and rename lines: they name a player and set its team, bot mark or
// name, without being a game event.

#include <cstddef>
#include <string_view>

#include "run/error_log.h"
#include "stats/player_table.h"

namespace fragbok {

/// True when `marker` stands in the identity's first two fields, scanning from
/// the mark E that opens the first field.
bool BotTest(std::string_view line, size_t mark, std::string_view marker);

/// `"name<..><..><>" joined team "CT"`, given the position of "joined".
void HandleJoin(std::string_view line, size_t joined_at, std::string_view log_name,
                PlayerTable& players, ErrorLog& errors);

/// `"old<..><..><..>" changed name to "new"`, given the position of "changed name to".
void HandleRename(std::string_view line, size_t changed_at, std::string_view log_name,
                  PlayerTable& players, ErrorLog& errors);

}  // namespace fragbok
