// The scale every score of tarnwick-next lives on: centipawns from the side to move's view,
// with the mate scores above every evaluation, the search's window ends above every score, and
// the mark of a missing evaluation outside them all. The limits are tied to each other here, so
// that a change to one that breaks the others fails to compile.
#pragma once

#include <cstdint>
#include <limits>

namespace next {

// Deepest ply the search reaches; its stacks and the mate scores are sized by it.
inline constexpr int MAX_PLY = 120;

// Being mated at the root; a mate in n plies scores MATE_SCORE - n for the winner.
inline constexpr int32_t MATE_SCORE = 32000;
// The lowest mate score: every score at or beyond it (in either sign) is a mate found within
// the search's plies, with room to spare for the distances the table adds and removes.
inline constexpr int32_t MATE_BOUND = MATE_SCORE - 2 * MAX_PLY;
// Beyond every score: the open ends of the search window.
inline constexpr int32_t INFINITE_SCORE = MATE_SCORE + 1;
// The evaluation of a node that has none (in check, or not yet worked out): below every score.
inline constexpr int32_t NO_EVAL = -INFINITE_SCORE - 1;

// No static evaluation, hand-written or by the net, goes beyond this in either sign.
inline constexpr int32_t EVALUATION_LIMIT = 20000;
// Where the hand-written evaluation clamps its sum, and where the net clamps its output.
inline constexpr int32_t HAND_EVAL_CLAMP = 15000;
inline constexpr int32_t NET_EVAL_CLAMP = 12000;

static_assert(EVALUATION_LIMIT < MATE_BOUND, "every evaluation stays below the lowest mate score");
static_assert(HAND_EVAL_CLAMP <= EVALUATION_LIMIT, "the hand-written evaluation's clamp is within the limit");
static_assert(NET_EVAL_CLAMP <= EVALUATION_LIMIT, "the net's clamp is within the evaluation limit");
static_assert(-NO_EVAL <= -int32_t(std::numeric_limits<int16_t>::min()) &&
                  INFINITE_SCORE <= std::numeric_limits<int16_t>::max(),
              "the table's stored score and evaluation fit int16, the missing evaluation included");
static_assert(NO_EVAL < -INFINITE_SCORE, "no score is taken for a missing evaluation");

inline bool isMateScore(int32_t score) {
    return score >= MATE_BOUND || score <= -MATE_BOUND;
}

// Moves to the mate a mate score means: positive when the side to move mates, negative when it
// is mated (a mated score is always an even number of plies away, so both halves agree).
inline int32_t mateMoves(int32_t score) {
    return score > 0 ? (MATE_SCORE - score + 1) / 2 : -((MATE_SCORE + score + 1) / 2);
}

}  // namespace next
