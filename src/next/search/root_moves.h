// The moves a search chooses among at its root: every legal move of the position, or those of
// them that "go searchmoves" names; each with its score and line as the search found them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "next/eval/score.h"

namespace next {

struct RootMove {
    Move move;
    int32_t score = -INFINITE_SCORE;          // of the iteration under way; -INFINITE: not yet scored
    int32_t previousScore = -INFINITE_SCORE;  // of the iteration before
    int32_t selDepth = 0;
    int32_t pvLength = 0;
    Move pv[MAX_PLY];

    // The score of the last iteration, or of the one before when the last was stopped before
    // it scored the move (-INFINITE_SCORE when neither did).
    int32_t latestScore() const { return score != -INFINITE_SCORE ? score : previousScore; }
};

// The legal moves of the position in generation order; only those `searchMoves` names (in
// coordinate text) when it names any of them.
std::vector<Move> rootMoveList(const Board& position, const std::vector<std::string>& searchMoves);

}  // namespace next
