// The position the agent holds after each form of "position".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/uci/in_process.h"

namespace {

using tarnwick_test::samePosition;
using tarnwick_test::UciFixture;

// Black is to move and e3 is the en passant square, so the move lists played on this position have
// to begin with a black move.
constexpr const char* AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
// Both sides still have all castling rights and clear paths, so e1g1 followed by e8c8 is a legal
// list that castles on each wing.
constexpr const char* KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// Somewhere the agent never is at the start of a case, so an ignored line shows.
constexpr const char* ELSEWHERE = "8/8/4k3/8/8/4K3/4P3/8 w - - 3 40";

// Expected boards are built with Board directly, without going through the command handler.
Board fromFen(const std::string& fen) {
    Board b;
    b.loadFromFen(fen);
    return b;
}

// The moves are really played, not replaced by the FEN they lead to, because samePosition also
// compares the move counter and the key of every position on the way.
Board fromFenAndMoves(const std::string& fen, const std::string& moves) {
    Board b = fromFen(fen);
    b.playMoves(moves);
    return b;
}

Board fromMoves(const std::string& moves) {
    Board b;
    b.loadFromMoves(moves);
    return b;
}

struct PositionCase {
    std::string line;
    Board expected;
};

class PositionCommandTest : public UciFixture {};

TEST_F(PositionCommandTest, EveryFormSetsItsPosition) {
    // A move list ends at the first entry that cannot be played, and the moves before it stand. In
    // "e2e4 e2e4 e7e5" the second entry fails because Black is to move, so e7e5 is never reached
    // although it would be legal after e2e4.
    const std::vector<PositionCase> cases = {
        {"position startpos", Board()},
        {"position startpos ", Board()},
        {"position startpos moves ", Board()},
        {"position startpos moves e2e4 e7e5", fromMoves("e2e4 e7e5")},
        {"position startpos moves e2e4 e7e5 ", fromMoves("e2e4 e7e5")},
        {"position startpos moves e1g1", Board()},  // not legal here: the list ends at once
        {"position startpos moves e2e4 e2e4 e7e5", fromMoves("e2e4")},
        {"position startpos moves e2e4 xyz e7e5", fromMoves("e2e4")},
        {"position fen " + std::string(AFTER_E4), fromFen(AFTER_E4)},
        {"position fen " + std::string(KIWIPETE), fromFen(KIWIPETE)},
        // Moves after a FEN are played on it.
        {"position fen " + std::string(AFTER_E4) + " moves e7e5 g1f3", fromFenAndMoves(AFTER_E4, "e7e5 g1f3")},
        {"position fen " + std::string(KIWIPETE) + " moves e1g1 e8c8", fromFenAndMoves(KIWIPETE, "e1g1 e8c8")},
        {"position fen " + std::string(AFTER_E4) + " moves e7e5 e1e3 g8f6", fromFenAndMoves(AFTER_E4, "e7e5")},
        {"position fen " + std::string(AFTER_E4) + " moves ", fromFen(AFTER_E4)},
        {"position fen " + std::string(AFTER_E4) + " moves", fromFen(AFTER_E4)},
    };
    for (const PositionCase& c : cases) {
        agent().setPositionFromFen(ELSEWHERE);
        run(c.line);
        EXPECT_TRUE(samePosition(agent().board, c.expected)) << c.line;
    }
}

TEST_F(PositionCommandTest, LinesWithoutAKnownFormLeaveThePosition) {
    // The form words are matched with their case, and a move list without a base position is no
    // form at all.
    const std::vector<std::string> lines = {
        "position",
        "position ",
        "position start",
        "position Startpos",
        "position FEN 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen",  // the marker needs its blank
        "position moves e2e4",
    };
    // The position is set again for every line, so a line that did change it cannot affect the
    // next check.
    for (const std::string& line : lines) {
        agent().setPositionFromFen(ELSEWHERE);
        run(line);
        EXPECT_TRUE(samePosition(agent().board, fromFen(ELSEWHERE))) << line;
    }
}

TEST_F(PositionCommandTest, NewGameAfterAPositionGoesBackToTheStart) {
    run("position fen " + std::string(KIWIPETE));
    run("ucinewgame");
    // Also requires the move counter, castling state and key history to be back at those of a
    // fresh Board.
    EXPECT_TRUE(samePosition(agent().board, Board()));
}

TEST_F(PositionCommandTest, AnswersNothing) {
    tarnwick_test::CapturedOutput output;
    run("position startpos moves e2e4 e7e5");
    run("position fen " + std::string(KIWIPETE) + " moves e1g1");
    // The first word is known, so this is a position command with no usable form. It is ignored
    // silently, unlike an unknown first word, which gets a reply.
    run("position nonsense");
    EXPECT_TRUE(output.lines.empty());
}

}  // namespace
