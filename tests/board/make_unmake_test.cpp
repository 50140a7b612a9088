/*
 * Plays moves on a board and takes them back, checking the key, rights, clock and history after
 * the move and the whole board after the take-back. The usual path is to copy the board, make the
 * move with a fresh MoveBackup, compare the fields with expected values and the key with
 * generateKey, then undo with the same backup and compare with the copy. A backup fits the board
 * only as its own move left it, so deeper moves have to be undone first. One sweep runs through
 * whole move lists; the other tests set single moves against results worked out by hand.
 */
#include "board_test_util.h"

namespace {

using board_test::boardFromFen;
using board_test::generatedMoves;
using board_test::invariantsHold;
using board_test::sameBoard;

// Positions chosen so that every kind of move occurs: castling both ways for both colours,
// en passant both ways, promotions with and without capture, rook captures on all corners,
// and a castled side that later moves.
const std::vector<std::string> variedPositions = {
    START_POSITION_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "rnbqkb1r/ppppp1pp/7n/4Pp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq - 0 1",
    "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R b KQkq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// Makes and takes back every generated move, checking the key after the make and the whole
// board after the take-back; recurses to the given depth.
void checkAllMoves(Board& board, int depth, const std::string& fen) {
    // Each level of the recursion keeps its own reference, so a reply is compared with the
    // position it started from and not with the root.
    const Board before = board;
    for (const Move& m : generatedMoves(board)) {
        // The hint has to be asked for while the move is still unplayed.
        const uint64_t hint = board.keyHintAfter(m);
        // Worked out before the move, because the empty destination is what gives en passant away.
        // The low three bits of a square are its file: d4e3 gives 27 ^ 20 = 15, low bits 7, so the
        // file changes; e2e4 gives 12 ^ 28 = 16, low bits 0, a plain push.
        const bool enPassantCapture = (board.squares[m.from] == WHITE_PAWN || board.squares[m.from] == BLACK_PAWN) &&
                                      board.squares[m.to] == EMPTY && ((m.from ^ m.to) & 7) != 0;
        // A normal king step changes the square number by 1, 7, 8 or 9, so a difference of 2 can
        // only be castling.
        const bool castling = (board.squares[m.from] == WHITE_KING || board.squares[m.from] == BLACK_KING) &&
                              (m.to - m.from == 2 || m.from - m.to == 2);
        MoveBackup backup;
        board.doMove(m, backup);
        ASSERT_EQ(board.key, board.generateKey()) << fen << " after " << moveToString(m);
        // The prefetch hint is the real key wherever it claims to be.
        if (m.promotionPiece == EMPTY && !enPassantCapture && !castling &&
            board.castleRights[WHITE] == before.castleRights[WHITE] &&
            board.castleRights[BLACK] == before.castleRights[BLACK]) {
            // Promotions, en passant, castling and moves that change a castling right are left out
            // above; for those the hint may differ from the key.
            ASSERT_EQ(hint, board.key) << fen << " after " << moveToString(m);
        }
        ASSERT_TRUE(invariantsHold(board, KEY_HISTORY_SIZE - 1)) << fen << " after " << moveToString(m);
        ASSERT_EQ(board.keyHistory[board.moveCounter], board.key ^ sideKey) << fen << " " << moveToString(m);
        ASSERT_EQ(board.moveCounter, before.moveCounter + 1);
        // Recurses while the move still stands, and the text grows with it so that a failure names
        // the whole line. Moves are not filtered for legality, so replies also run from positions
        // where a king was left attacked.
        if (depth > 1) checkAllMoves(board, depth - 1, fen + " " + moveToString(m));
        board.undoMove(backup);
        ASSERT_TRUE(sameBoard(board, before)) << fen << " take-back of " << moveToString(m);
    }
}

// Looks the move up with findLegalMove and leaves the filled backup to the caller for undoMove.
// The fifth letter only tells q from the rest: b2a1n, like any other letter, asks for a knight, in
// the colour of the side to move.
Move play(Board& board, const std::string& text, MoveBackup& backup) {
    Move move{};
    const bool found = board.findLegalMove(parseSquare(text, 0), parseSquare(text, 2),
                                           text.size() > 4 ? makePiece[board.sideToMove][text[4] == 'q' ? QUEEN : KNIGHT]
                                                           : EMPTY,
                                           move);
    EXPECT_TRUE(found) << text;
    board.doMove(move, backup);
    return move;
}

}  // namespace

TEST(MakeUnmake, EveryMoveOfVariedPositionsRestoresTheBoardExactly) {
    for (const std::string& fen : variedPositions) {
        Board board = boardFromFen(fen);
        checkAllMoves(board, 2, fen);
    }
}

TEST(MakeUnmake, DoubleStepsSetEnPassantAndItsKeyComponent) {
    Board board;
    board.playMoves("e2e4 e7e6 d2d4 d7d5");
    // The field names the square of the pawn that made the double step, d5, not the square d6 it
    // passed over.
    EXPECT_EQ(board.enPassant, D5);
    EXPECT_EQ(board.key, board.generateKey());
    // Clearing the field in a copy gives the key without its en passant part, so the XOR of both
    // keys leaves just that part. Index 3 is the d-file, counting from a = 0. The part is present
    // although no white pawn stands on the fifth rank to take.
    Board withoutFile = board;
    withoutFile.enPassant = NO_SQUARE;
    EXPECT_EQ(board.key ^ withoutFile.generateKey(), enPassantKey[3]);
    board.playMoves("g1f3");
    EXPECT_EQ(board.enPassant, NO_SQUARE);
    EXPECT_EQ(board.key, board.generateKey());
}

TEST(MakeUnmake, CastlingMovesTheRookAndTakingItBackRestoresIt) {
    struct Case {
        const char* fen;
        const char* move;
        Square rookFrom;
        Square rookTo;
    };
    const std::vector<Case> cases = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", H1, F1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", A1, D1},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", H8, F8},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", A8, D8},
    };
    for (const Case& c : cases) {
        Board board = boardFromFen(c.fen);
        const Board before = board;
        // Read before the move, since doMove passes the turn to the other side.
        const PieceColor side = board.sideToMove;
        MoveBackup backup;
        play(board, c.move, backup);
        EXPECT_EQ(board.squares[c.rookFrom], EMPTY) << c.move;
        EXPECT_EQ(board.squares[c.rookTo], makePiece[side][ROOK]) << c.move;
        EXPECT_TRUE(board.hasCastled[side]) << c.move;
        EXPECT_FALSE(board.hasCastled[opponent(side)]) << c.move;
        EXPECT_EQ(board.castleRights[side], NO_CASTLE) << c.move;
        EXPECT_EQ(board.castleRights[opponent(side)], BOTH_SIDE_CASTLE) << c.move;
        const bool kingSide = c.rookFrom == H1 || c.rookFrom == H8;
        // Exactly one of the four flags may be set. For e8c8 the rook starts on a8, so kingSide is
        // false and side is BLACK, which leaves only blackCastledQueenSide true.
        EXPECT_EQ(backup.whiteCastledKingSide, side == WHITE && kingSide) << c.move;
        EXPECT_EQ(backup.whiteCastledQueenSide, side == WHITE && !kingSide) << c.move;
        EXPECT_EQ(backup.blackCastledKingSide, side == BLACK && kingSide) << c.move;
        EXPECT_EQ(backup.blackCastledQueenSide, side == BLACK && !kingSide) << c.move;
        EXPECT_EQ(backup.movingPiece, makePiece[side][KING]) << c.move;
        EXPECT_EQ(board.key, board.generateKey()) << c.move;
        board.undoMove(backup);
        EXPECT_TRUE(sameBoard(board, before)) << c.move;
    }
}

TEST(MakeUnmake, RookMovesAndRookCapturesClearOnlyTheirOwnRight) {
    struct Case {
        const char* fen;
        const char* move;
        CastleRight white;
        CastleRight black;
    };
    // A right goes when a move starts or ends on its rook's corner. In h1h8 both happen: White's
    // king side goes with the rook that left h1, Black's with the rook taken on h8, so each keeps
    // QUEEN_SIDE_CASTLE. Captures by a bishop or a promoting pawn count in the same way, and a
    // king move such as e1f1 clears both rights of its side.
    const std::vector<Case> cases = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", KING_SIDE_CASTLE, BOTH_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h5", QUEEN_SIDE_CASTLE, BOTH_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", QUEEN_SIDE_CASTLE, QUEEN_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", KING_SIDE_CASTLE, KING_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", NO_CASTLE, BOTH_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8a1", KING_SIDE_CASTLE, KING_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8g8", BOTH_SIDE_CASTLE, QUEEN_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8d8", BOTH_SIDE_CASTLE, NO_CASTLE},
        {"r3k2r/6P1/8/8/8/8/8/R3K2R w KQkq - 0 1", "g7h8q", BOTH_SIDE_CASTLE, QUEEN_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/8/1p6/R3K2R b KQkq - 0 1", "b2a1n", KING_SIDE_CASTLE, BOTH_SIDE_CASTLE},
        {"r3k2r/8/8/8/8/2B5/8/R3K2R w KQkq - 0 1", "c3h8", BOTH_SIDE_CASTLE, QUEEN_SIDE_CASTLE},
    };
    for (const Case& c : cases) {
        Board board = boardFromFen(c.fen);
        const Board before = board;
        MoveBackup backup;
        play(board, c.move, backup);
        EXPECT_EQ(board.castleRights[WHITE], c.white) << c.fen << " " << c.move;
        EXPECT_EQ(board.castleRights[BLACK], c.black) << c.fen << " " << c.move;
        EXPECT_EQ(board.key, board.generateKey()) << c.move;
        EXPECT_TRUE(invariantsHold(board)) << c.move;
        board.undoMove(backup);
        EXPECT_TRUE(sameBoard(board, before)) << c.move;
    }
}

TEST(MakeUnmake, HalfMoveClockCountsQuietPiecesAndResetsOnPawnsAndCaptures) {
    struct Case {
        const char* move;
        int32_t after;
    };
    const std::string fen = "4k3/8/8/3p4/4P3/8/8/4K1N1 w - - 7 20";
    const std::vector<Case> cases = {{"g1f3", 8}, {"e1d2", 8}, {"e4e5", 0}, {"e4d5", 0}};
    for (const Case& c : cases) {
        Board board = boardFromFen(fen);
        MoveBackup backup;
        play(board, c.move, backup);
        EXPECT_EQ(board.halfMoveClock, c.after) << c.move;
        board.undoMove(backup);
        // After a reset to 0 the old 7 cannot be worked out from the position, so it has to come
        // back from what doMove saved.
        EXPECT_EQ(board.halfMoveClock, 7) << c.move;
    }
}

TEST(MakeUnmake, EnPassantCaptureRemovesThePawnBesideAndTakeBackRestoresBoth) {
    Board board = boardFromFen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    board.playMoves("e2e4");
    const Board before = board;
    MoveBackup backup;
    play(board, "d4e3", backup);
    EXPECT_TRUE(backup.hasCapture);
    EXPECT_EQ(backup.capturedPiece, WHITE_PAWN);
    // The captured pawn is not on the destination: the black pawn lands on e3 while the white one
    // vanishes from e4. The take-back depends on this separate square.
    EXPECT_EQ(backup.capturedSquare, E4);
    EXPECT_EQ(board.squares[E4], EMPTY);
    EXPECT_EQ(board.squares[E3], BLACK_PAWN);
    EXPECT_EQ(board.pieces[WHITE_PAWN], 0u);
    EXPECT_EQ(board.halfMoveClock, 0);
    EXPECT_EQ(board.key, board.generateKey());
    board.undoMove(backup);
    EXPECT_TRUE(sameBoard(board, before));
    EXPECT_EQ(board.squares[E4], WHITE_PAWN);
    EXPECT_EQ(board.squares[D4], BLACK_PAWN);
}

TEST(MakeUnmake, PromotionWithCaptureReplacesThePawnAndTakeBackRestoresBoth) {
    Board board = boardFromFen("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    const Board before = board;
    MoveBackup backup;
    // Written by hand in place of a lookup, so the piece and the type have to fit the board: a
    // white queen, and a capture because a8 is occupied.
    const Move move = {B7, A8, WHITE_QUEEN, NO_SCORE, PROMOTION_CAPTURE};
    board.doMove(move, backup);
    EXPECT_TRUE(backup.hasPromotion);
    EXPECT_TRUE(backup.hasCapture);
    EXPECT_EQ(backup.capturedPiece, BLACK_ROOK);
    EXPECT_EQ(board.squares[A8], WHITE_QUEEN);
    EXPECT_EQ(board.squares[B7], EMPTY);
    EXPECT_EQ(board.pieces[BLACK_ROOK], 0u);
    EXPECT_EQ(board.pieces[WHITE_PAWN], 0u);
    EXPECT_EQ(board.key, board.generateKey());
    board.undoMove(backup);
    EXPECT_TRUE(sameBoard(board, before));
}

TEST(MakeUnmake, NullMoveClearsEnPassantAndIsTakenBackExactly) {
    Board board = boardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 4 9");
    const Board before = board;
    MoveBackup backup;
    board.doNullMove(backup);
    EXPECT_EQ(board.enPassant, NO_SQUARE);
    EXPECT_EQ(board.sideToMove, WHITE);
    // The last FEN field, 9, is where the counter starts, and the null move counts as one ply. The
    // half-move clock stays at 4.
    EXPECT_EQ(board.moveCounter, 10);
    EXPECT_EQ(board.halfMoveClock, 4);
    EXPECT_EQ(board.key, board.generateKey());
    EXPECT_EQ(board.keyHistory[10], board.key ^ sideKey);
    EXPECT_FALSE(backup.whiteCastledKingSide || backup.whiteCastledQueenSide || backup.blackCastledKingSide ||
                 backup.blackCastledQueenSide);
    board.undoNullMove(backup);
    EXPECT_TRUE(sameBoard(board, before));
}

TEST(MakeUnmake, KeyHistoryHoldsTheGameLineForRepetitions) {
    Board board;
    board.playMoves("g1f3 g8f6 f3g1 f6g8");
    EXPECT_EQ(board.moveCounter, 5);
    const Board start;
    // Back at the start position with White to move: its key stands four entries back too.
    EXPECT_EQ(board.key, start.key);
    EXPECT_EQ(board.keyHistory[5], board.key ^ sideKey);
    // Entry 1 holds the start key as it is, while entries written by a move carry sideKey as well.
    // The two therefore differ by sideKey although the positions are equal, and the last check
    // takes it out before comparing.
    EXPECT_EQ(board.keyHistory[1], start.key);
    EXPECT_EQ(board.keyHistory[5] ^ sideKey, board.keyHistory[1]);
}
