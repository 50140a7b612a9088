// Win, draw and loss chances of a score: how often games of tarnwick-next's own self-play went
// each way from positions that the search scored so, with this much material on the board.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace next::eval {

// Per mille, from the side to move's view; the three always sum to 1000.
struct Wdl {
    int32_t win;
    int32_t draw;
    int32_t loss;
};

// Pawns 1, knights and bishops 3, rooks 5, queens 9, of both sides; the model's measure of how
// far the game has gone.
int32_t wdlMaterial(const Board& board);

// The chances for a search score (centipawns, side to move's view; a mate score is a certain
// result) with the board's material; material the rules call drawn (insufficient to mate) is
// a certain draw whatever the score.
Wdl wdl(int32_t score, const Board& board);
Wdl wdl(int32_t score, int32_t material);

}  // namespace next::eval
