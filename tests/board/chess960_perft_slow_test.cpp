/*
 * Counts the Chess960 perft rows above 2,500,000 leaves, the ones chess960_test.cpp skips, so that
 * together the two tests cover the table.
 */
#include "board_test_util.h"

TEST(Chess960PerftSlow, TableRowsAboveTwoAndAHalfMillionLeaves) {
    const std::vector<board_test::PerftRow> rows = board_test::perftRows("chess960_perft.tsv");
    ASSERT_FALSE(rows.empty());
    for (const board_test::PerftRow& row : rows) {
        if (row.nodes <= 2500000) continue;
        Board board;
        board.loadFromFen(row.fen, CastlingMode::CHESS960);
        EXPECT_EQ(legalPerft(board, row.depth), row.nodes) << row.fen << " depth " << row.depth;
    }
}
