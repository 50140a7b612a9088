// A move as the transposition table keeps it, and the one place it is written and read back.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace next {

// 16 bits: from (bits 0-5), to (6-11) and the promoted piece's type (12-15, 0 for none). No
// move is a1 to a1, the code 0.
using TableMove = uint16_t;
inline constexpr TableMove NO_TABLE_MOVE = 0;

inline TableMove encodeTableMove(const Move& m) {
    if (m.from < A1 || m.from > H8 || m.to < A1 || m.to > H8) return NO_TABLE_MOVE;
    const int promo = m.promotionPiece >= WHITE_PAWN && m.promotionPiece < EMPTY ? pieceType[m.promotionPiece] : 0;
    return static_cast<TableMove>(m.from | (m.to << 6) | (promo << 12));
}

// The move of this position that the code names, as the generators write it, if the side to
// move has it (possibly leaving its king in check, as generated moves may). A code from another
// position, or one torn by two writers, is simply no move here.
inline bool decodeTableMove(const Board& board, TableMove code, Move& move) {
    const PieceColor side = board.sideToMove;
    if (code == NO_TABLE_MOVE || (side != WHITE && side != BLACK)) return false;
    const int promo = code >> 12;
    if (promo != 0 && (promo < KNIGHT || promo > QUEEN)) return false;
    return board.findPseudoLegalMove(code & 63, (code >> 6) & 63, promo != 0 ? makePiece[side][promo] : EMPTY, move);
}

}  // namespace next
