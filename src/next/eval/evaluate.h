// Static evaluation of tarnwick-next.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "next/eval/weights.h"

namespace next {

namespace eval {

// Phase of a position with all minor and major pieces on the board; the taper runs from it
// (middlegame weights only) down to 0 (endgame weights only).
inline constexpr int32_t MAX_PHASE = 24;
// Scale of an ordinary position; drawish material scales the score down.
inline constexpr int32_t NORMAL_SCALE = 128;

// The evaluation of one position taken apart for the tuner: the score from White's side is
// (sum(coeff * mg) * phase + sum(coeff * eg) * (MAX_PHASE - phase)) / MAX_PHASE * scale /
// NORMAL_SCALE, rounded as the evaluation rounds, unless the material is a dead draw, which
// scores 0 whatever the weights.
struct Trace {
    double coeff[WEIGHT_COUNT];  // uses of each weight, White's minus Black's
    int32_t phase;
    int32_t scale;
    bool deadDraw;
};

// The tapered score from White's side given the two halves; shared by the evaluation and the
// tuner so that both round alike.
inline int32_t taper(int32_t mg, int32_t eg, int32_t phase, int32_t scale) {
    return (mg * phase + eg * (MAX_PHASE - phase)) / MAX_PHASE * scale / NORMAL_SCALE;
}

}  // namespace eval

// One per search thread: it keeps a pawn-structure cache of its own, so it is not shared
// between threads.
class Evaluator {
public:
    Evaluator();

    // Score of the position in centipawns from the point of view of the side to move, within
    // HAND_EVAL_CLAMP (score.h), so that mate scores stay apart.
    int32_t evaluate(const Board& board);

    // The same evaluation without the cache, with every weight's use written down; returns
    // the score from White's side (what evaluate gives for White to move).
    static int32_t trace(const Board& board, eval::Trace& out);

    // Pawn-structure cache entry: the pawn terms that depend on the pawns alone, from White's
    // side, and the passed pawns that the rest of the evaluation looks at again.
    struct PawnEntry {
        Bitboard whitePawns;
        Bitboard blackPawns;
        Bitboard passed[2];
        int32_t mg;
        int32_t eg;
    };

private:
    static constexpr size_t PAWN_TABLE_SIZE = 1 << 14;
    std::vector<PawnEntry> pawnTable;
};

}  // namespace next
