// The engine plays itself through the protocol, as a match manager would drive two copies of it:
// the whole game so far in every "position" line, both clocks in every "go", and each move
// judged by the rules before it is played.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/go_test_util.h"
#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;

struct Game {
    std::vector<std::string> moves;
    bool ended = false;  // the side to move had no legal move
};

std::string positionLine(const std::vector<std::string>& moves) {
    std::string line = "position startpos";
    if (!moves.empty()) line += " moves";
    for (const std::string& m : moves) line += " " + m;
    return line;
}

// Plays up to maxPlies from the start position. Each side's clock loses what the move took on
// the test's clock and gains the increment, as a manager keeps it; the engine only ever sees
// what is left.
Game playGame(EngineProcess& engine, int maxPlies, long long clockMs, long long incrementMs) {
    using Clock = std::chrono::steady_clock;
    Game game;
    long long clocks[2] = {clockMs, clockMs};
    Board board = boardFor("position startpos");
    engine.send("ucinewgame");
    engine.send("isready");
    if (!engine.waitFor(exact("readyok"))) return game;
    for (int ply = 0; ply < maxPlies; ++ply) {
        if (!board.hasLegalMove()) {
            game.ended = true;
            break;
        }
        const int side = ply % 2;
        engine.send(positionLine(game.moves));
        const Clock::time_point asked = Clock::now();
        engine.send("go wtime " + std::to_string(clocks[0]) + " btime " + std::to_string(clocks[1]) + " winc " +
                    std::to_string(incrementMs) + " binc " + std::to_string(incrementMs));
        const std::optional<std::string> best = engine.waitForPrefix("bestmove ");
        if (!best) break;
        const long long used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        clocks[side] += incrementMs - used;
        const std::string move = bestMoveOf(*best);
        EXPECT_TRUE(isLegalMove(board, move)) << "ply " << ply + 1 << ": \"" << *best << "\" after "
                                              << positionLine(game.moves);
        if (board.playMoves(move) != 1) break;
        game.moves.push_back(move);
    }
    return game;
}

TEST(SelfPlayTest, EveryMoveOfAFastGameIsLegal) {
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    constexpr int MAX_PLIES = 60;
    const Game game = playGame(engine, MAX_PLIES, 600, 20);
    EXPECT_TRUE(game.ended || game.moves.size() == MAX_PLIES) << "stopped after " << game.moves.size()
                                                              << " plies: " << positionLine(game.moves);
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "Search in progress..."), 0);
    EXPECT_EQ(countLines(engine.lines(), "bestmove (none)"), 0) << "a move was always there to be found";
    const ExitInfo exit = engine.waitForExit();
    EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
    EXPECT_EQ(engine.errors(), "");
}

TEST(SelfPlayTest, GamesToTheEndFromPositionsCloseToIt) {
    // Short endings, so the engine is asked for moves where only a few are legal and, at the
    // end, where there is none. The mate in one is searched to a depth that must see it, so
    // that the game ends within its plies however loaded the machine is.
    struct Ending {
        std::string fen;
        std::string go;
        int maxPlies;
        bool mustEnd;
    };
    const std::string timed = "go wtime 200 btime 200 winc 20 binc 20";
    const std::vector<Ending> endings = {
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "go depth 3", 3, true},  // back-rank mate in one
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", timed, 3, false},
        {"7k/8/6K1/8/8/8/8/6Q1 w - - 0 1", timed, 16, false},             // queen against king
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", timed, 1, true},               // stalemated already
    };
    ReadyEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.fen + " / " + e.go);
        const std::string setup = "position fen " + e.fen;
        Board board = boardFor(setup);
        std::vector<std::string> moves;
        bool ended = false;
        for (int ply = 0; ply < e.maxPlies; ++ply) {
            std::string line = setup;
            if (!moves.empty()) line += " moves";
            for (const std::string& m : moves) line += " " + m;
            engine.send(line);
            engine.send(e.go);
            const std::optional<std::string> best = engine.waitForPrefix("bestmove ");
            ASSERT_TRUE(best);
            if (!board.hasLegalMove()) {
                EXPECT_EQ(*best, "bestmove (none)") << line;
                ended = true;
                break;
            }
            const std::string move = bestMoveOf(*best);
            ASSERT_TRUE(isLegalMove(board, move)) << *best << " after " << line;
            board.playMoves(move);
            moves.push_back(move);
        }
        if (e.mustEnd) {
            EXPECT_TRUE(ended) << "no mate or stalemate within " << e.maxPlies << " plies";
        }
    }
}

}  // namespace
