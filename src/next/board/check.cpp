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
    if (pieceAttacks(placed, side, move.to, occupied) & kingBit) return true;
    if (placed == ROOK || placed == QUEEN) rooks |= toBit;
    if (placed == BISHOP || placed == QUEEN) bishops |= toBit;
    return (board.getRookAttacks(king, occupied) & rooks) || (board.getBishopAttacks(king, occupied) & bishops);
}

}  // namespace next
