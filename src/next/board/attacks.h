// Board-level helpers of tarnwick-next that the shared board does not offer: attackers of a
// square, the static exchange evaluation and material tests. All work on Board's public state.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"

namespace next {

namespace detail {
constexpr std::array<std::array<Bitboard, 64>, 2> buildPawnAttacks() {
    std::array<std::array<Bitboard, 64>, 2> out{};
    for (int s = 0; s < 64; ++s) {
        const int file = s % 8, rank = s / 8;
        if (rank < 7) {
            if (file > 0) out[WHITE][s] |= Bitboard(1) << (s + 7);
            if (file < 7) out[WHITE][s] |= Bitboard(1) << (s + 9);
        }
        if (rank > 0) {
            if (file > 0) out[BLACK][s] |= Bitboard(1) << (s - 9);
            if (file < 7) out[BLACK][s] |= Bitboard(1) << (s - 7);
        }
    }
    return out;
}
}  // namespace detail

// Squares attacked by a pawn of the colour standing on the square.
inline constexpr std::array<std::array<Bitboard, 64>, 2> pawnAttacks = detail::buildPawnAttacks();

// Every piece of both colours that attacks the square with the given occupancy.
Bitboard attackersTo(const Board& board, Square square, Bitboard occupied);

// True when the side has a knight, bishop, rook or queen.
bool hasNonPawnMaterial(const Board& board, PieceColor side);

// Neither side can mate by any sequence of legal moves (bare kings, a single minor piece, or
// bishops all on squares of one colour).
bool isInsufficientMaterial(const Board& board);

// Static exchange value, for the side to move, of the capture sequence the move starts on its
// target square; true when it reaches at least the threshold.
bool seeAtLeast(const Board& board, const Move& move, int32_t threshold);

// True when the pseudo-legal move of the side to move checks the opposing king.
bool givesCheck(const Board& board, const Move& move);

// Exchange values of the pieces (the king is never really captured, so it is worth a lot).
inline constexpr int32_t SEE_VALUE[7] = {100, 320, 330, 500, 950, 20000, 0};

// A Chess960 castling, the king taking its own rook, is no capture.
inline bool isCapture(const Board& board, const Move& move) {
    const Piece moving = board.squares[move.from];
    const Piece victim = board.squares[move.to];
    return (victim != EMPTY && pieceColor[victim] != pieceColor[moving]) ||
           (pieceType[moving] == PAWN && squareFile[move.from] != squareFile[move.to]);
}

inline bool isPromotion(const Move& move) {
    return move.promotionPiece != EMPTY;
}

}  // namespace next
