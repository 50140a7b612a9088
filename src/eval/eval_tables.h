// Tables of the static evaluation.
#pragma once

#include <cstdint>

#include "board/types.h"

// Declares lookup tables for evaluation, indexed by square and by piece or side, and defines two
// complementary square-colour masks.
extern const int32_t endgamePieceValue[13];
extern const int32_t openingPieceSquare[13][64];
extern const int32_t endgamePieceSquare[13][64];
extern const Bitboard passedPawnMask[2][64];
extern const Bitboard adjacentFilesMask[64];

constexpr Bitboard lightSquares = 0x55AA55AA55AA55AAULL;
constexpr Bitboard darkSquares = 0xAA55AA55AA55AA55ULL;
