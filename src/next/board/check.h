// Whether a move gives check, worked out before it is made.
#pragma once

#include <array>

#include "board/board.h"

namespace next {

// True when the pseudo-legal move of the side to move checks the opposing king.
bool givesCheck(const Board& board, const Move& move);

// What every move of one node asks about the opposing king, worked out once: the squares from
// which each kind of the mover's men would attack it, and the mover's men that alone stand
// between it and one of the mover's sliders. A search asks givesCheck of nearly every move it
// looks at, most of them quiet moves it then passes over, so most answers are two bit tests.
struct CheckSquares {
    std::array<Bitboard, 6> direct{};  // by piece type
    Bitboard discoverers = 0;
    Square king = NO_SQUARE;
};

CheckSquares checkSquares(const Board& board);
// The same answer as givesCheck(board, move), for the position the squares were worked out on.
bool givesCheck(const Board& board, const CheckSquares& squares, const Move& move);

}  // namespace next
