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

CheckSquares checkSquares(const Board& board) {
    CheckSquares out;
    const PieceColor side = board.sideToMove;
    const PieceColor them = opponent(side);
    const Bitboard kingBit = board.pieces[makePiece[them][KING]];
    if (kingBit == 0) return out;
    const Square king = bitScanForward(kingBit);
    const Bitboard occupied = board.occupancy();
    const Bitboard diagonal = board.getBishopAttacks(king, occupied);
    const Bitboard straight = board.getRookAttacks(king, occupied);
    out.king = king;
    out.direct[PAWN] = pawnCaptures[them][king];
    out.direct[KNIGHT] = knightMoves[king];
    out.direct[BISHOP] = diagonal;
    out.direct[ROOK] = straight;
    out.direct[QUEEN] = diagonal | straight;
    out.direct[KING] = kingMoves[king];
    const Bitboard queens = board.pieces[makePiece[side][QUEEN]];
    const Bitboard own = board.colorPieces[side];
    // A slider on the king's line, seen from both ends: the squares both reach hold one man
    // only when exactly one stands between them.
    for (Bitboard s = diagonalLines[king] & (board.pieces[makePiece[side][BISHOP]] | queens); s; s &= s - 1) {
        out.discoverers |= diagonal & board.getBishopAttacks(bitScanForward(s), occupied) & own;
    }
    for (Bitboard s = straightLines[king] & (board.pieces[makePiece[side][ROOK]] | queens); s; s &= s - 1) {
        out.discoverers |= straight & board.getRookAttacks(bitScanForward(s), occupied) & own;
    }
    return out;
}

bool givesCheck(const Board& board, const CheckSquares& squares, const Move& move) {
    if (squares.king == NO_SQUARE) return false;
    const Piece moving = board.squares[move.from];
    if (moving == EMPTY) return false;
    const PieceType type = pieceType[moving];
    // Promotions, en passant and castling change more than one square's man: the full answer.
    if (move.promotionPiece != EMPTY || board.isCastling(move) ||
        (type == PAWN && board.squares[move.to] == EMPTY && squareFile[move.from] != squareFile[move.to])) {
        return givesCheck(board, move);
    }
    if (squares.direct[type] & squareToBitboard[move.to]) return true;
    if ((squares.discoverers & squareToBitboard[move.from]) == 0) return false;
    // A shielding man uncovers the king unless it stays on the line it shields.
    const int32_t fileFrom = squareFile[move.from] - squareFile[squares.king];
    const int32_t rankFrom = squareRank[move.from] - squareRank[squares.king];
    const int32_t fileTo = squareFile[move.to] - squareFile[squares.king];
    const int32_t rankTo = squareRank[move.to] - squareRank[squares.king];
    return fileFrom * rankTo != fileTo * rankFrom;
}

}  // namespace next
