// How long a timed search thinks, judged by what it reports rather than by a clock of the test:
// the two searches below start from the same state, so the one with the larger budget walks
// the same tree further.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/move_list.h"
#include "support/go_test_util.h"
#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;

struct Thought {
    long long depth = -1;
    long long time = -1;
    std::string bestmove;
};

Thought think(EngineProcess& engine, const std::string& go) {
    // A new game empties the table, so both searches walk the same tree.
    engine.send("ucinewgame");
    engine.send("position startpos");
    engine.takeNewLines();
    engine.send(go);
    Thought t;
    const std::optional<std::string> best = engine.waitForPrefix("bestmove ");
    if (!best) return t;
    t.bestmove = *best;
    const std::string last = lastScoreLine(engine.takeNewLines());
    t.depth = fieldOf(last, "depth");
    t.time = fieldOf(last, "time");
    return t;
}

TEST(GoTimeTest, AnIncrementBuysMoreThought) {
    // 1000 ms on the clock: a twentieth is 50 ms; with 700 ms of increment 750 ms, fifteen times
    // as much, which is several iterations more on any machine, loaded or not. The search
    // stops at whichever of processor time and wall time runs out first, so on a loaded machine
    // both shrink alike.
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    const Thought plain = think(engine, "go wtime 1000 btime 1000");
    const Thought increment = think(engine, "go wtime 1000 btime 1000 winc 700 binc 700");
    const Board start = boardFor("position startpos");
    EXPECT_TRUE(legalBestMove(start, plain.bestmove));
    EXPECT_TRUE(legalBestMove(start, increment.bestmove));
    ASSERT_GT(plain.depth, 0);
    EXPECT_GT(increment.depth, plain.depth) << "50 ms reached depth " << plain.depth << " in " << plain.time
                                            << " ms, 750 ms depth " << increment.depth << " in " << increment.time
                                            << " ms";
    // The reported time counts finished iterations only, all of them inside the budget; a
    // millisecond or two of slack for the clock's truncation and the stop polling interval.
    EXPECT_LE(plain.time, 50 + 2);
    EXPECT_LE(increment.time, 750 + 2);
}

// The square of the mover's queen after the move, or NO_SQUARE when no queen is left; and
// whether the other side can then take it with a legal capture.
struct QueenAfter {
    Square square = NO_SQUARE;
    bool capturable = false;
};

QueenAfter queenAfter(Board board, const std::string& move) {
    QueenAfter result;
    if (board.playMoves(move) != 1) return result;
    const Bitboard queens = board.pieces[makePiece[board.sideToMove == WHITE ? BLACK : WHITE][QUEEN]];
    if (queens == 0) return result;
    result.square = static_cast<Square>(__builtin_ctzll(queens));
    MoveIterator captures;
    const PieceColor side = board.sideToMove;
    board.generateCaptures(captures, side);
    while (Move* m = captures.next()) {
        if (m->to != result.square) continue;
        MoveBackup backup;
        board.doMove(*m, backup);
        const bool legal = !board.isAttacked(side, KING);
        board.undoMove(backup);
        if (legal) result.capturable = true;
    }
    return result;
}

TEST(GoTimeTest, WithNoTimeLeftTheFirstIterationStillRunsToItsEnd) {
    // The queen on d3 is attacked by the pawn on c4. Cut short before its first iteration was
    // done, the search answered with the first move generated, a2a3, and lost the queen.
    const std::string position = "position fen 4k3/8/8/1p6/2p5/3Q4/P7/4K3 w - - 0 1";
    const Board board = boardFor(position);
    ASSERT_FALSE(queenAfter(board, "a2a3").square == NO_SQUARE);
    ASSERT_TRUE(queenAfter(board, "a2a3").capturable) << "the position no longer shows the fault";
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const char* go : {"go movetime 0", "go wtime 1 btime 1", "go wtime 40 btime 40", "go wtime 0 btime 0",
                           "go wtime -5000 btime -5000", "go movetime -1"}) {
        SCOPED_TRACE(go);
        engine.send(position);
        engine.takeNewLines();
        engine.send(go);
        const std::optional<std::string> best = engine.waitForPrefix("bestmove ");
        ASSERT_TRUE(legalBestMove(board, best));
        const std::vector<std::string> lines = engine.takeNewLines();
        EXPECT_EQ(fieldOf(lastScoreLine(lines), "depth"), 1) << "one iteration, not more, with no time";
        const QueenAfter queen = queenAfter(board, bestMoveOf(*best));
        EXPECT_NE(queen.square, NO_SQUARE) << *best << " gives the queen away";
        EXPECT_FALSE(queen.capturable) << *best << " leaves the queen en prise";
    }
    engine.send("quit");
}

}  // namespace
