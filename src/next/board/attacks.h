// Board-level helpers of tarnwick-next that the shared board does not offer: attackers of a
// square, the static exchange evaluation and material tests. All work on Board's public state.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"

namespace next {

// Every piece of both colours that attacks the square with the given occupancy.
Bitboard attackersTo(const Board& board, Square square, Bitboard occupied);

// True when the side has a knight, bishop, rook or queen.
bool hasNonPawnMaterial(const Board& board, PieceColor side);

// Neither side can mate by any sequence of legal moves (bare kings, a single minor piece, or
// bishops all on squares of one colour): the game is drawn by rule. The one test of it that
// the search, the evaluation and the tools share.
bool isInsufficientMaterial(const Board& board);

// No pawns, rooks or queens and at most one minor piece a side: drawn in practice even where a
// mate could still be helped along (a knight against a bishop), so the evaluation scores it 0.
bool isMinorPieceDraw(const Board& board);

// Static exchange value, for the side to move, of the capture sequence the move starts on its
// target square; true when it reaches at least the threshold.
bool seeAtLeast(const Board& board, const Move& move, int32_t threshold);

// True when the pseudo-legal move of the side to move checks the opposing king.
bool givesCheck(const Board& board, const Move& move);

// tarnwick-next's own piece values, by PieceType, for exchanges and for weighing material in
// the evaluation's scaling (the king is never really captured, so it is worth a lot). They are
// not the board's pieceValue, which the first engine's generator and evaluation are fixed to.
inline constexpr int32_t PIECE_VALUE[7] = {100, 320, 330, 500, 950, 20000, 0};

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
