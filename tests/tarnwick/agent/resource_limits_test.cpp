// The engine under process limits that the system imposes: a table it cannot have ends it with
// its one fatal message, and a search thread it cannot start costs that one search only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_script.h"

namespace {

using namespace tarnwick_test;

constexpr bool THIRTY_TWO_BITS = sizeof(void*) == 4;

// The engine still answers "isready", and "quit" ends it with status 0 and nothing on standard
// error.
void expectAnswersAndQuitsCleanly(EngineProcess& engine) {
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    engine.send("quit");
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
    EXPECT_EQ(engine.errors(), "");
}

TEST(ResourceLimitsTest, RefusedTableEndsTheEngineWithStatusOne) {
    struct Case {
        const char* name;
        std::vector<std::string> limits;  // none: the engine itself
        bool applies;
    };
    // 4096 MB asks for 2^27 slots of 40 bytes, 5 GiB: more than 1 GiB of address space allows,
    // and more than a 32-bit process can address at all.
    const std::vector<Case> cases = {
        {"address space limited to 1 GiB", {"-v 1048576"}, !SANITIZED},
        {"32-bit process without a limit", {}, THIRTY_TWO_BITS},
    };
    int ran = 0;
    for (const Case& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.name);
        ++ran;
        EngineScript script(TARNWICK_BINARY, ulimitLines(c.limits));
        ASSERT_TRUE(script.ready) << "cannot write " << script.path;
        EngineProcess engine(c.limits.empty() ? std::string(TARNWICK_BINARY) : script.path);
        ASSERT_TRUE(engine.start());
        // The limit leaves room for everything else: the start-up table, a search, a smaller
        // table.
        engine.send("go depth 2");
        ASSERT_TRUE(engine.waitForPrefix("bestmove "));
        engine.send("setoption name Hash value 16");
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));

        engine.send("setoption name Hash value 4096");
        engine.send("isready");
        const ExitInfo exit = engine.waitForExit();
        EXPECT_TRUE(exit.exited && exit.status == 1) << describeExit(exit);
        EXPECT_EQ(engine.errors(), "Failed to allocate memory for transposition table.\n");
        EXPECT_EQ(engine.lines().back(), "readyok") << "nothing may follow the refused size";
    }
    if (ran == 0) GTEST_SKIP() << "sanitizer runtimes cannot start under an address-space limit";
}

TEST(ResourceLimitsTest, ASearchThreadThatCannotStartCostsOnlyItsSearch) {
    if (SANITIZED) GTEST_SKIP() << "sanitizer runtimes cannot start under an address-space limit";
    // New threads get stacks of the stack limit's size: 4 GB of it does not fit in 2 GB of
    // address space (nor in a 32-bit process), while the main thread's stack grows as it needs.
    EngineScript script(TARNWICK_BINARY, ulimitLines({"-s 4000000", "-v 2000000"}));
    ASSERT_TRUE(script.ready) << "cannot write " << script.path;
    EngineProcess engine(script.path);
    ASSERT_TRUE(engine.start());
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    for (const char* go : {"go depth 3", "go infinite", "go"}) {
        SCOPED_TRACE(go);
        engine.takeNewLines();
        engine.send(go);
        ASSERT_TRUE(engine.waitFor(exact("bestmove (none)")));
        const std::vector<std::string> lines = engine.takeNewLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("info string ", 0), 0u) << lines[0];
    }
    // Nothing is left running: the other commands go on as ever.
    engine.send("ucinewgame");
    engine.send("setoption name Clear Hash");
    engine.send("stop");
    expectAnswersAndQuitsCleanly(engine);
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::count(engine.lines().begin(), engine.lines().end(), "Search in progress..."), 0);
}

TEST(ResourceLimitsTest, ASmallStackLimitDoesNotLimitTheSearch) {
    // Every ply of the search holds about 24 KB of stack. Threads used to get the stack limit's
    // size, so under a limit of 512 KB a depth-7 search of this position ended in a segmentation
    // fault. The search thread now gets the stack its deepest search needs whatever the limit;
    // the command thread keeps within it ("test" does too, but takes long in sanitized builds).
    EngineScript script(TARNWICK_BINARY, ulimitLines({"-s 256"}));
    ASSERT_TRUE(script.ready) << "cannot write " << script.path;
    EngineProcess engine(script.path);
    ASSERT_TRUE(engine.start());
    struct Search {
        const char* position;
        const char* go;
    };
    const std::vector<Search> searches = {
        {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "go depth 5"},
        // Nearly thirty plies deep along the main line.
        {"position fen 8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", "go depth 30"},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5", "go depth 6"},
        {"position fen QQQQQQQQ/Q6Q/Q6Q/Q6Q/qQ5Q/qK5Q/Q6Q/QQQQQQQQ w - - 0 1", "go depth 3"},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(std::string(s.position) + " / " + s.go);
        engine.send(s.position);
        engine.send(s.go);
        const std::optional<std::string> best = engine.waitForPrefix("bestmove ");
        ASSERT_TRUE(best) << "the engine died or hung";
        EXPECT_NE(*best, "bestmove (none)");
    }
    // The commands that run on the command thread itself.
    engine.send("uci");
    engine.send("setoption name Hash value 2");
    engine.send("position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves " + std::string("h1h2 e8e7 h2h1 e7e8 ") +
                "h1h2 e8e7 h2h1 e7e8");
    expectAnswersAndQuitsCleanly(engine);
}

}  // namespace
