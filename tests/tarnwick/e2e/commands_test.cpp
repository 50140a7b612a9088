// "position" and "setoption" through the real program: they answer nothing, survive any text
// and leave the engine responsive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;

// Each line, followed by "isready", must yield exactly "readyok": nothing of its own, no crash,
// and a clean exit at the end. One session for all lines, so that odd states meet each other
// too; the first missing "readyok" shows which line went wrong.
void expectSilent(const std::vector<std::string>& lines) {
    std::vector<std::string> script;
    std::vector<LineMatch> expected = {bannerLine()};
    for (const std::string& line : lines) {
        script.push_back(line);
        script.push_back("isready");
        expected.push_back(exact("readyok"));
    }
    script.push_back("quit");
    const ScriptResult result = runScript(script);
    expectLines(result.lines, expected);
    expectCleanExit(result);
}

std::string repeated(const std::string& text, int times) {
    std::string r;
    for (int i = 0; i < times; ++i) r += text;
    return r;
}

TEST(CommandsTest, PositionFormsAnswerNothing) {
    expectSilent({
        "position startpos",
        "position startpos moves ",
        "position startpos moves e2e4 e7e5",
        "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1",
        "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 moves e7e5 g1f3",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 moves e1g1 e8c8",
        "position",
        "position Startpos",
        "position moves e2e4",
    });
}

TEST(CommandsTest, MalformedPositionsAreHarmless) {
    // Nothing here may read or write outside the board, the move lists or the key history;
    // the sanitizer builds check that.
    expectSilent({
        "position fen ",
        "position fen  moves e2e4",
        "position fen x",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e2e4",
        "position fen 99999999/99999999/9/9/9/9/9/9/9/9 w KQkq - 0 1",
        "position fen " + repeated("rnbqkbnr/", 40) + " w KQkq - 0 1",
        "position fen " + repeated("k", 200) + " b - - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq z9 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e8 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999 99999999999",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -5 -99999999999",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1023 moves " +
            repeated("g1f3 g8f6 f3g1 f6g8 ", 10),
        "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2 e8e7 e2e1",
        "position fen QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQkQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQKQQQ w - - 0 1 moves a1a2",
        "position startpos moves e2e4 e9e5 e7e5",
        "position startpos moves e7e8q a1a9 h8h9 z0z0 e2",
        "position startpos moves " + repeated("g1f3 g8f6 f3g1 f6g8 ", 300),
        "position startpos moves " + repeated("e2e4 ", 5000),
    });
}

TEST(CommandsTest, SetOptionLinesAnswerNothing) {
    expectSilent({
        "setoption name Hash value 16",
        "setoption name Hash value 1",
        "setoption name Hash value 0",
        "setoption name Hash value",
        "setoption name Hash",
        "setoption name Hash value -1",
        "setoption name Hash value -99999999999",
        "setoption name Threads value 2",
        "setoption name Threads value",
        "setoption name Clear Hash",
        "setoption name Clear Hash value now",
        "setoption name hash value 16",
        "setoption name HASH value 16",
        "setoption name Ponder value true",
        "setoption name",
        "setoption",
        "setoption value 5",
    });
}

TEST(CommandsTest, TheUciReplyKeepsAnnouncingTheDefaults) {
    const ScriptResult result = runScript({"setoption name Hash value 32", "setoption name Threads value 1",
                                           "setoption name Clear Hash", "uci", "quit"});
    std::vector<LineMatch> expected = {bannerLine()};
    for (const LineMatch& line : uciReply()) expected.push_back(line);
    expectLines(result.lines, expected);
    expectCleanExit(result);
}

TEST(CommandsTest, ResizingAndClearingTheTableWithStateInBetween) {
    const ScriptResult result = runScript({
        "position startpos moves e2e4",
        "setoption name Hash value 2",
        "ucinewgame",
        "setoption name Clear Hash",
        "position fen 8/8/4k3/8/8/4K3/4P3/8 w - - 3 40",
        "setoption name Hash value 0",
        "setoption name Clear Hash",
        "ucinewgame",
        "isready",
    });
    expectLines(result.lines, {bannerLine(), exact("readyok")});
    expectCleanExit(result);
}

TEST(CommandsTest, ATableThatCannotBeAllocatedEndsTheEngineWithStatusOne) {
    EngineProcess engine;
    // Sanitizer allocators report an impossible size as a finding of their own; the engine's
    // handling of a refused allocation is what is under test.
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* old = std::getenv(name);
        engine.setEnvironment(name, std::string(old ? std::string(old) + ":" : "") + "allocator_may_return_null=1");
    }
    ASSERT_TRUE(engine.start());
    // 2^31 - 1 megabytes: far beyond any machine, and beyond what a 32-bit process can address.
    engine.send("setoption name Hash value 2147483647");
    engine.send("isready");
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 1) << describeExit(exit);
    // The message is the engine's last word; a sanitizer build may note the refusal before it.
    std::string errors = engine.errors();
    const std::string message = "Failed to allocate memory for transposition table.\n";
    ASSERT_GE(errors.size(), message.size()) << errors;
    EXPECT_EQ(errors.substr(errors.size() - message.size()), message);
    errors.erase(errors.size() - message.size());
    for (size_t at = 0; at < errors.size(); at = errors.find('\n', at) + 1) {
        EXPECT_EQ(errors.compare(at, 2, "=="), 0) << "unexpected standard error: " << errors;
        if (errors.find('\n', at) == std::string::npos) break;
    }
    expectLines(engine.lines(), {bannerLine()});
}

}  // namespace
