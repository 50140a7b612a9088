#include "next/eval/wdl.h"

#include <gtest/gtest.h>

#include "board/board.h"
#include "next/search/worker.h"

namespace {

using next::eval::Wdl;
using next::eval::wdl;

Board boardOf(const char* fen) {
    Board board;
    board.loadFromFen(fen);
    return board;
}

TEST(NextWdl, MaterialCountsBothSidesPieces) {
    EXPECT_EQ(next::eval::wdlMaterial(boardOf(START_POSITION_FEN)), 78);
    EXPECT_EQ(next::eval::wdlMaterial(boardOf("4k3/8/8/8/8/8/8/4K3 w - - 0 1")), 0);
    EXPECT_EQ(next::eval::wdlMaterial(boardOf("r3k3/1p6/8/8/8/8/8/2B1K1N1 b - - 0 1")), 5 + 1 + 3 + 3);
}

// Over the whole range of scores and of material: the three sum to 1000, none is negative, the
// win chance never falls and the loss chance never rises as the score grows, and a score and
// its negation are the same chances seen from the other side.
TEST(NextWdl, ChancesSumToAThousandRiseWithTheScoreAndMirror) {
    for (int32_t material = 0; material <= 90; material += 6) {
        Wdl previous{-1, 0, 1001};
        for (int32_t score = -3000; score <= 3000; score += 7) {
            const Wdl w = wdl(score, material);
            EXPECT_EQ(w.win + w.draw + w.loss, 1000) << score << " " << material;
            EXPECT_GE(w.win, 0);
            EXPECT_GE(w.draw, 0);
            EXPECT_GE(w.loss, 0);
            EXPECT_GE(w.win, previous.win) << score << " " << material;
            EXPECT_LE(w.loss, previous.loss) << score << " " << material;
            const Wdl mirror = wdl(-score, material);
            EXPECT_EQ(mirror.win, w.loss) << score << " " << material;
            EXPECT_EQ(mirror.loss, w.win) << score << " " << material;
            previous = w;
        }
        // An even score is no win for either side; a big one is nearly sure.
        const Wdl even = wdl(0, material);
        EXPECT_EQ(even.win, even.loss);
        EXPECT_LT(even.win, 500);
        EXPECT_GT(wdl(2500, material).win, 950) << material;
    }
}

TEST(NextWdl, MateScoresAreCertain) {
    const Board board = boardOf(START_POSITION_FEN);
    for (int32_t plies : {1, 2, 30}) {
        const Wdl win = wdl(next::MATE_SCORE - plies, board);
        EXPECT_EQ(win.win, 1000);
        EXPECT_EQ(win.draw, 0);
        EXPECT_EQ(win.loss, 0);
        const Wdl loss = wdl(-next::MATE_SCORE + plies, board);
        EXPECT_EQ(loss.win, 0);
        EXPECT_EQ(loss.draw, 0);
        EXPECT_EQ(loss.loss, 1000);
    }
}

}  // namespace
