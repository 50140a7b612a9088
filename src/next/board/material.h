// Material as tarnwick-next weighs it: its piece values and whether a side has pieces.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace next {

// tarnwick-next's own piece values, by PieceType, for exchanges and for weighing material in
// the evaluation's scaling (the king is never really captured, so it is worth a lot). They are
// not the board's pieceValue, which the first engine's generator and evaluation are fixed to.
inline constexpr int32_t PIECE_VALUE[7] = {100, 320, 330, 500, 950, 20000, 0};

// True when the side has a knight, bishop, rook or queen.
bool hasNonPawnMaterial(const Board& board, PieceColor side);

}  // namespace next
