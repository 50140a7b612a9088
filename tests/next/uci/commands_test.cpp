// The commands people type at tarnwick-next, through its executable: "go perft", "d" and "eval".
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "board/move_list.h"
#include "next/next_test_util.h"

namespace next_test {
namespace {

// The keys are set up before the FEN is loaded, since the "d" test compares board.key with the key
// the engine prints. The mode must match the engine's UCI_Chess960 setting, or the two sides would
// read castling rights and write castling moves differently.
Board boardOf(const std::string& fen, CastlingMode mode) {
    initBoardKeys();
    Board board;
    board.loadFromFen(fen, mode);
    return board;
}

// The legal moves of the board in its own notation.
std::vector<std::string> legalMoves(const Board& board) {
    // Both generators append to the one list, so its counters start at zero. What they produce is
    // only a candidate: each move is turned into text and kept only if isLegalMove accepts it on
    // this board.
    MoveList list;
    list.size = 0;
    list.index = 0;
    board.generateCaptures(list, board.sideToMove);
    board.generateNonCaptures(list, board.sideToMove);
    std::vector<std::string> out;
    for (uint64_t i = 0; i < list.size; ++i) {
        const std::string text = moveToString(list.moves[i]);
        if (isLegalMove(board, text)) out.push_back(text);
    }
    // Sorted as text, because the result is compared element by element with the keys of a
    // std::map, which come out in that same order.
    std::sort(out.begin(), out.end());
    return out;
}

// What perftOf reads from one count. The total starts at -1 so that a missing total line can't be
// taken for a count of 0. A move listed twice keeps only its last count, which then shows as a sum
// that differs from the total.
struct PerftOutput {
    std::map<std::string, uint64_t> moves;
    bool blankBeforeTotal = false;
    long long total = -1;
};

// The lines after the go perft command up to "Nodes searched".
PerftOutput perftOf(NextEngine& engine, const std::vector<std::string>& setup, int depth) {
    // Drops whatever the engine wrote earlier, so that move lines of a previous count can't end up
    // in this one.
    engine.takeNewLines();
    for (const std::string& line : setup) engine.send(line);
    engine.send("go perft " + std::to_string(depth));
    // The result of the wait isn't checked here: if the time runs out, total stays -1 and the
    // caller's comparisons fail.
    engine.waitForPrefix("Nodes searched: ", milliseconds(60000));
    PerftOutput out;
    // Any text that isn't empty will do: a total written as the very first line must not count as
    // having a blank line before it.
    std::string previous = "x";
    for (const std::string& line : engine.takeNewLines()) {
        // The place of the colon tells the lines apart. A move has four characters, or five with a
        // promotion, so "e2e4: 600" has its colon at 4 and gives the move e2e4 with 600. In "Nodes
        // searched: " it is at 14, and the number starts at 16.
        const size_t colon = line.find(": ");
        if (line.rfind("Nodes searched: ", 0) == 0) {
            out.total = std::stoll(line.substr(16));
            out.blankBeforeTotal = previous.empty();
        } else if (colon != std::string::npos && colon >= 4 && colon <= 5) {
            out.moves[line.substr(0, colon)] = std::stoull(line.substr(colon + 2));
        }
        previous = line;
    }
    return out;
}

TEST(NextCommands, GoPerftListsEveryLegalMoveThenTheTotal) {
    struct Case {
        bool chess960;
        std::string fen;
        std::string moves;
        int depth;
        // 0 means that no fixed number is given; the count is then checked only against legalPerft
        // and the sum of the moves.
        long long total;
        std::string someLine;  // one move and its count, in the mode's notation
    };
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    // The kiwipete position appears in both modes: the same castling with the same 43 replies must
    // be listed as e1g1 in one and e1h1 in the other, with an unchanged total.
    const Case cases[] = {
        {false, start, "", 3, 8902, "e2e4: 600"},
        {false, start, "e2e4 e7e5", 2, 0, "g1f3: 29"},
        {false, kiwipete, "", 2, 2039, "e1g1: 43"},
        {true, kiwipete, "", 2, 2039, "e1h1: 43"},
        {true, "4k3/8/8/8/8/8/8/qRK4R w HB - 0 1", "", 3, 5087, ""},
        {true, "1r2k1rr/pp1ppppp/8/8/8/8/PP1PPPPP/RR2K1R1 w BGbh - 0 1", "", 2, 0, ""},
        {true, "2rk2r1/pppppppp/8/8/8/8/PPPPPPPP/2RK2R1 w KQkq - 0 1", "", 3, 13542, ""},
    };
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const Case& c : cases) {
        const std::string position = "position fen " + c.fen + (c.moves.empty() ? "" : " moves " + c.moves);
        PerftOutput out = perftOf(engine,
                                        {std::string("setoption name UCI_Chess960 value ") + (c.chess960 ? "true" : "false"),
                                         position},
                                        c.depth);
        // A second board, set up apart from the engine, gives the expected move list and count.
        Board board = boardOf(c.fen, c.chess960 ? CastlingMode::CHESS960 : CastlingMode::STANDARD);
        if (!c.moves.empty()) {
            ASSERT_GT(board.playMoves(c.moves), 0);
        }
        std::vector<std::string> listed;
        uint64_t sum = 0;
        // The map hands out its moves in text order, which is what legalMoves returns, so the two
        // lists can be compared directly.
        for (const auto& [move, count] : out.moves) {
            listed.push_back(move);
            sum += count;
        }
        EXPECT_EQ(listed, legalMoves(board)) << position;
        EXPECT_TRUE(out.blankBeforeTotal) << position;
        EXPECT_EQ(out.total, static_cast<long long>(sum)) << position;
        EXPECT_EQ(static_cast<uint64_t>(out.total), legalPerft(board, c.depth)) << position;
        if (c.total > 0) {
            EXPECT_EQ(out.total, c.total) << position;
        }
        if (!c.someLine.empty()) {
            // Splits "e2e4: 600" into the move and "600". Indexing the map adds a missing move
            // with count 0, so an unlisted move fails the comparison instead of throwing; listed
            // was filled before this and isn't affected.
            const std::string move = c.someLine.substr(0, c.someLine.find(':'));
            EXPECT_EQ(std::to_string(out.moves[move]), c.someLine.substr(c.someLine.find(": ") + 2)) << position;
        }
    }
}

// A count that would run for ever leaves the engine reading: isready is answered during it,
// stop ends it without a total, and a search works afterwards.
TEST(NextCommands, GoPerftIsBoundedAndStopped) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("position startpos");
    // Even cut to 20 plies the count from the start position is far too long to finish, so the
    // isready and stop below reach the engine while it is still counting.
    engine.send("go perft 1000000");
    ASSERT_TRUE(engine.waitFor(exact("info string perft depth cut to 20")));
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok"), milliseconds(5000)));
    engine.send("stop");
    ASSERT_TRUE(engine.waitFor(exact("info string perft stopped"), milliseconds(10000)));
    EXPECT_EQ(countLines(engine.lines(), "Nodes searched"), 0);
    for (const char* bad : {"go perft", "go perft 0", "go perft -3", "go perft x"}) {
        engine.send(bad);
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));
    }
    // One message for each bad form above: no depth, zero, a negative number and a word.
    EXPECT_EQ(countLines(engine.lines(), "info string go perft needs a depth of at least 1"), 4);
    const std::vector<std::string> lines = engine.search("position startpos", "go depth 2");
    EXPECT_TRUE(legalAnswer(boardFor("position startpos"), lastLine(lines)));
    // quit during a long count ends the engine at once (the fixture checks the clean exit).
    engine.send("go perft 12");
    engine.send("quit");
}

// Sixteen upper-case hex digits with leading zeros, as the "Key: " line has them: 0x1f becomes
// 000000000000001F.
std::string keyText(uint64_t key) {
    char text[24];
    std::snprintf(text, sizeof(text), "%016llX", static_cast<unsigned long long>(key));
    return text;
}

// "d" writes the diagram, a FEN that reads back to the same position, the key and the checkers.
TEST(NextCommands, DShowsTheBoardAFenThatReadsBackTheKeyAndTheCheckers) {
    struct Case {
        bool chess960;
        std::string position;
        std::string fen;       // what "d" must write
        std::string checkers;  // after "Checkers:"
    };
    // The FEN written may differ from the one sent. Rights given as HA come back as KQ when the
    // rooks are the outermost ones. With white rooks on a1, g1 and h1, GA comes back as GQ: the g1
    // rook isn't the outermost on its side, so it keeps its letter. Checkers are listed from the
    // lower rank up, as in " d3 a5".
    const Case cases[] = {
        {false, "position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
        {false, "position startpos moves e2e4 c7c5 g1f3 d7d6 f1b5", "rnbqkbnr/pp2pppp/3p4/1Bp5/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 1 3",
         " b5"},
        {false, "position startpos moves e2e4 g8f6 e4e5 d7d5", "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
         ""},
        {false, "position fen 4k3/8/8/8/8/8/3n4/R3K2R w HA - 5 40", "4k3/8/8/8/8/8/3n4/R3K2R w KQ - 5 40", ""},
        {false, "position fen 4k3/8/8/1b6/8/2n5/8/R3K2R w KQ - 0 1", "4k3/8/8/1b6/8/2n5/8/R3K2R w KQ - 0 1", ""},
        {false, "position fen 4k3/8/8/b7/8/3n4/8/R3K2R w KQ - 0 1", "4k3/8/8/b7/8/3n4/8/R3K2R w KQ - 0 1", " d3 a5"},
        {true, "position fen r3k1rr/8/8/8/8/8/8/R3K1RR w GAga - 0 1", "r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1", ""},
        {true, "position fen 1rk2r2/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/1RK2R2 b FBfb - 0 1 moves c8b8",
         "2kr1r2/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/1RK2R2 w KQ - 1 2", ""},
        {true, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1h1",
         "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4", ""},
    };
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const Case& c : cases) {
        // The option goes first, so that the position is read in the right mode.
        engine.send(std::string("setoption name UCI_Chess960 value ") + (c.chess960 ? "true" : "false"));
        engine.send(c.position);
        engine.takeNewLines();
        engine.send("d");
        ASSERT_TRUE(engine.waitForPrefix("Checkers:"));
        const std::vector<std::string> lines = engine.takeNewLines();
        // Eight ranks have nine border lines.
        EXPECT_EQ(countLines(lines, " +---+---+---+---+---+---+---+---+"), 9) << c.position;
        const std::string fen = lastOf(lines, "Fen: ");
        EXPECT_EQ(fen, "Fen: " + c.fen) << c.position;
        EXPECT_EQ(lastOf(lines, "Checkers:"), "Checkers:" + c.checkers) << c.position;
        const std::string key = lastOf(lines, "Key: ");
        // The FEN read back is the same position with the same key.
        engine.send("position fen " + c.fen);
        engine.takeNewLines();
        engine.send("d");
        ASSERT_TRUE(engine.waitForPrefix("Checkers:"));
        const std::vector<std::string> again = engine.takeNewLines();
        EXPECT_EQ(lastOf(again, "Fen: "), fen) << c.position;
        EXPECT_EQ(lastOf(again, "Key: "), key) << c.position;
        // The checks above compare the engine only with itself; this one holds its key against a
        // board loaded here.
        const Board board = boardOf(c.fen, c.chess960 ? CastlingMode::CHESS960 : CastlingMode::STANDARD);
        EXPECT_EQ(key, "Key: " + keyText(board.key)) << c.position;
    }
}

// Cuts out the number between the last ", " before " cp for the side to move" and that text. With
// the comma at 10 and the " cp" at 15, it reads the three characters from 12. A line lacking
// either mark gives 99999.
long long finalCentipawns(const std::vector<std::string>& lines) {
    const std::string line = lastOf(lines, "Final evaluation: ");
    const size_t cp = line.find(" cp for the side to move");
    const size_t comma = line.rfind(", ", cp);
    if (cp == std::string::npos || comma == std::string::npos) return 99999;
    return std::stoll(line.substr(comma + 2, cp - comma - 2));
}

// "eval" lists the terms and the final score, which turns with the side to move.
TEST(NextCommands, EvalListsTheTermsAndTheFinalScore) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    // Sends the position anew each time and returns the lines up to the final score, so an option
    // changed in between applies to the next call.
    auto evalOf = [&](const std::string& position) {
        engine.send(position);
        engine.takeNewLines();
        engine.send("eval");
        engine.waitForPrefix("Final evaluation: ");
        return engine.takeNewLines();
    };
    const std::vector<std::string> start = evalOf("position startpos");
    for (const char* term : {"Material", "Piece squares", "Mobility", "Pawns", "King safety", "Pieces", "Threats",
                             "Tempo"}) {
        // Names are right-aligned in 13 columns: "Material" gets five spaces, "Piece squares"
        // none. A term added here must not be longer than 13 characters, as the subtraction is
        // unsigned.
        EXPECT_EQ(countLines(start, std::string(13 - std::string(term).size(), ' ') + term + " | "), 1) << term;
    }
    EXPECT_EQ(countLines(start, "Hand-written evaluation: "), 1);
    EXPECT_EQ(countLines(start, "Network evaluation: "), 1);
    EXPECT_NE(lastOf(start, "Final evaluation: ").find("by the network"), std::string::npos);
    engine.send("setoption name Use NNUE value false");
    const std::vector<std::string> handOnly = evalOf("position startpos");
    EXPECT_NE(lastOf(handOnly, "Final evaluation: ").find("by the hand-written evaluation"), std::string::npos);
    // Switched back so that the scores below are taken with the same setting as the first listing.
    engine.send("setoption name Use NNUE value true");
    const std::string material = lastOf(start, "     Material | ");
    EXPECT_EQ(material, "     Material | +0.00  +0.00 | +0.00");

    // White a queen up: far ahead for White to move, as far behind for Black to move.
    const long long white = finalCentipawns(evalOf("position fen 4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - - 0 1"));
    // Same pieces, only the side to move differs, so the sign must turn. The bound of 500 is well
    // below a queen's worth, leaving room for the other terms.
    const long long black = finalCentipawns(evalOf("position fen 4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 b - - 0 1"));
    EXPECT_GT(white, 500);
    EXPECT_LT(black, -500);
    // The material line must move away from the all-zero one of the start position once a queen is
    // missing.
    const std::vector<std::string> queenUp = evalOf("position fen 4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 b - - 0 1");
    EXPECT_NE(lastOf(queenUp, "     Material | "), material);
    // Bare kings are a dead draw whatever the terms.
    EXPECT_EQ(finalCentipawns(evalOf("position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1")), 0);
}

}  // namespace
}  // namespace next_test
