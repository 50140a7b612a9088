/*
 * Settles whether a move's exchange on its target square reaches a threshold, without playing it
 * out on the board. seeAtLeast tries two quick bounds first, then lets the sides capture in turn,
 * cheapest man first, lifting each from a local occupancy so that sliders behind it join the
 * attackers.
 */
#include "next/board/see.h"

#include "next/board/material.h"

namespace next {

Bitboard attackersTo(const Board& board, Square square, Bitboard occupied) {
    const Bitboard* p = board.pieces;
    const Bitboard diagonal = p[WHITE_BISHOP] | p[BLACK_BISHOP] | p[WHITE_QUEEN] | p[BLACK_QUEEN];
    const Bitboard straight = p[WHITE_ROOK] | p[BLACK_ROOK] | p[WHITE_QUEEN] | p[BLACK_QUEEN];
    return (pawnCaptures[BLACK][square] & p[WHITE_PAWN]) | (pawnCaptures[WHITE][square] & p[BLACK_PAWN]) |
           (knightMoves[square] & (p[WHITE_KNIGHT] | p[BLACK_KNIGHT])) |
           (kingMoves[square] & (p[WHITE_KING] | p[BLACK_KING])) |
           (board.getBishopAttacks(square, occupied) & diagonal) |
           (board.getRookAttacks(square, occupied) & straight);
}

bool seeAtLeast(const Board& board, const Move& move, int32_t threshold) {
    const Square from = move.from;
    const Square to = move.to;
    const Piece moving = board.squares[from];
    if (moving == EMPTY) return threshold <= 0;
    // Castling moves nothing onto an attacked square worth reckoning.
    if (board.isCastling(move)) return threshold <= 0;

    int32_t gain = 0;
    Bitboard occupied = board.occupancy();
    if (board.squares[to] != EMPTY) {
        gain = PIECE_VALUE[pieceType[board.squares[to]]];
    } else if (pieceType[moving] == PAWN && squareFile[from] != squareFile[to]) {
        gain = PIECE_VALUE[PAWN];
        occupied ^= squareToBitboard[board.enPassant];
    }
    PieceType onSquare = pieceType[moving];
    if (move.promotionPiece != EMPTY) {
        onSquare = pieceType[move.promotionPiece];
        // The pawn turns into the new piece, so a queen adds 950 - 100 = 850 on top of anything
        // captured.
        gain += PIECE_VALUE[onSquare] - PIECE_VALUE[PAWN];
    }

    // swap: what the side that just captured stands to lose if its piece is taken next; the
    // exchange is walked until one side prefers to stop.
    int32_t swap = gain - threshold;
    // Too little even if the piece is never retaken.
    if (swap < 0) return false;
    swap = PIECE_VALUE[onSquare] - swap;
    if (swap <= 0) return true;

    occupied ^= squareToBitboard[from];
    occupied |= squareToBitboard[to];
    const Bitboard* p = board.pieces;
    const Bitboard diagonal = p[WHITE_BISHOP] | p[BLACK_BISHOP] | p[WHITE_QUEEN] | p[BLACK_QUEEN];
    const Bitboard straight = p[WHITE_ROOK] | p[BLACK_ROOK] | p[WHITE_QUEEN] | p[BLACK_QUEEN];
    Bitboard attackers = attackersTo(board, to, occupied);
    PieceColor side = pieceColor[moving];
    int32_t result = 1;

    while (true) {
        side = opponent(side);
        // Drops the men already used up, which the lookups still report because they read the
        // board's piece sets.
        attackers &= occupied;
        const Bitboard mine = attackers & board.colorPieces[side];
        if (mine == 0) break;
        result ^= 1;
        int type = PAWN;
        Bitboard pick = 0;
        // Relies on PieceType running from the cheapest man to the king.
        for (; type <= KING; ++type) {
            pick = mine & p[makePiece[side][type]];
            if (pick) break;
        }
        // A king may take only when nothing can take it back.
        if (type == KING) return (attackers & board.colorPieces[opponent(side)]) ? (result ^ 1) != 0 : result != 0;
        swap = PIECE_VALUE[type] - swap;
        // Comparing with result gives an exact tie to the moving side. Rook takes a pawn guarded
        // by a rook, threshold 0: swap is 500 - 100 = 400, then 500 - 400 = 100 after the reply,
        // so the walk goes on. With a second rook to retake, result ends at 1; without one it
        // stays 0.
        if (swap < result) break;
        // Lifts a single man, the lowest set bit, even when several of the type attack.
        occupied ^= pick & (0 - pick);
        if (type == PAWN || type == BISHOP || type == QUEEN) attackers |= board.getBishopAttacks(to, occupied) & diagonal;
        if (type == ROOK || type == QUEEN) attackers |= board.getRookAttacks(to, occupied) & straight;
    }
    return result != 0;
}

}  // namespace next
