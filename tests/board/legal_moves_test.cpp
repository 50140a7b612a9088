// The one legal-move list the engines and tools share, against the board's own perft and
// against making every generated move and testing the king.
#include "board/legal_moves.h"

#include "board_test_util.h"

namespace {

// Leaves of the legal tree, every ply taken from the list alone.
uint64_t listPerft(Board& board, int depth) {
    if (depth <= 0) return 1;
    uint64_t leaves = 0;
    for (const Move& m : LegalMoves(board)) {
        MoveBackup backup;
        board.doMove(m, backup);
        leaves += listPerft(board, depth - 1);
        board.undoMove(backup);
    }
    return leaves;
}

// Rows up to this many leaves make every move of the tree, quickly enough for the fast suite.
constexpr uint64_t MOST_LEAVES = 200000;

TEST(LegalMoves, ReproduceThePerftTable) {
    const std::vector<board_test::PerftRow> rows = board_test::perftRows();
    ASSERT_FALSE(rows.empty());
    for (const board_test::PerftRow& row : rows) {
        if (row.nodes > MOST_LEAVES) continue;
        Board board = board_test::boardFromFen(row.fen);
        EXPECT_EQ(listPerft(board, row.depth), row.nodes) << row.fen << " depth " << row.depth;
    }
}

// The list holds exactly the generated moves after which the mover's king is not attacked, in
// generation order, on ordinary, malformed and random positions.
TEST(LegalMoves, AreTheGeneratedMovesThatSurviveMakeAndTest) {
    board_test::forRandomPositions(20260101, 200, 30, [](const Board& position) {
        Board board = position;
        const PieceColor side = board.sideToMove;
        std::vector<std::string> expected;
        for (const Move& m : board_test::generatedMoves(board)) {
            MoveBackup backup;
            board.doMove(m, backup);
            if (!board.isAttacked(side, KING)) expected.push_back(moveToString(m));
            board.undoMove(backup);
        }
        std::vector<std::string> listed;
        for (const Move& m : LegalMoves(position)) listed.push_back(moveToString(m));
        ASSERT_EQ(board_test::joined(listed), board_test::joined(expected)) << position.toFen(1);
    });
}

TEST(LegalMoves, MateAndStalemateHaveNone) {
    for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        EXPECT_TRUE(LegalMoves(board_test::boardFromFen(fen)).empty()) << fen;
    }
}

}  // namespace
