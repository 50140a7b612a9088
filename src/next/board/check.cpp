#include "next/board/check.h"

namespace next {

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
    rooks &= ~fromBit;
    bishops &= ~fromBit;
    if (pieceType[moving] == PAWN && board.squares[move.to] == EMPTY && squareFile[move.from] != squareFile[move.to]) {
        occupied &= ~squareToBitboard[board.enPassant];
    }
    if (board.isCastling(move)) {
        // Only the rook can check, from its target or by what the two pieces uncover.
        const CastlingSquares c = board.castlingSquares(move);
        occupied = (board.occupancy() & ~(fromBit | squareToBitboard[c.rookFrom])) | squareToBitboard[c.kingTo] |
                   squareToBitboard[c.rookTo];
        rooks = (rooks & ~squareToBitboard[c.rookFrom]) | squareToBitboard[c.rookTo];
        return (board.getRookAttacks(king, occupied) & rooks) || (board.getBishopAttacks(king, occupied) & bishops);
    }
    // Direct: the placed man attacks the king from its target. A slider is looked at only when
    // its target shares a line with the king, which most moves' targets do not.
    switch (placed) {
        case PAWN:
            if (pawnCaptures[side][move.to] & kingBit) return true;
            break;
        case KNIGHT:
            if (knightMoves[move.to] & kingBit) return true;
            break;
        case BISHOP:
            if ((diagonalLines[king] & toBit) && (board.getBishopAttacks(move.to, occupied) & kingBit)) return true;
            break;
        case ROOK:
            if ((straightLines[king] & toBit) && (board.getRookAttacks(move.to, occupied) & kingBit)) return true;
            break;
        case QUEEN:
            if ((queenLines[king] & toBit) && (pieceAttacks(QUEEN, side, move.to, occupied) & kingBit)) return true;
            break;
        case KING:
            if (kingMoves[move.to] & kingBit) return true;
            break;
        default:
            break;
    }
    // Discovered: a slider behind a square the move emptied (its origin, or the pawn taken en
    // passant). The king was not in check before the move, so no other line can see it now.
    const Bitboard emptied = board.occupancy() & ~occupied;
    if ((emptied & diagonalLines[king]) && (bishops & diagonalLines[king]) &&
        (board.getBishopAttacks(king, occupied) & bishops)) {
        return true;
    }
    return (emptied & straightLines[king]) && (rooks & straightLines[king]) && (board.getRookAttacks(king, occupied) & rooks);
}

}  // namespace next
