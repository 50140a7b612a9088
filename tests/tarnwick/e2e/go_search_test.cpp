// "go" through the executable: searches that end by themselves, searches that run until they are
// stopped, and what the command loop does meanwhile.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/go_test_util.h"
#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;

struct EndingSearch {
    std::string position;
    std::string go;
    int lastDepth;  // depth of the last progress line; 0 when the limit is time, not depth
};

TEST(GoSearchTest, SearchesWithALimitEndByThemselvesWithALegalMove) {
    const std::vector<EndingSearch> cases = {
        {"position startpos", "go", 1},
        {"position startpos", "go ponder", 1},
        {"position startpos", "go btime 100", 1},  // no "wtime": not time control
        {"position startpos moves e2e4 e7e5 g1f3", "go depth 3", 3},
        {"position startpos moves e2e4", "go depth 3", 3},
        {"position startpos", "go movestogo 20", 5},
        {"position startpos moves d2d4", "go searchmoves e7e5", 5},
        // Promotion, castling both ways, en passant, a single legal reply to check.
        {"position fen 8/P6k/8/8/8/8/6K1/8 w - - 0 1", "go depth 4", 4},
        {"position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", "go depth 3", 3},
        {"position startpos moves e2e4 a7a6 e4e5 d7d5", "go depth 2", 2},
        {"position fen 4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", "go depth 3", 3},
        // Time: a fixed time, little time, none at all, nonsense, and an increment worth more
        // than the clock.
        {"position startpos", "go movetime 200", 0},
        {"position startpos moves e2e4", "go wtime 100 btime 100", 0},
        {"position startpos", "go wtime 0 btime 0", 0},
        {"position startpos moves g1f3", "go wtime -50 btime -50 winc -10 binc -10", 0},
        {"position startpos", "go wtime 100 btime 100 winc 5000 binc 5000", 0},
        {"position startpos", "go wtime 300 btime 300 movestogo 1", 0},
    };
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const EndingSearch& c : cases) {
        SCOPED_TRACE(c.position + " / " + c.go);
        engine.takeNewLines();
        engine.send(c.position);
        engine.send(c.go);
        const std::optional<std::string> best = engine.waitForPrefix("bestmove ");
        ASSERT_TRUE(best);
        EXPECT_TRUE(legalBestMove(boardFor(c.position), best));
        const std::vector<std::string> lines = engine.takeNewLines();
        if (c.lastDepth > 0) {
            EXPECT_EQ(fieldOf(lastScoreLine(lines), "depth"), c.lastDepth) << lastScoreLine(lines);
        }
        EXPECT_EQ(countLines(lines, "Search in progress..."), 0);
    }
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "bestmove "), static_cast<long>(cases.size())) << "one bestmove per go";
}

TEST(GoSearchTest, NoLegalMoveGivesNoneAfterTheIterations) {
    const std::vector<std::string> positions = {
        "position fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // mated
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                // stalemate
    };
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const std::string& position : positions) {
        SCOPED_TRACE(position);
        for (const std::string& go : {std::string("go depth 3"), std::string("go wtime 1000 btime 1000")}) {
            engine.send(position);
            engine.send(go);
            EXPECT_TRUE(engine.waitFor(exact("bestmove (none)")));
        }
    }
}

TEST(GoSearchTest, AMateDeliveredByTheMoveThatReachesTheFiftyMoveLimitIsAMate) {
    struct Case {
        std::string fen;
        std::string go;
        std::string bestmove;
        std::string score;
    };
    const std::vector<Case> cases = {
        // f1f8 mates and brings the clock to 100; every other move only reaches the limit.
        {"7k/8/6K1/8/8/8/8/5Q2 w - - 99 120", "go depth 2", "f1f8", "mate 1"},
        {"7k/8/6K1/8/8/8/8/5Q2 w - - 99 120", "go depth 6", "f1f8", "mate 1"},
        {"7k/8/6K1/8/8/8/8/5Q2 w - - 100 120", "go depth 3", "f1f8", "mate 1"},  // past the limit
        {"5q2/8/8/8/8/6k1/8/7K b - - 99 120", "go depth 4", "f8f1", "mate 1"},
        // Without a mate every move still reaches a draw, however much material is left.
        {"7k/8/8/8/8/8/8/K4Q2 w - - 99 120", "go depth 4", "", "cp 0"},
    };
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen + " / " + c.go);
        engine.takeNewLines();
        engine.send("position fen " + c.fen);
        engine.send(c.go);
        const std::optional<std::string> best = engine.waitForPrefix("bestmove ");
        ASSERT_TRUE(legalBestMove(boardFor("position fen " + c.fen), best));
        if (!c.bestmove.empty()) {
            EXPECT_EQ(bestMoveOf(*best), c.bestmove);
        }
        const std::string last = lastScoreLine(engine.takeNewLines());
        EXPECT_NE(last.find(" score " + c.score + " "), std::string::npos) << last;
    }
}

TEST(GoSearchTest, InfiniteSearchRunsUntilStopWhileTheLoopAnswers) {
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("position startpos moves e2e4 c7c5");
    engine.send("go infinite");
    ASSERT_TRUE(engine.waitFor(exact("info depth 2")));

    // "readyok" comes back while the search thinks, again and again, until it is well under way.
    // A bestmove written before an isready would have been read before its readyok.
    const auto giveUp = std::chrono::steady_clock::now() + DEFAULT_TIMEOUT;
    int rounds = 0;
    while (countLines(engine.lines(), "info depth 6") == 0 && std::chrono::steady_clock::now() < giveUp) {
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));
        ASSERT_EQ(countLines(engine.lines(), "bestmove"), 0) << "the infinite search ended by itself";
        ++rounds;
        ::usleep(5000);
    }
    ASSERT_GT(countLines(engine.lines(), "info depth 6"), 0);
    EXPECT_GT(rounds, 0);

    engine.send("stop");
    const std::optional<std::string> best = engine.waitForPrefix("bestmove ");
    EXPECT_TRUE(legalBestMove(boardFor("position startpos moves e2e4 c7c5"), best));
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "bestmove"), 1);
    // Stopping an idle engine changes nothing.
    engine.send("stop");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "bestmove"), 1);
}

TEST(GoSearchTest, InfiniteSearchWhoseDeepeningEndsStillWaitsForStop) {
    // A mate in one repeats its value at once: the deepening ends after a dozen iterations,
    // long before "stop"; the best move must still wait for it.
    const std::string position = "position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send(position);
    engine.send("go infinite");
    ASSERT_TRUE(engine.waitFor(exact("info depth 11")));
    for (int i = 0; i < 20; ++i) {
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));
        ::usleep(5000);
    }
    EXPECT_EQ(countLines(engine.lines(), "bestmove"), 0) << "the infinite search answered before stop";
    engine.send("stop");
    EXPECT_TRUE(legalBestMove(boardFor(position), engine.waitForPrefix("bestmove ")));
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "bestmove"), 1);
}

TEST(GoSearchTest, GoDuringASearchIsRefusedAndTheRunningSearchGoesOn) {
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("go infinite");
    ASSERT_TRUE(engine.waitFor(exact("info depth 1")));
    // Every form is refused alike, and none of their limits reaches the running search.
    const std::vector<std::string> refused = {"go", "go depth 2", "go movetime 10", "go wtime 10 btime 10"};
    for (const std::string& go : refused) {
        engine.send(go);
        EXPECT_TRUE(engine.waitFor(exact("Search in progress..."))) << go;
    }
    // The infinite search keeps deepening past what the refused lines asked for.
    EXPECT_TRUE(engine.waitForLine([](const std::string& line) {
        return line.rfind("info depth ", 0) == 0 && fieldOf(line + " ", "depth") > 2;
    }));
    EXPECT_EQ(countLines(engine.lines(), "bestmove"), 0);

    engine.send("stop");
    EXPECT_TRUE(legalBestMove(boardFor("position startpos"), engine.waitForPrefix("bestmove ")));
    // Accepted again once the search has ended.
    engine.send("go depth 2");
    EXPECT_TRUE(legalBestMove(boardFor("position startpos"), engine.waitForPrefix("bestmove ")));
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "bestmove"), 2);
    EXPECT_EQ(countLines(engine.lines(), "Search in progress..."), static_cast<long>(refused.size()));
}

TEST(GoSearchTest, QuitOrEndOfInputDuringASearchStillGivesItsBestmove) {
    struct Case {
        const char* name;
        bool sendQuit;
    };
    for (const Case& c : {Case{"quit", true}, Case{"end of input", false}}) {
        SCOPED_TRACE(c.name);
        ReadyEngine engine;
        ASSERT_TRUE(engine.ready);
        engine.send("position startpos moves d2d4 g8f6");
        engine.send("go infinite");
        ASSERT_TRUE(engine.waitFor(exact("info depth 2")));
        if (c.sendQuit) engine.send("quit");
        const ExitInfo exit = engine.waitForExit();
        EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
        EXPECT_EQ(engine.errors(), "");
        const std::vector<std::string> best = linesWith(engine.lines(), "bestmove");
        ASSERT_EQ(best.size(), 1u);
        EXPECT_TRUE(legalBestMove(boardFor("position startpos moves d2d4 g8f6"), best[0]));
        EXPECT_EQ(engine.lines().back(), best[0]) << "nothing after the last bestmove";
    }
}

TEST(GoSearchTest, PositionDuringASearchIsForTheNextSearch) {
    const std::string searched = "position startpos moves e2e4";  // black to move
    const std::string next = "position fen 8/8/8/4k3/8/8/8/K6Q w - - 0 1";
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send(searched);
    engine.send("go infinite");
    ASSERT_TRUE(engine.waitFor(exact("info depth 2")));
    engine.send(next);
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    engine.send("stop");
    const std::optional<std::string> first = engine.waitForPrefix("bestmove ");
    EXPECT_TRUE(legalBestMove(boardFor(searched), first));

    engine.send("go depth 3");
    const std::optional<std::string> second = engine.waitForPrefix("bestmove ");
    EXPECT_TRUE(legalBestMove(boardFor(next), second));
}

}  // namespace
