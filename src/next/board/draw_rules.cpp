/*
 * Recognises drawn material by counting men on the bitboards. Both tests first rule out pawns,
 * rooks and queens, then differ in how they count the minor pieces.
 */
#include "next/board/draw_rules.h"

namespace next {

namespace {

bool onlyKingsAndMinors(const Board& board) {
    const Bitboard* p = board.pieces;
    return (p[WHITE_PAWN] | p[BLACK_PAWN] | p[WHITE_ROOK] | p[BLACK_ROOK] | p[WHITE_QUEEN] | p[BLACK_QUEEN]) == 0;
}

}  // namespace

bool isMinorPieceDraw(const Board& board) {
    if (!onlyKingsAndMinors(board)) return false;
    const Bitboard* p = board.pieces;
    // Two bishops of one side fail here even on one colour of square; isInsufficientMaterial
    // catches those.
    return bitCount(p[WHITE_KNIGHT] | p[WHITE_BISHOP]) <= 1 && bitCount(p[BLACK_KNIGHT] | p[BLACK_BISHOP]) <= 1;
}

bool isInsufficientMaterial(const Board& board) {
    if (!onlyKingsAndMinors(board)) return false;
    const Bitboard* p = board.pieces;
    const Bitboard knights = p[WHITE_KNIGHT] | p[BLACK_KNIGHT];
    const Bitboard bishops = p[WHITE_BISHOP] | p[BLACK_BISHOP];
    const int32_t minors = bitCount(knights | bishops);
    if (minors <= 1) return true;
    // Only bishops, all on one colour of square: no mate can ever be built.
    if (knights == 0 && ((bishops & DARK_SQUARES) == 0 || (bishops & ~DARK_SQUARES) == 0)) return true;
    // A knight against a bishop ends here, as does a bishop pair.
    return false;
}

}  // namespace next
