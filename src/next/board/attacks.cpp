/*
 * Answers questions about a position straight from the board's bitboards: who attacks a square,
 * what material is left, whether a move checks and what an exchange yields. Nothing is played and
 * no state is kept; givesCheck and seeAtLeast instead work out the occupancy as the move would
 * leave it and pass that to the slider lookups. seeAtLeast takes its first set of attackers from
 * attackersTo, and both draw tests go through onlyKingsAndMinors.
 */
#include "next/board/attacks.h"

#include <array>

namespace next {

Bitboard attackersTo(const Board& board, Square square, Bitboard occupied) {
    const Bitboard* p = board.pieces;
    const Bitboard diagonal = p[WHITE_BISHOP] | p[BLACK_BISHOP] | p[WHITE_QUEEN] | p[BLACK_QUEEN];
    const Bitboard straight = p[WHITE_ROOK] | p[BLACK_ROOK] | p[WHITE_QUEEN] | p[BLACK_QUEEN];
    // Pawns are looked up backwards: a black pawn on e5 would capture on d4 and f4, just where
    // white pawns attacking e5 stand. The occupancy bounds the slider rays alone; the men come
    // from the board, so a caller that has lifted one must mask it out of the result.
    return (pawnCaptures[BLACK][square] & p[WHITE_PAWN]) | (pawnCaptures[WHITE][square] & p[BLACK_PAWN]) |
           (knightMoves[square] & (p[WHITE_KNIGHT] | p[BLACK_KNIGHT])) |
           (kingMoves[square] & (p[WHITE_KING] | p[BLACK_KING])) |
           (board.getBishopAttacks(square, occupied) & diagonal) |
           (board.getRookAttacks(square, occupied) & straight);
}

bool hasNonPawnMaterial(const Board& board, PieceColor side) {
    return (board.pieces[makePiece[side][KNIGHT]] | board.pieces[makePiece[side][BISHOP]] |
            board.pieces[makePiece[side][ROOK]] | board.pieces[makePiece[side][QUEEN]]) != 0;
}

namespace {

bool onlyKingsAndMinors(const Board& board) {
    const Bitboard* p = board.pieces;
    return (p[WHITE_PAWN] | p[BLACK_PAWN] | p[WHITE_ROOK] | p[BLACK_ROOK] | p[WHITE_QUEEN] | p[BLACK_QUEEN]) == 0;
}

}  // namespace

bool isMinorPieceDraw(const Board& board) {
    if (!onlyKingsAndMinors(board)) return false;
    const Bitboard* p = board.pieces;
    // The limit is per side: a knight against a bishop passes, two knights against a bare king do
    // not.
    return bitCount(p[WHITE_KNIGHT] | p[WHITE_BISHOP]) <= 1 && bitCount(p[BLACK_KNIGHT] | p[BLACK_BISHOP]) <= 1;
}

bool isInsufficientMaterial(const Board& board) {
    if (!onlyKingsAndMinors(board)) return false;
    const Bitboard* p = board.pieces;
    const Bitboard knights = p[WHITE_KNIGHT] | p[BLACK_KNIGHT];
    const Bitboard bishops = p[WHITE_BISHOP] | p[BLACK_BISHOP];
    const int32_t minors = bitCount(knights | bishops);
    // Both sides are counted together, so bare kings and a single minor end here.
    if (minors <= 1) return true;
    // Only bishops, all on one colour of square: no mate can ever be built.
    if (knights == 0 && ((bishops & DARK_SQUARES) == 0 || (bishops & ~DARK_SQUARES) == 0)) return true;
    return false;
}

bool givesCheck(const Board& board, const Move& move) {
    const PieceColor side = board.sideToMove;
    const PieceColor them = opponent(side);
    const Bitboard kingBit = board.pieces[makePiece[them][KING]];
    if (kingBit == 0) return false;
    const Square king = bitScanForward(kingBit);
    const Piece moving = board.squares[move.from];
    if (moving == EMPTY) return false;
    const PieceType placed = move.promotionPiece != EMPTY ? pieceType[move.promotionPiece] : pieceType[moving];
    const Bitboard fromBit = squareToBitboard[move.from];
    const Bitboard toBit = squareToBitboard[move.to];
    Bitboard occupied = (board.occupancy() & ~fromBit) | toBit;
    Bitboard rooks = board.pieces[makePiece[side][ROOK]] | board.pieces[makePiece[side][QUEEN]];
    Bitboard bishops = board.pieces[makePiece[side][BISHOP]] | board.pieces[makePiece[side][QUEEN]];
    // The moved slider must leave its old square here too: when a rook goes from e4 to d4 with the
    // king on e8, the ray down the e-file runs through the emptied e4 and would still find it.
    rooks &= ~fromBit;
    bishops &= ~fromBit;
    if (pieceType[moving] == PAWN && board.squares[move.to] == EMPTY && squareFile[move.from] != squareFile[move.to]) {
        // board.enPassant is the square of the pawn taken, not the target, so a line through that
        // pawn opens as well.
        occupied &= ~squareToBitboard[board.enPassant];
    }
    if (board.isCastling(move)) {
        // Only the rook can check, from its target or by what the two pieces uncover.
        const CastlingSquares c = board.castlingSquares(move);
        // Built again from the board, because move.to can be the rook's own square and the
        // occupancy above would then have the king standing there.
        occupied = (board.occupancy() & ~(fromBit | squareToBitboard[c.rookFrom])) | squareToBitboard[c.kingTo] |
                   squareToBitboard[c.rookTo];
        rooks = (rooks & ~squareToBitboard[c.rookFrom]) | squareToBitboard[c.rookTo];
        return (board.getRookAttacks(king, occupied) & rooks) || (board.getBishopAttacks(king, occupied) & bishops);
    }
    if (pieceAttacks(placed, side, move.to, occupied) & kingBit) return true;
    if (placed == ROOK || placed == QUEEN) rooks |= toBit;
    if (placed == BISHOP || placed == QUEEN) bishops |= toBit;
    // Looking outwards from the king finds the discovered checks: a ray that meets one of the
    // mover's sliders on the new occupancy is an open line.
    return (board.getRookAttacks(king, occupied) & rooks) || (board.getBishopAttacks(king, occupied) & bishops);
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
        gain += PIECE_VALUE[onSquare] - PIECE_VALUE[PAWN];
    }

    // swap: what the side that just captured stands to lose if its piece is taken next; the
    // exchange is walked until one side prefers to stop.
    int32_t swap = gain - threshold;
    if (swap < 0) return false;
    // Rook takes knight at threshold 0 gives 500 - 320 = 180, still open to a reply. Pawn takes
    // knight gives 100 - 320 = -220: the move succeeds even if the pawn is lost.
    swap = PIECE_VALUE[onSquare] - swap;
    if (swap <= 0) return true;

    occupied ^= squareToBitboard[from];
    occupied |= squareToBitboard[to];
    const Bitboard* p = board.pieces;
    const Bitboard diagonal = p[WHITE_BISHOP] | p[BLACK_BISHOP] | p[WHITE_QUEEN] | p[BLACK_QUEEN];
    const Bitboard straight = p[WHITE_ROOK] | p[BLACK_ROOK] | p[WHITE_QUEEN] | p[BLACK_QUEEN];
    // Taken after the mover has left its square, so a slider lined up behind it is already
    // included.
    Bitboard attackers = attackersTo(board, to, occupied);
    PieceColor side = pieceColor[moving];
    int32_t result = 1;

    while (true) {
        side = opponent(side);
        attackers &= occupied;
        const Bitboard mine = attackers & board.colorPieces[side];
        if (mine == 0) break;
        // result is the answer should the exchange end with this capture: 0 when the opponent took
        // last, 1 when the moving side did.
        result ^= 1;
        int type = PAWN;
        Bitboard pick = 0;
        for (; type <= KING; ++type) {
            pick = mine & p[makePiece[side][type]];
            if (pick) break;
        }
        // A king may take only when nothing can take it back.
        if (type == KING) return (attackers & board.colorPieces[opponent(side)]) ? (result ^ 1) != 0 : result != 0;
        swap = PIECE_VALUE[type] - swap;
        if (swap < result) break;
        occupied ^= pick & (0 - pick);
        // Only a man that stood on a line to the square can uncover a slider behind it, so a
        // knight needs no new lookup.
        if (type == PAWN || type == BISHOP || type == QUEEN) attackers |= board.getBishopAttacks(to, occupied) & diagonal;
        if (type == ROOK || type == QUEEN) attackers |= board.getRookAttacks(to, occupied) & straight;
    }
    return result != 0;
}

}  // namespace next
