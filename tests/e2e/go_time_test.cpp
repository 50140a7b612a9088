// How long a timed search thinks, judged by what it reports rather than by a clock of the test:
// the two searches below start from the same state, so the one with the larger budget walks
// the same tree further.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/go_test_util.h"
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

}  // namespace
