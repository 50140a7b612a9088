// The built-in "test" command through the real program. Each run makes and takes back some
// eighty million moves, too slow for the sanitizer builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/zobrist.h"
#include "support/engine_process.h"
#include "common/output.h"

namespace {

using namespace tarnwick_test;

struct Report {
    Board board;
    int side;
    int perft;
    int moveCounter;
};

Board played(const std::string& moves) {
    Board b;
    b.loadFromMoves(moves);
    return b;
}

Board fromFen(const std::string& fen) {
    Board b;
    b.loadFromFen(fen);
    return b;
}

// The diagram this process's own board code draws for the position.
std::vector<LineMatch> diagramOf(const Board& board) {
    std::vector<std::string> lines;
    Output::setSink([&lines](const std::string& line) { lines.push_back(line); });
    board.printBoard("");
    Output::setSink({});
    std::vector<LineMatch> expected;
    for (const std::string& line : lines) expected.push_back(exact(line));
    return expected;
}

TEST(TestCommandTest, HeaderThenFourReportsInBoardOrder) {
    // Keys are drawn from a fixed seed, so this process computes the same keys as the engine.
    initRandomGenerator();
    initializeZobristKeys();
    const std::vector<Report> reports = {
        {played("c2c4 h7h6 g1f3 g7g6 e2e4 f7f6 f3h4 e7e6 h4g6 d7d6 g6h8 c7c6 d2d4 b7b6 b1c3 a7a6 d1h5"), 1,
         19000000, 18},
        {Board(), 0, 20000000, 1},
        {played("e2e4 h7h6 d2d4 g7g6 b1c3 f7f6 d1g4 e7e6 g4g6"), 1, 24000000, 10},
        {fromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), 1, 20000000, 1},
    };

    std::vector<LineMatch> expected = {bannerLine(), exact("teste -----------------------------")};
    for (const Report& r : reports) {
        for (const LineMatch& line : diagramOf(r.board)) expected.push_back(line);
        const std::string key = std::to_string(r.board.getKey());
        expected.push_back(exact("sideToMove:  " + std::to_string(r.side)));
        expected.push_back(exact("Key inc:     " + key));
        expected.push_back(exact("Key gen:     " + key));
        expected.push_back(matching(R"(Time:        [0-9]+)"));
        expected.push_back(exact("Perft:       " + std::to_string(r.perft)));
        expected.push_back(exact("MoveCounter: " + std::to_string(r.moveCounter)));
        expected.push_back(matching(R"(NPS:         [0-9]+)"));
    }
    // The engine still answers afterwards.
    const ScriptResult result = runScript({"test", "isready", "quit"}, true, std::chrono::minutes(10));
    expected.push_back(exact("readyok"));
    expectLines(result.lines, expected);
    expectCleanExit(result);
}

}  // namespace
