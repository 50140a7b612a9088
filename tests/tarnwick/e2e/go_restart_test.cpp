// Search after search through the executable: an interface that answers every bestmove at once
// with the next "go", and one that stops each search as soon as it has started it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/go_test_util.h"
#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;

TEST(GoRestartTest, GoSentTheMomentBestmoveArrivesIsAlwaysAccepted) {
    // Alternating positions, as in a game: each bestmove is judged in its own position.
    const std::vector<std::pair<std::string, std::string>> turns = {
        {"position startpos", "go"},
        {"position startpos moves e2e4", "go depth 2"},
        {"position startpos moves e2e4 e7e5", "go wtime 50 btime 50"},
        {"position startpos moves e2e4 e7e5 g1f3", "go movetime 1"},
    };
    constexpr int ROUNDS = 200;
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send(turns[0].first);
    engine.send(turns[0].second);
    for (int i = 0; i < ROUNDS; ++i) {
        const std::optional<std::string> best = engine.waitForPrefix("bestmove ");
        ASSERT_TRUE(best) << "round " << i;
        // No pause: the next search is asked for before anything else is read.
        if (i + 1 < ROUNDS) {
            const auto& turn = turns[static_cast<size_t>(i + 1) % turns.size()];
            engine.sendRaw(turn.first + "\n" + turn.second + "\n");
        }
        EXPECT_TRUE(legalBestMove(boardFor(turns[static_cast<size_t>(i) % turns.size()].first), best))
            << "round " << i;
    }
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "Search in progress..."), 0);
    EXPECT_EQ(countLines(engine.lines(), "bestmove "), ROUNDS);
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
    EXPECT_EQ(engine.errors(), "");
}

TEST(GoRestartTest, HundredsOfStoppedSearchesGiveOneBestmoveEach) {
    // Every form, each stopped before it can have got far; the deep and the unlimited ones
    // would otherwise run for minutes.
    const std::vector<std::string> forms = {
        "go depth 1", "go infinite", "go depth 40", "go movetime 60000", "go wtime 600000 btime 600000",
        "go movestogo 30", "go",
    };
    constexpr int PAIRS = 350;
    std::string script;
    for (int i = 0; i < PAIRS; ++i) script += forms[static_cast<size_t>(i) % forms.size()] + "\nstop\n";

    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("position startpos moves c2c4");
    engine.sendRaw(script);
    // Wait for all of them, then make sure no more come.
    int seen = 0;
    ASSERT_TRUE(engine.waitForLine([&seen](const std::string& line) {
        return line.rfind("bestmove", 0) == 0 && ++seen == PAIRS;
    }));
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));

    const std::vector<std::string> best = linesWith(engine.lines(), "bestmove");
    EXPECT_EQ(best.size(), static_cast<size_t>(PAIRS));
    EXPECT_EQ(countLines(engine.lines(), "Search in progress..."), 0) << "a go after stop is always accepted";
    const Board position = boardFor("position startpos moves c2c4");
    for (const std::string& line : best) {
        // Even a search stopped before it started completes depth 1.
        EXPECT_TRUE(isLegalMove(position, bestMoveOf(line))) << line;
    }
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
    EXPECT_EQ(engine.errors(), "");
}

}  // namespace
