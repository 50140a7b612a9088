// The one attack set by piece type against the generator: from every square, the generated
// moves of a piece (castling aside) land exactly where its attacks meet no piece of its own, and
// a pawn's captures exactly where its attacks meet an enemy piece.
#include "board_test_util.h"

namespace {

TEST(PieceAttacks, AgreeWithTheGeneratedMovesOfEveryPiece) {
    board_test::forRandomPositions(20260102, 200, 30, [](const Board& board) {
        const PieceColor side = board.sideToMove;
        Bitboard reached[64] = {};
        for (const Move& m : board_test::generatedMoves(board)) {
            if (!board.isCastling(m)) reached[m.from] |= squareToBitboard[m.to];
        }
        const Bitboard occupied = board.occupancy();
        for (Square from = A1; from <= H8; ++from) {
            const Piece piece = board.squares[from];
            if (piece == EMPTY || pieceColor[piece] != side) continue;
            const PieceType type = pieceType[piece];
            const Bitboard attacks = pieceAttacks(type, side, from, occupied);
            const Bitboard expected = type == PAWN ? attacks & board.colorPieces[opponent(side)]
                                                   : attacks & ~board.colorPieces[side];
            Bitboard found = reached[from];
            if (type == PAWN) {
                // Pushes and the capture en passant are the generator's own pawn rules.
                found &= board.colorPieces[opponent(side)];
            }
            ASSERT_EQ(found, expected) << board.toFen(1) << " from square " << from;
        }
    });
}

}  // namespace
