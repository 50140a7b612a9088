// Writing PGN as the standard's export format has it: the seven tags of its roster first and in
// its order, then the others as they came; the moves numbered ("12..." for Black after a
// comment, a variation or at a variation's start), in lines of fewer than 80 characters, and
// the result at the end.
#pragma once

#include <string>

#include "next/analyse/pgn_game.h"

namespace next::analyse {

// The game as PGN text, ending in a blank line.
std::string writeGame(const PgnGame& game);

}  // namespace next::analyse
