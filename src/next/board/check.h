// Whether a move gives check, worked out before it is made.
#pragma once

#include "board/board.h"

namespace next {

// True when the pseudo-legal move of the side to move checks the opposing king.
bool givesCheck(const Board& board, const Move& move);

}  // namespace next
