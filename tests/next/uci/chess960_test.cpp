// Chess960 through tarnwick-next's executable: the option, castling written as the king taking
// its own rook, and games played with every move legal.
#include <gtest/gtest.h>

#include "next/board/draw_rules.h"
#include "next/next_test_util.h"

namespace next_test {
namespace {

Board board960(const std::string& fen) {
    initBoardKeys();
    Board board;
    board.loadFromFen(fen, CastlingMode::CHESS960);
    return board;
}

TEST(NextChess960, OptionIsAnnouncedAndChangesHowCastlingIsWritten) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("uci");
    ASSERT_TRUE(engine.waitFor(exact("uciok")));
    EXPECT_EQ(countLines(engine.lines(), "option name UCI_Chess960 type check default false"), 1);

    auto castlings = [&](const std::string& position) {
        engine.send(position);
        engine.takeNewLines();
        engine.send("go perft 1");
        engine.waitForPrefix("Nodes searched: ");
        std::vector<std::string> out;
        for (const std::string& line : engine.takeNewLines()) {
            if (line.rfind("e1", 0) == 0 && (line[2] == 'a' || line[2] == 'c' || line[2] == 'g' || line[2] == 'h')) {
                out.push_back(line.substr(0, 4));
            }
        }
        return out;
    };
    const std::string position = "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    EXPECT_EQ(castlings(position), (std::vector<std::string>{"e1g1", "e1c1"}));
    // Switching the option reads the position again: the same castlings, written the other way.
    engine.send("setoption name UCI_Chess960 value true");
    EXPECT_EQ(castlings("isready"), (std::vector<std::string>{"e1h1", "e1a1"}));
    EXPECT_EQ(castlings(position + " moves e1h1 e8a8"), std::vector<std::string>{});
    engine.send("setoption name UCI_Chess960 value false");
    EXPECT_EQ(castlings("position fen r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1"), (std::vector<std::string>{"e1g1", "e1c1"}));
    // Off, a Chess960 set-up keeps its pieces but cannot castle; the king-takes-rook text is
    // no move.
    EXPECT_EQ(castlings("position fen rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1"), std::vector<std::string>{});
    engine.send("setoption name UCI_Chess960 value maybe");
    ASSERT_TRUE(engine.waitFor(exact("info string UCI_Chess960 takes true or false")));
}

// Games of the engine against itself from Chess960 set-ups: each answer is a legal move of
// the game so far, checked with the board, and castling answers move king and rook.
TEST(NextChess960, SelfPlayGamesWithTheOptionOnAreLegal) {
    const char* starts[] = {
        "rk5r/ppp1pppp/3n4/8/8/3N4/PPP1PPPP/RK5R w KQkq - 0 1",
        "1r4kr/pppp1ppp/4b3/8/8/4B3/PPPP1PPP/1R4KR w KQkq - 0 1",
        "bbrknnqr/pppppppp/8/8/8/8/PPPPPPPP/BBRKNNQR w HChc - 0 1",
        "r1k1r3/pp1bqppp/2np1n2/2p1p3/2P1P3/2NP1N2/PP1BQPPP/R1K1R3 w KQkq - 0 1",
    };
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("setoption name UCI_Chess960 value true");
    int castlings = 0;
    for (const char* start : starts) {
        engine.send("ucinewgame");
        Board board = board960(start);
        std::string moves;
        for (int ply = 0; ply < 70; ++ply) {
            if (!board.hasLegalMove() || board.halfMoveClock >= 100 || next::isInsufficientMaterial(board)) break;
            const std::string position = std::string("position fen ") + start + (moves.empty() ? "" : " moves " + moves);
            const std::vector<std::string> lines = engine.search(position, "go nodes 1500");
            ASSERT_TRUE(legalAnswer(board, lastLine(lines))) << position;
            const std::string move = moveOf(lines.back());
            // Only a castling moves the king onto a piece of its own.
            const Piece target = board.squares[parseSquare(move, 2)];
            if (target != EMPTY && pieceColor[target] == board.sideToMove) ++castlings;
            ASSERT_EQ(board.playMoves(move), 1) << position << " " << move;
            moves += (moves.empty() ? "" : " ") + move;
        }
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));
    }
    EXPECT_GT(castlings, 0) << "no game castled";
}

}  // namespace
}  // namespace next_test
