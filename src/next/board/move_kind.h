// What kind of move a generated move is, as the search and the tools tell them apart.
#pragma once

#include "board/board.h"

namespace next {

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
