// The one-move lookup of the generators' rules against the generators themselves: every
// (from, to, promotion) is found exactly when a generator writes that move, and found as the
// generator writes it, on ordinary, malformed and random positions.
#include <map>
#include <tuple>

#include "board_test_util.h"

namespace {

using Key = std::tuple<int32_t, int32_t, int32_t>;

::testing::AssertionResult lookupAgrees(const Board& board) {
    std::map<Key, Move> generated;
    for (const Move& m : board_test::generatedMoves(board)) generated[{m.from, m.to, m.promotionPiece}] = m;
    // Every piece code and the values either side of them, as a table code may give.
    for (int32_t promotion = -1; promotion <= EMPTY + 1; ++promotion) {
        for (Square from = -1; from <= NO_SQUARE; ++from) {
            for (Square to = -1; to <= NO_SQUARE; ++to) {
                Move found = EMPTY_MOVE;
                const bool accepted = board.findPseudoLegalMove(from, to, promotion, found);
                const auto it = generated.find({from, to, promotion});
                if (accepted != (it != generated.end())) {
                    return ::testing::AssertionFailure() << board.toFen(1) << ": " << from << "-" << to << " promotion "
                                                         << promotion << (accepted ? " accepted" : " refused");
                }
                if (accepted && (!found.sameMove(it->second) || found.type != it->second.type ||
                                 found.score != it->second.score)) {
                    return ::testing::AssertionFailure() << board.toFen(1) << ": " << moveToString(found)
                                                         << " not as generated (type " << found.type << ")";
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(PseudoLegalLookup, FindsExactlyTheGeneratedMoves) {
    int positions = 0;
    board_test::forRandomPositions(20260103, 40, 12, [&](const Board& board) {
        ASSERT_TRUE(lookupAgrees(board));
        ++positions;
    });
    for (const char* fen : {
             // Castling both ways and blocked, Chess960 castling onto the rook, en passant,
             // promotions with and without capture, pawns on the end ranks.
             "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/RN2K1nR w KQkq - 0 1",
             "8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "1r5k/P7/8/8/8/8/8/K7 w - - 0 1",
             "PPPPPPPP/8/8/3k4/8/8/3K4/pppppppp b - - 0 1"}) {
        ASSERT_TRUE(lookupAgrees(board_test::boardFromFen(fen))) << fen;
    }
    Board chess960;
    chess960.loadFromFen("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", CastlingMode::CHESS960);
    ASSERT_TRUE(lookupAgrees(chess960));
    EXPECT_GT(positions, 300);
}

}  // namespace
