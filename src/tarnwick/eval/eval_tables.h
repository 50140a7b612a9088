// Tables of the static evaluation.
#pragma once

#include <array>
#include <cstdint>

#include "board/types.h"

typedef std::array<std::array<int32_t, 64>, 13> PieceSquareTable;

extern const std::array<int32_t, 13> endgamePieceValue;
extern const PieceSquareTable openingPieceSquare;
extern const PieceSquareTable endgamePieceSquare;
extern const std::array<std::array<Bitboard, 64>, 2> passedPawnMask;
extern const std::array<Bitboard, 64> adjacentFilesMask;

constexpr Bitboard lightSquares = LIGHT_SQUARES;
constexpr Bitboard darkSquares = DARK_SQUARES;

// Opening and endgame values blended for one move counter: every material and piece-square
// value the evaluation needs at that counter, each already truncated.
struct BlendSlice {
    int32_t material[13];
    int16_t square[13][64];
    // The material and square value of a man together, which is all the evaluation adds for it
    // outside the endgame cut-off: one load per man instead of two. Entry piece * 64 + square,
    // one flat row so that a pass reads it and a table of the same shape with one index.
    int16_t value[13 * 64];
};

// The blend slid toward the endgame by move counter c: the real number o + (e - o) / (60 - c),
// truncated toward zero, for any c below 60; the endgame value from 60 on.
int32_t blendValue(int32_t opening, int32_t endgame, int32_t counter);

// Slices for counters 0..59, built at compile time so that evaluation does no division.
extern const std::array<BlendSlice, 60> counterSlices;

// The pure endgame values, used from counter 60 on and in the endgame stage.
extern const BlendSlice endgameSlice;

// Fills a slice by the formula; for counters the precomputed slices do not cover.
void fillBlendSlice(BlendSlice& slice, int32_t counter);
