// Static evaluation of tarnwick-next.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace next {

// One per search thread: it may keep caches of its own (a pawn table, for one), so it is not
// shared between threads.
class Evaluator {
public:
    // Score of the position in centipawns from the point of view of the side to move, well
    // inside (-20000, 20000) so that mate scores stay apart.
    int32_t evaluate(const Board& board);
};

}  // namespace next
