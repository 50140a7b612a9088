// The command loop while a search runs: it keeps answering, and "stop", "quit" and end of input
// each end the search with exactly one bestmove before anything else happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;

bool isBestMove(const std::string& line) {
    return line.rfind("bestmove ", 0) == 0;
}

long bestMoveCount(const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(), isBestMove);
}

enum class Ending { QUIT, QUIT_WITH_WORDS, END_OF_INPUT };

struct EndingCase {
    const char* name;
    Ending ending;
};

TEST(SearchControlTest, TheSessionEndsOnlyAfterTheRunningSearchHasAnswered) {
    const std::vector<EndingCase> cases = {
        {"quit", Ending::QUIT},
        {"quit with trailing words", Ending::QUIT_WITH_WORDS},
        {"end of input", Ending::END_OF_INPUT},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        ASSERT_TRUE(engine.start());
        engine.send("go infinite");
        // Answered at once although the search has no end of its own.
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));
        EXPECT_EQ(bestMoveCount(engine.lines()), 0);
        switch (c.ending) {
            case Ending::QUIT:
                engine.send("quit");
                break;
            case Ending::QUIT_WITH_WORDS:
                engine.send("quit now");
                break;
            case Ending::END_OF_INPUT:
                engine.closeInput();
                break;
        }
        const ExitInfo exit = engine.waitForExit();
        EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
        EXPECT_EQ(engine.errors(), "");
        ASSERT_FALSE(engine.lines().empty());
        EXPECT_TRUE(isBestMove(engine.lines().back())) << engine.lines().back();
        EXPECT_EQ(bestMoveCount(engine.lines()), 1);
    }
}

TEST(SearchControlTest, StopEndsTheSearchAndTheEngineTakesTheNextGo) {
    EngineProcess engine;
    ASSERT_TRUE(engine.start());
    engine.send("position startpos moves e2e4");
    engine.send("go infinite");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    engine.send("stop");
    ASSERT_TRUE(engine.waitForLine(isBestMove));
    // A second stop with nothing running says nothing.
    engine.send("stop");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    // The interface answers a bestmove at once with its next go.
    engine.send("go depth 1");
    ASSERT_TRUE(engine.waitForLine(isBestMove));
    engine.send("quit");
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
    EXPECT_EQ(bestMoveCount(engine.lines()), 2);
    for (const std::string& line : engine.lines()) EXPECT_NE(line, "Search in progress...");
}

TEST(SearchControlTest, NewGameDuringASearchEndsItFirst) {
    EngineProcess engine;
    ASSERT_TRUE(engine.start());
    engine.send("go infinite");
    engine.send("ucinewgame");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    // ucinewgame waited for the search, so its bestmove came before readyok.
    EXPECT_EQ(bestMoveCount(engine.lines()), 1);
    engine.send("quit");
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
    EXPECT_EQ(engine.errors(), "");
}

}  // namespace
