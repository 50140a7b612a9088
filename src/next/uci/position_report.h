// The commands a person types at the engine to look at its position: "d" and "eval".
#pragma once

#include <cstdint>

#include "board/board.h"
#include "next/nnue/network.h"

namespace next {

// "d": the diagram, the FEN (which "position fen" reads back to the same position), the key in
// hexadecimal and the squares of the pieces giving check.
void printPosition(const Board& board, int32_t fullMoveNumber);

// "eval": the hand-written evaluation's terms by group (middlegame, endgame and tapered value,
// White's side, in pawns), the output of the engine's current net (nullptr: none) and the final
// static score, by the net when `byNet`.
void printEvaluation(const Board& board, const nnue::Network* net, bool byNet);

}  // namespace next
