/*
 * Counts the leaves of the table rows above SLOW_PERFT_NODES; a row with exactly that many is
 * skipped here, and an unreadable table fails the test.
 */
#include "board_test_util.h"

TEST(PerftSlow, TableRowsAboveTwentyMillionLeaves) {
    const std::vector<board_test::PerftRow> rows = board_test::perftRows();
    ASSERT_FALSE(rows.empty()) << "no rows read from " << TARNWICK_TEST_DATA << "/perft.tsv";
    for (const board_test::PerftRow& row : rows) {
        if (row.nodes <= board_test::SLOW_PERFT_NODES) continue;
        Board board = board_test::boardFromFen(row.fen);
        EXPECT_EQ(legalPerft(board, row.depth), row.nodes) << row.fen << " depth " << row.depth;
    }
}
