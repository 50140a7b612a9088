// The commands a person types at the engine to look at its position: "d" and "eval".
#pragma once

#include <cstdint>

#include "board/board.h"

namespace next {

// "d": the diagram, the FEN (which "position fen" reads back to the same position), the key in
// hexadecimal and the squares of the pieces giving check.
void printPosition(const Board& board, int32_t fullMoveNumber);

// "eval": the hand-written evaluation's terms by group (middlegame, endgame and tapered value,
// White's side, in pawns), the network's output and the final static score.
void printEvaluation(const Board& board);

}  // namespace next
