#include "next/eval/evaluate.h"

#include <bit>

namespace next {

namespace {
constexpr int32_t MATERIAL[6] = {100, 320, 330, 500, 900, 0};
}

// A material count: the placeholder the tuned evaluation replaces.
int32_t Evaluator::evaluate(const Board& board) {
    int32_t score = 0;
    for (int type = PAWN; type < KING; ++type) {
        score += MATERIAL[type] * (std::popcount(board.pieces[makePiece[WHITE][type]]) -
                                   std::popcount(board.pieces[makePiece[BLACK][type]]));
    }
    return board.sideToMove == WHITE ? score : -score;
}

}  // namespace next
