// The material draws: positions no sequence of moves can win, by rule and in practice.
#pragma once

#include "board/board.h"

namespace next {

// Neither side can mate by any sequence of legal moves (bare kings, a single minor piece, or
// bishops all on squares of one colour): the game is drawn by rule. The one test of it that
// the search, the evaluation and the tools share.
bool isInsufficientMaterial(const Board& board);

// No pawns, rooks or queens and at most one minor piece a side: drawn in practice even where a
// mate could still be helped along (a knight against a bishop), so the evaluation scores it 0.
bool isMinorPieceDraw(const Board& board);

}  // namespace next
