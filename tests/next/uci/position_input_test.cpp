// SPDX-License-Identifier: GPL-3.0-or-later
// What tarnwick-next makes of the text of a position command, through its executable: a
// malformed FEN is refused with a reason and the previous position kept, promotion letters come
// in either case, and a move list that stops early says where.
#include <gtest/gtest.h>

#include "next/next_test_util.h"

namespace next_test {
namespace {

// The FEN that "d" writes for the engine's current position.
std::string currentFen(NextEngine& engine) {
    engine.takeNewLines();
    engine.send("d");
    if (!engine.waitForPrefix("Checkers:")) return "(no answer to d)";
    return lastOf(engine.takeNewLines(), "Fen: ");
}

// The info string lines the command gave, waited for with isready.
std::vector<std::string> infoAfter(NextEngine& engine, const std::string& command) {
    engine.takeNewLines();
    engine.send(command);
    engine.send("isready");
    engine.waitFor(exact("readyok"));
    std::vector<std::string> info;
    for (const std::string& line : engine.takeNewLines()) {
        if (line.rfind("info string ", 0) == 0) info.push_back(line);
    }
    return info;
}

TEST(NextPositionInput, MalformedFenIsRefusedWithItsFaultAndThePreviousPositionKept) {
    struct Case {
        const char* fen;
        const char* reason;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "7 ranks, not 8"},
        {"rnbqkbnr/ppppXppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank 7 holds 'X'"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "side to move (w or b) is missing"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR KQkq - 0 1", "side to move 'KQkq'"},
        // Nine files: refused for that, not for the pawn the overflow would put on the first rank.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank 2 has 9 files, not 8"},
        {"4k3/8/8/8/8/8/8/4K3 w KQxq - 0 1", "castling field 'KQxq'"},
        {"4k3/8/8/8/8/8/8/4K3 w - e5 0 1", "en-passant field 'e5'"},
        {"4k3/8/8/8/8/8/8/4K3 w - - -3 1", "half-move clock '-3'"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 one", "full-move number 'one'"},
    };
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const bool chess960 : {false, true}) {
        engine.send(std::string("setoption name UCI_Chess960 value ") + (chess960 ? "true" : "false"));
        engine.send("position startpos moves e2e4 c7c5");
        const std::string before = currentFen(engine);
        ASSERT_EQ(before, "Fen: rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2");
        for (const Case& c : cases) {
            for (const std::string& tail : {std::string(), std::string(" moves e2e4")}) {
                const std::string command = std::string("position fen ") + c.fen + tail;
                const std::vector<std::string> info = infoAfter(engine, command);
                ASSERT_EQ(info.size(), 1u) << command;
                EXPECT_EQ(info[0].rfind("info string position ignored: ", 0), 0u) << info[0];
                EXPECT_NE(info[0].find(c.reason), std::string::npos) << command << " gave: " << info[0];
                EXPECT_EQ(currentFen(engine), before) << command;
            }
        }
    }
    // Still searching the kept position.
    const std::vector<std::string> lines = engine.search("isready", "go depth 2");
    EXPECT_TRUE(legalAnswer(boardFor("position startpos moves e2e4 c7c5"), lastLine(lines)));
}

// Well-formed FENs that the check must not refuse, each with what "d" writes for it.
TEST(NextPositionInput, WellFormedFensAreTakenAsBefore) {
    struct Case {
        bool chess960;
        const char* fen;
        const char* shown;
    };
    const Case cases[] = {
        {false, "4k3/8/8/8/8/8/8/R3K2R w", "4k3/8/8/8/8/8/8/R3K2R w - - 0 1"},
        {false, "4k3/8/8/8/8/8/8/R3K2R w KQ -", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"},
        {false, "4k3/8/8/8/8/8/8/R3K2R w HA - 5 40", "4k3/8/8/8/8/8/8/R3K2R w KQ - 5 40"},
        {true, "1r2k1rr/pp1ppppp/8/8/8/8/PP1PPPPP/RR2K1R1 w BGbh - 0 1",
         "1r2k1rr/pp1ppppp/8/8/8/8/PP1PPPPP/RR2K1R1 w KBkq - 0 1"},
    };
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const Case& c : cases) {
        engine.send(std::string("setoption name UCI_Chess960 value ") + (c.chess960 ? "true" : "false"));
        const std::string command = std::string("position fen ") + c.fen;
        EXPECT_TRUE(infoAfter(engine, command).empty()) << command;
        EXPECT_EQ(currentFen(engine), std::string("Fen: ") + c.shown) << command;
    }
}

TEST(NextPositionInput, PromotionLetterIsReadInEitherCase) {
    struct Case {
        const char* move;
        const char* after;
    };
    const Case cases[] = {
        {"a7a8q", "Q1k5/8/8/8/8/8/8/4K3 b - - 0 1"}, {"a7a8Q", "Q1k5/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"a7a8N", "N1k5/8/8/8/8/8/8/4K3 b - - 0 1"}, {"a7a8r", "R1k5/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"a7a8B", "B1k5/8/8/8/8/8/8/4K3 b - - 0 1"},
    };
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const Case& c : cases) {
        // The reply c8d7 shows that the move list goes on after the promotion.
        const std::string command = std::string("position fen 2k5/P7/8/8/8/8/8/4K3 w - - 0 1 moves ") + c.move;
        EXPECT_TRUE(infoAfter(engine, command).empty()) << command;
        EXPECT_EQ(currentFen(engine), std::string("Fen: ") + c.after) << command;
        EXPECT_TRUE(infoAfter(engine, command + " c8d7").empty()) << command;
        EXPECT_EQ(currentFen(engine), std::string("Fen: ") + c.after[0] + "7/3k4/8/8/8/8/8/4K3 w - - 1 2") << command;
    }
}

// The list is played up to the first move that cannot be played there; that move is named.
TEST(NextPositionInput, MoveListThatStopsEarlyNamesTheMove) {
    struct Case {
        const char* command;
        const char* named;
        const char* fen;  // where the list stopped
    };
    const Case cases[] = {
        {"position startpos moves e2e4 e7e5 e2e4 g1f3", "'e2e4'",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"},
        {"position startpos moves e2e4 zz", "'zz'", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"position startpos moves g1f3 e7e5x", "'e7e5x'", "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
        {"position startpos moves e2e4q", "'e2e4q'", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"position fen 2k5/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8K", "'a7a8K'", "2k5/P7/8/8/8/8/8/4K3 w - - 0 1"},
        {"position startpos moves e2e4 \x01\xff", "'?" "?'", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
    };
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const Case& c : cases) {
        const std::vector<std::string> info = infoAfter(engine, c.command);
        ASSERT_EQ(info.size(), 1u) << c.command;
        EXPECT_NE(info[0].find(std::string("moves ignored from ") + c.named), std::string::npos) << info[0];
        EXPECT_EQ(currentFen(engine), std::string("Fen: ") + c.fen) << c.command;
    }
}

}  // namespace
}  // namespace next_test
