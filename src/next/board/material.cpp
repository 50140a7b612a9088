/*
 * Tells whether a side has more than king and pawns by joining its four piece bitboards.
 */
#include "next/board/material.h"

namespace next {

bool hasNonPawnMaterial(const Board& board, PieceColor side) {
    return (board.pieces[makePiece[side][KNIGHT]] | board.pieces[makePiece[side][BISHOP]] |
            board.pieces[makePiece[side][ROOK]] | board.pieces[makePiece[side][QUEEN]]) != 0;
}

}  // namespace next
