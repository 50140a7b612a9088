// tarnwick-next plays itself through the protocol: every move it answers is legal in the
// game so far, and games end (mate, stalemate, a draw rule, or the ply cap of the test).
#include <gtest/gtest.h>

#include "next/board/draw_rules.h"
#include "next/next_test_util.h"

namespace next_test {
namespace {

// Repetition by the test's own key list, so the judge does not lean on the engine's rules.
bool threefold(const std::vector<uint64_t>& keys) {
    int same = 0;
    for (const uint64_t k : keys) same += k == keys.back() ? 1 : 0;
    return same >= 3;
}

TEST(NextSelfPlay, FastGamesAreLegalAndEnd) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    const char* openings[] = {"", "e2e4 c7c5", "d2d4 d7d5 c2c4"};
    for (const char* opening : openings) {
        engine.send("ucinewgame");
        std::string moves = opening;
        Board board = boardFor(moves.empty() ? "position startpos" : "position startpos moves " + moves);
        std::vector<uint64_t> keys(1, board.key);
        bool ended = false;
        for (int ply = 0; ply < 160 && !ended; ++ply) {
            const std::string position = moves.empty() ? "position startpos" : "position startpos moves " + moves;
            const std::vector<std::string> lines = engine.search(position, "go nodes 3000");
            ASSERT_TRUE(legalAnswer(board, lastLine(lines))) << position;
            const std::string move = moveOf(lines.back());
            ASSERT_EQ(board.playMoves(move), 1);
            moves += (moves.empty() ? "" : " ") + move;
            keys.push_back(board.key);
            if (board.halfMoveClock == 0) keys.assign(1, board.key);
            ended = !board.hasLegalMove() || board.halfMoveClock >= 100 || threefold(keys) ||
                    next::isInsufficientMaterial(board);
        }
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));
    }
}

// A game that ends in mate: a won ending played out, the last answer is the null move.
TEST(NextSelfPlay, AWonEndingIsPlayedToMate) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    std::string moves;
    const std::string start = "position fen 6k1/8/6K1/8/8/8/8/7Q w - - 0 1";
    Board board = boardFor(start);
    for (int ply = 0; ply < 40; ++ply) {
        const std::string position = moves.empty() ? start : start + " moves " + moves;
        const std::vector<std::string> lines = engine.search(position, "go depth 8");
        ASSERT_FALSE(lines.empty());
        if (!board.hasLegalMove()) {
            EXPECT_EQ(lines.back(), "bestmove 0000");
            return;
        }
        ASSERT_TRUE(legalAnswer(board, lastLine(lines))) << position;
        const std::string move = moveOf(lines.back());
        ASSERT_EQ(board.playMoves(move), 1);
        moves += (moves.empty() ? "" : " ") + move;
    }
    ADD_FAILURE() << "no mate within 40 plies: " << moves;
}

}  // namespace
}  // namespace next_test
