// The evaluation's weights: one table of middlegame/endgame pairs that the evaluation reads and
// the tuner (tools/next/tune, run by scripts/next-tune) rewrites. weights.cpp holds the values
// and is generated; the layout below is the one thing both sides agree on.
#pragma once

#include <cstdint>

namespace next::eval {

struct Score {
    int16_t mg;
    int16_t eg;
};

// Every group of weights with its length. Piece-square groups are indexed by the half board
// (rank * 4 + file folded onto a..d, from the owner's side); mobility groups by the number of
// reachable squares; the passed-pawn and connected groups by the pawn's rank from its owner's
// side; the threat groups by the type of the attacked piece; king attack and safe checks by
// the attacker's type (knight, bishop, rook, queen).
#define NEXT_EVAL_GROUPS(X)   \
    X(MATERIAL, 5)            \
    X(PST_PAWN, 32)           \
    X(PST_KNIGHT, 32)         \
    X(PST_BISHOP, 32)         \
    X(PST_ROOK, 32)           \
    X(PST_QUEEN, 32)          \
    X(PST_KING, 32)           \
    X(KNIGHT_MOBILITY, 9)     \
    X(BISHOP_MOBILITY, 14)    \
    X(ROOK_MOBILITY, 15)      \
    X(QUEEN_MOBILITY, 28)     \
    X(PASSED_RANK, 8)         \
    X(PASSED_FREE, 8)         \
    X(PASSED_SAFE_PUSH, 8)    \
    X(PASSED_OWN_KING, 8)     \
    X(PASSED_THEIR_KING, 8)   \
    X(CONNECTED, 8)           \
    X(ISOLATED, 1)            \
    X(DOUBLED, 1)             \
    X(BACKWARD, 1)            \
    X(KING_ATTACK, 4)         \
    X(SAFE_CHECK, 4)          \
    X(PAWN_SHIELD, 3)         \
    X(PAWN_STORM, 3)          \
    X(KING_OPEN_FILE, 1)      \
    X(KING_HALF_OPEN_FILE, 1) \
    X(BISHOP_PAIR, 1)         \
    X(ROOK_OPEN_FILE, 1)      \
    X(ROOK_HALF_OPEN_FILE, 1) \
    X(KNIGHT_OUTPOST, 1)      \
    X(BISHOP_OUTPOST, 1)      \
    X(THREAT_BY_PAWN, 6)      \
    X(THREAT_BY_MINOR, 6)     \
    X(THREAT_BY_ROOK, 6)      \
    X(HANGING, 1)             \
    X(TEMPO, 1)

// W_<GROUP> is the index of the group's first weight in WEIGHTS.
enum WeightIndex : int {
#define NEXT_EVAL_INDEX(name, count) W_##name, W_##name##_LAST = W_##name + (count)-1,
    NEXT_EVAL_GROUPS(NEXT_EVAL_INDEX)
#undef NEXT_EVAL_INDEX
        WEIGHT_COUNT
};

struct WeightGroup {
    const char* name;
    int begin;
    int count;
};

inline constexpr WeightGroup WEIGHT_GROUPS[] = {
#define NEXT_EVAL_GROUP(name, count) {#name, W_##name, count},
    NEXT_EVAL_GROUPS(NEXT_EVAL_GROUP)
#undef NEXT_EVAL_GROUP
};

extern const Score WEIGHTS[WEIGHT_COUNT];

}  // namespace next::eval
