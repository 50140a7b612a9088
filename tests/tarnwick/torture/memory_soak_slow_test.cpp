// A long session in one process: thousands of searches, position changes, table clears and
// resizes. The engine's resident memory at the end must be what it was after the first few
// searches; anything left behind per search or per command would add up here.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "../../../fuzz/fuzz_targets.h"
#include "board/zobrist.h"
#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;

// Resident memory of a process in kilobytes, from /proc/<pid>/status; -1 when unreadable.
long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Deterministic games: each ply picks one of the legal moves by a fixed-seed generator; a game
// ends after 120 plies or when no move is left, and the next one starts.
class GameWalker {
public:
    GameWalker() { restart(); }

    // Plays one more ply and returns the whole game so far as a move list.
    const std::string& step() {
        MoveIterator moves;
        board.generateCaptures(moves, board.sideToMove);
        board.generateNonCaptures(moves, board.sideToMove);
        std::vector<Move> legal;
        while (Move* m = moves.next()) {
            Move found;
            if (board.findLegalMove(m->from, m->to, m->promotionPiece, found)) legal.push_back(found);
        }
        if (legal.empty() || plies >= 120) {
            restart();
            return game;
        }
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const Move& chosen = legal[static_cast<size_t>((state >> 33) % legal.size())];
        MoveBackup backup;
        board.doMove(chosen, backup);
        if (!game.empty()) game += ' ';
        game += moveToString(chosen);
        ++plies;
        return game;
    }

    Board board;

private:
    void restart() {
        board.setStartPosition();
        game.clear();
        plies = 0;
    }

    std::string game;
    int plies = 0;
    uint64_t state = 2024;
};

TEST(MemorySoakTest, ResidentMemoryHoldsSteadyOverThousandsOfSearches) {
    initRandomGenerator();
    initializeZobristKeys();
    EngineProcess engine;
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(engine.waitFor(bannerLine()));

    GameWalker walker;
    const std::vector<std::string> goLines = {"go depth 1", "go depth 2", "go movetime 2", "go wtime 60 btime 60"};
    long before = -1;
    const int searches = 4000;
    const int warmUp = 200;
    for (int i = 0; i < searches; ++i) {
        if (i == warmUp) {
            engine.send("isready");
            ASSERT_TRUE(engine.waitFor(exact("readyok")));
            before = residentKilobytes(engine.processId());
        }
        // The table is cleared, replaced by one of another size and back, and a new game
        // begins, all at a steady rhythm; the session ends on the size it started with.
        if (i % 100 == 50) engine.send("setoption name Clear Hash");
        if (i % 500 == 250) engine.send("setoption name Hash value 32");
        if (i % 500 == 400) engine.send("setoption name Hash value 64");
        if (i % 700 == 0) engine.send("ucinewgame");
        const std::string& game = walker.step();
        engine.send("position startpos moves " + game);
        engine.send(goLines[static_cast<size_t>(i) % goLines.size()]);
        const auto answer = engine.waitForPrefix("bestmove ");
        ASSERT_TRUE(answer) << "search " << i;
        ASSERT_EQ(tarnwick_fuzz::bestMoveFault(walker.board, *answer), "") << "search " << i << ": " << game;
        // Keeps the collected output small; the lines are not needed after the answer.
        engine.takeNewLines();
    }
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    const long after = residentKilobytes(engine.processId());
    std::cout << "resident memory after " << warmUp << " searches: " << before << " kB, after " << searches
              << " searches: " << after << " kB\n";
    ASSERT_GT(before, 0);
    ASSERT_GT(after, 0);
    // The default table alone is 64 MB; a search leaking even a hundred bytes would show as
    // hundreds of kilobytes here. Two megabytes leave room for the allocator's own slack.
    EXPECT_LT(after - before, 2048) << "resident memory grew from " << before << " kB to " << after << " kB";

    engine.send("quit");
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
}

}  // namespace
