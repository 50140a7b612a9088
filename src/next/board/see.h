// The static exchange evaluation: what a capture sequence on one square wins or loses.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace next {

// Every piece of both colours that attacks the square with the given occupancy.
Bitboard attackersTo(const Board& board, Square square, Bitboard occupied);

// Static exchange value, for the side to move, of the capture sequence the move starts on its
// target square, in PIECE_VALUE units; true when it reaches at least the threshold.
bool seeAtLeast(const Board& board, const Move& move, int32_t threshold);

}  // namespace next
