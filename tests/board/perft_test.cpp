#include "board_test_util.h"

namespace {

using board_test::PerftRow;

void checkRows(bool slow) {
    const std::vector<PerftRow> rows = board_test::perftRows();
    ASSERT_FALSE(rows.empty()) << "no rows read from " << TARNWICK_TEST_DATA << "/perft.tsv";
    int checked = 0;
    for (const PerftRow& row : rows) {
        if ((row.nodes > board_test::SLOW_PERFT_NODES) != slow) continue;
        Board board = board_test::boardFromFen(row.fen);
        const Board before = board;
        EXPECT_EQ(legalPerft(board, row.depth), row.nodes) << row.fen << " depth " << row.depth;
        EXPECT_TRUE(board_test::sameBoard(board, before)) << row.fen << " depth " << row.depth;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace

TEST(Perft, TableRowsUpToTwentyMillionLeaves) {
    checkRows(false);
}

TEST(Perft, DepthZeroIsOneLeafAndDepthOneCountsLegalMovesOnly) {
    // White is in check along the e-file: of the king's five moves only e2 stays in it.
    Board board = board_test::boardFromFen("4r2k/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(legalPerft(board, 0), 1u);
    EXPECT_EQ(board_test::generatedMoves(board).size(), 5u);  // d1 d2 e2 f1 f2
    EXPECT_EQ(legalPerft(board, 1), 4u);                     // e2 stays on the file
}
