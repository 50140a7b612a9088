// Static evaluation of tarnwick-next.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace next {

// Score of the position in centipawns from the point of view of the side to move.
int32_t evaluate(const Board& board);

}  // namespace next
