// The engine fed what a broken interface or a careless person might send: it must keep
// running, answer "isready", answer every search exactly once, and answer with a legal move,
// or with "(none)" exactly when the position has no legal move. Legality is judged with the
// engine's own legal move generation on a Board set up from the same position.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../../../fuzz/fuzz_targets.h"
#include "board/zobrist.h"
#include "support/engine_process.h"

namespace {

using namespace tarnwick_test;
using tarnwick_fuzz::bestMoveFault;

// Keys for the Boards this process builds to judge the answers.
void keysOnce() {
    static const bool done = [] {
        initRandomGenerator();
        initializeZobristKeys();
        return true;
    }();
    (void)done;
}

Board fromFen(const std::string& fen, const std::string& moves = "") {
    keysOnce();
    Board b;
    b.loadFromFen(fen);
    if (!moves.empty()) b.playMoves(moves);
    return b;
}

Board fromStart(const std::string& moves) {
    keysOnce();
    Board b;
    b.loadFromMoves(moves);
    return b;
}

std::string repeated(const std::string& text, size_t times) {
    std::string r;
    r.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) r += text;
    return r;
}

// One engine, driven line by line, that remembers how many searches it has been asked for so
// that the end of the session can check that each was answered exactly once.
class Torture {
public:
    Torture() {
        started = engine.start();
        EXPECT_TRUE(started);
        if (started) {
            EXPECT_TRUE(engine.waitFor(bannerLine()));
        }
    }

    void send(const std::string& line) { engine.send(line); }
    void sendRaw(const std::string& bytes) { engine.sendRaw(bytes); }

    // "isready" must be answered with "readyok" whatever came before.
    void expectReady() {
        engine.send("isready");
        const auto reply = engine.waitFor(exact("readyok"));
        EXPECT_TRUE(reply) << "no readyok";
    }

    // Sends a go line and waits for its answer, judged on the position given.
    void search(const std::string& goLine, const Board& position) {
        engine.send(goLine);
        ++answersExpected;
        expectAnswer(goLine, position);
    }

    // Waits for the next bestmove line and judges it on the position.
    void expectAnswer(const std::string& context, const Board& position) {
        const auto line = engine.waitForPrefix("bestmove ");
        ASSERT_TRUE(line) << context;
        EXPECT_EQ(bestMoveFault(position, *line), "") << context;
    }

    // A search that will not end by itself: started, left to run a little, stopped.
    void searchAndStop(const std::string& goLine, const Board& position, int runMs = 20) {
        engine.send(goLine);
        ++answersExpected;
        std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
        engine.send("stop");
        expectAnswer(goLine + " / stop", position);
    }

    void countAnswer() { ++answersExpected; }

    // Quits and checks the whole session: clean exit, and one bestmove per search.
    void finish() {
        expectReady();
        engine.send("quit");
        const ExitInfo exit = engine.waitForExit();
        EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
        EXPECT_EQ(engine.errors(), "");
        int answers = 0;
        for (const std::string& line : engine.lines()) {
            if (line.compare(0, 9, "bestmove ") == 0) ++answers;
        }
        EXPECT_EQ(answers, answersExpected) << "bestmove lines in the session";
    }

    EngineProcess engine;
    bool started = false;
    int answersExpected = 0;
};

struct PositionCase {
    std::string name;
    std::string fen;
};

// Set-up positions no game reaches. Each is searched shallowly and on a short clock.
const std::vector<PositionCase>& oddPositions() {
    static const std::vector<PositionCase> cases = {
        {"no kings at all", "8/8/3q4/8/8/4Q3/8/8 w - - 0 1"},
        {"no white king", "4k3/8/8/8/8/8/8/R7 w - - 0 1"},
        {"no black king, black to move", "8/8/8/3r4/8/8/8/4K3 b - - 0 1"},
        {"two kings each", "k6k/8/8/8/8/8/8/K6K w - - 0 1"},
        {"nine queens", "3qk3/8/8/8/8/8/QQQQQQQQ/Q3K3 w - - 0 1"},
        {"nine queens, Black to move in check", "k7/8/8/8/8/8/QQQQQQQQ/4K2Q b - - 0 1"},
        // Walls of pawns in contact: even a depth-1 search never ended with the full capture
        // search below the horizon.
        {"sixty-four men, twenty-four pawns a side",
         "rnbqkbnr/pppppppp/pppppppp/pppppppp/PPPPPPPP/PPPPPPPP/PPPPPPPP/RNBQKBNR w - - 0 1"},
        {"sixteen pawns a side in contact", "4k3/pppppppp/pppppppp/PPPPPPPP/PPPPPPPP/8/8/4K3 b - - 0 1"},
        {"nine white pawns", "4k3/pppppppp/8/8/8/8/PPPPPPPP/P3K3 w - - 0 1"},
        {"forty men, no kind beyond its limit",
         "rrrqqbbb/nnnkpppp/pppp4/8/8/PPPP4/NNNKPPPP/RRRQQBBB w - - 0 1"},
        {"pawns on the last ranks", "P3k2P/8/8/8/8/8/8/p3K2p w - - 0 1"},
        {"pawns on their own first ranks", "pppkpppp/8/8/8/8/8/8/PPPKPPPP w - - 0 1"},
        {"pawns on the first ranks, black to move", "PPPkPPPP/8/8/8/8/8/8/pppKpppp b - - 0 1"},
        {"side not to move in check", "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1"},
        {"in check, a stray word after the FEN", "4k3/8/8/8/8/8/8/4K2r w - - 0 1 moves"},
        {"side not to move checkmated", "R3k3/R7/8/8/8/8/8/4K3 w - - 0 1"},
        {"218 moves", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"},
        {"more than 256 pseudo-legal moves", "QQQQQQQQ/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQQ w - - 0 1"},
        {"more than 256 moves and a king in check",
         "QQQQQQQQ/Q6Q/Q6Q/Q2k3Q/Q6Q/Q6Q/Q6Q/QQQQQQQQ b - - 0 1"},
        // 269 pseudo-legal moves, of which the last, a king move, is the only legal one.
        {"more than 256 moves, the only legal one last", "QQQQQQQQ/Q6Q/Q6Q/Q6Q/qQ5Q/qK5Q/Q6Q/QQQQQQQQ w - - 0 1"},
        {"checkmated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"},
        {"stalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"},
        {"empty board", "8/8/8/8/8/8/8/8 w - - 0 1"},
        {"castling rights without rooks", "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1"},
        {"en-passant square without a pawn", "4k3/8/8/8/8/8/8/4K3 w - e6 0 1"},
        {"clocks out of range", "4k3/8/8/8/8/8/8/4K2R w K - -7 99999999999"},
        {"placement too long", "rnbqkbnr/pppppppp/pppppppp/8/8/8/8/PPPPPPPP/PPPPPPPP/RNBQKBNR b KQkq - 0 1"},
        {"placement too short", "k/K w"},
        {"full of junk", "x\x01Qz9/K??k/\xff\xfe w KQkq z9 x y"},
    };
    return cases;
}

TEST(ProtocolTortureTest, OddPositionsGetLegalAnswers) {
    Torture t;
    ASSERT_TRUE(t.started);
    const std::vector<std::string> goLines = {"go depth 1", "go depth 3", "go movetime 50", "go wtime 300 btime 300"};
    for (const PositionCase& c : oddPositions()) {
        SCOPED_TRACE(c.name);
        t.send("position fen " + c.fen);
        // The engine plays moves written after a FEN; the judge does the same.
        const size_t moves = c.fen.find(" moves");
        const Board position = moves == std::string::npos ? fromFen(c.fen) : fromFen(c.fen.substr(0, moves));
        for (const std::string& go : goLines) t.search(go, position);
        t.expectReady();
    }
    t.finish();
}

TEST(ProtocolTortureTest, ASearchOfDepthZeroOrLessSearchesNothing) {
    // The depth limit is taken as given: no iteration runs and the answer is "(none)", even
    // where legal moves exist. The position is left as it was.
    Torture t;
    ASSERT_TRUE(t.started);
    for (const std::string go : {"go depth 0", "go depth -1", "go depth -2147483648", "go depth -99999999999"}) {
        t.send(go);
        t.countAnswer();
        const auto line = t.engine.waitForPrefix("bestmove ");
        ASSERT_TRUE(line) << go;
        EXPECT_EQ(*line, "bestmove (none)") << go;
    }
    t.search("go depth 1", fromStart(""));
    t.finish();
}

TEST(ProtocolTortureTest, LongLinesBytesAndGarbage) {
    Torture t;
    ASSERT_TRUE(t.started);
    const size_t megabyte = 1 << 20;
    struct Case {
        std::string name;
        std::string bytes;  // written as they are; each case ends its own lines
    };
    std::string garbage;
    uint32_t state = 12345;
    for (size_t i = 0; i < 65536; ++i) {
        state = state * 1103515245u + 12345u;
        const char c = static_cast<char>(state >> 24);
        // A line that begins with a high byte can never be a command word: the garbage is
        // not allowed to say "quit" by chance.
        garbage += (garbage.empty() || garbage.back() == '\n') ? '\xff' : c;
    }
    garbage += '\n';
    const std::vector<Case> cases = {
        {"a megabyte of one word", std::string(megabyte, 'x') + "\n"},
        {"a megabyte of blanks", std::string(megabyte, ' ') + "\n"},
        {"a megabyte after a command word", "uci " + std::string(megabyte, 'u') + "\n"},
        {"a megabyte-long position line", "position startpos moves " + repeated("e2e4 ", megabyte / 5) + "\n"},
        {"a megabyte-long FEN", "position fen " + repeated("p/", megabyte / 2) + " w KQkq - 0 1\n"},
        {"a megabyte-long setoption", "setoption name " + std::string(megabyte, 'H') + " value 1\n"},
        {"NUL bytes", std::string("is\0ready\n\0\n\0\0\0\nposition\0startpos\n", 33)},
        {"carriage returns", "isready\r\nposition startpos\r\nposition startpos moves e2e4\r\n\r\n\r\r\n"},
        {"lone carriage return line ends", "uci\rquit\risready\r\n"},
        {"binary garbage", garbage},
        {"control bytes", "\x01\x02\x03\x04\x1b[2J\x7f\n\t\t\t\n\x0b\x0c\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.sendRaw(c.bytes);
        t.expectReady();
    }
    // None of that left a position that cannot be searched.
    t.send("position startpos moves e2e4 e7e5");
    t.search("go depth 2", fromStart("e2e4 e7e5"));
    // A search line a megabyte long.
    t.search("go depth 1 " + std::string(megabyte, '9'), fromStart("e2e4 e7e5"));
    t.finish();
}

TEST(ProtocolTortureTest, OverflowingNumbersInGo) {
    Torture t;
    ASSERT_TRUE(t.started);
    const Board start = fromStart("");
    const std::vector<std::string> values = {"2147483647", "2147483648", "99999999999999999999", "-1",
                                             "-2147483648", "-2147483649", "-99999999999999999999", "0",
                                             "+12", "1e9", "0x7fffffff"};
    const std::vector<std::string> forms = {
        "go wtime V btime V",  "go wtime 1000 btime 1000 winc V binc V", "go wtime V btime 1000 movestogo V",
        "go wtime 10 btime 10 movestogo V", "go movetime V", "go depth V", "go movestogo V",
        "go wtime 200 winc V btime V binc V",
    };
    for (const std::string& form : forms) {
        for (const std::string& v : values) {
            std::string line = form;
            for (size_t at = line.find('V'); at != std::string::npos; at = line.find('V')) line.replace(at, 1, v);
            SCOPED_TRACE(line);
            // Whether the limits end the search at once, after depth 1 or never, "stop" ends it
            // and the answer must be the same kind of answer. A depth limit below 1 gives
            // "(none)" by design, which the depth test covers.
            if (line.rfind("go depth ", 0) == 0 && StringUtil::toInt(v) < 1) continue;
            t.searchAndStop(line, start, 5);
            t.expectReady();
        }
    }
    // Negative clocks and increments.
    for (const std::string line : {"go wtime -1 btime -1", "go wtime -5000 btime -5000 winc -100 binc -100",
                                    "go wtime 1000 btime 1000 winc -2000 binc -2000", "go movetime -50"}) {
        t.search(line, start);
    }
    t.finish();
}

TEST(ProtocolTortureTest, OverflowingNumbersInSetoption) {
    Torture t;
    ASSERT_TRUE(t.started);
    const Board start = fromStart("");
    const std::vector<std::string> lines = {
        "setoption name Hash value 0",
        "setoption name Hash value -1",
        "setoption name Hash value -2147483649",
        "setoption name Hash value -99999999999999999999",
        "setoption name Hash value 1x",
        "setoption name Hash value",
        "setoption name Hash value 2",
        "setoption name Threads value 99999999999999999999",
        "setoption name Threads value -99999999999999999999",
        "setoption name Threads value 0",
        "setoption name Clear Hash value 99999999999999999999",
        "setoption name Clear Hash",
        "setoption name NoSuchOption value 99999999999999999999",
        "setoption name hash value 99999999999999999999",
        "setoption value 99999999999999999999",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        t.send(line);
        t.expectReady();
        t.search("go depth 2", start);
    }
    t.finish();
}

TEST(ProtocolTortureTest, HashBeyondWhatCanBeAllocatedEndsTheEngine) {
    // The one fatal error: a table that cannot be had is reported and the engine ends with
    // status 1 rather than running without the memory it was told to use.
    for (const std::string value : {"2147483647", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        EngineProcess engine;
        // Sanitizer builds abort on an allocation this large unless told to fail it the way
        // the system allocator does.
        for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
            const char* given = std::getenv(name);
            engine.setEnvironment(name, std::string(given ? given : "") + (given && *given ? ":" : "") +
                                            "allocator_may_return_null=1");
        }
        ASSERT_TRUE(engine.start());
        engine.send("setoption name Hash value " + value);
        engine.send("isready");
        const ExitInfo exit = engine.waitForExit();
        EXPECT_TRUE(exit.exited && exit.status == 1) << describeExit(exit);
        EXPECT_NE(engine.errors().find("Failed to allocate memory for transposition table.\n"), std::string::npos)
            << engine.errors();
        for (const std::string& line : engine.lines()) EXPECT_NE(line, "readyok");
    }
}

TEST(ProtocolTortureTest, MoveListsOfThousandsOfMoves) {
    Torture t;
    ASSERT_TRUE(t.started);
    struct Case {
        std::string name;
        std::string command;
        Board position;
    };
    const std::string shuffle = repeated("g1f3 g8f6 f3g1 f6g8 ", 1000);  // 4000 plies, back to the start
    const std::string oddShuffle = shuffle + "b1c3 b8c6 c3b1";            // ends with Black to move
    const std::string endgame = "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1";
    const std::string rookShuffle = repeated("a1a2 e8d8 a2a1 d8e8 ", 700);
    const std::string stopsHalfway = repeated("g1f3 g8f6 f3g1 f6g8 ", 300) + "e2e5 " + repeated("d2d4 ", 500);
    const std::vector<Case> cases = {
        {"4000 plies of knights, the start position repeated", "position startpos moves " + shuffle, fromStart(shuffle)},
        {"4003 plies, Black to move", "position startpos moves " + oddShuffle, fromStart(oddShuffle)},
        {"2800 plies after a FEN", "position fen " + endgame + " moves " + rookShuffle, fromFen(endgame, rookShuffle)},
        {"an illegal move stops the list", "position startpos moves " + stopsHalfway, fromStart(stopsHalfway)},
        {"thousands of illegal moves", "position startpos moves " + repeated("e2e5 ", 3000), fromStart("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.send(c.command);
        t.expectReady();
        t.search("go depth 3", c.position);
        t.search("go movetime 50", c.position);
    }
    t.finish();
}

TEST(ProtocolTortureTest, PositionAndSetoptionDuringSearches) {
    Torture t;
    ASSERT_TRUE(t.started);
    const std::string fenA = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const std::string fenB = "8/8/8/8/8/8/6k1/4K2R w K - 0 1";
    const Board a = fromFen(fenA);
    const Board b = fromFen(fenB);

    // A new position during a search changes the next search, not the running one.
    t.send("position fen " + fenA);
    t.send("go infinite");
    t.countAnswer();
    t.send("position fen " + fenB);
    t.send("position startpos moves e2e4");
    t.send("position fen " + fenB);
    t.expectReady();
    t.send("stop");
    t.expectAnswer("search of A, position changed meanwhile", a);
    t.search("go depth 2", b);

    // Options during a search: a new table or a cleared one first ends the search (it
    // answers), a thread count changes nothing.
    for (const std::string option : {"setoption name Hash value 2", "setoption name Clear Hash",
                                     "setoption name Threads value 3", "ucinewgame"}) {
        SCOPED_TRACE(option);
        t.send("position fen " + fenA);
        t.send("go infinite");
        t.countAnswer();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        t.send(option);
        t.send("stop");
        t.expectAnswer(option, a);
        t.expectReady();
        const Board next = option == "ucinewgame" ? fromStart("") : a;
        t.search("go depth 1", next);
    }

    // A "go" during a search is refused and not answered on its own.
    t.send("position fen " + fenA);
    t.send("go infinite");
    t.countAnswer();
    t.send("go depth 1");
    t.send("go movetime 10");
    t.send("stop");
    t.expectAnswer("search with refused go lines", a);
    t.finish();
    int refused = 0;
    for (const std::string& line : t.engine.lines()) refused += line == "Search in progress...";
    EXPECT_EQ(refused, 2);
}

TEST(ProtocolTortureTest, HundredsOfGoStopPairs) {
    Torture t;
    ASSERT_TRUE(t.started);
    const Board start = fromStart("e2e4");
    t.send("position startpos moves e2e4");
    // Sent back to back, without waiting for any answer: every go finds the previous search
    // stopped, so none is refused and each is answered once.
    std::string burst;
    const std::vector<std::string> forms = {"go infinite", "go depth 1", "go movetime 1", "go wtime 100 btime 100",
                                            "go depth 30"};
    const int pairs = 400;
    for (int i = 0; i < pairs; ++i) burst += forms[static_cast<size_t>(i) % forms.size()] + "\nstop\n";
    t.sendRaw(burst);
    for (int i = 0; i < pairs; ++i) {
        t.countAnswer();
        t.expectAnswer("pair " + std::to_string(i + 1), start);
    }
    t.expectReady();
    // Stops without a search, and a stop racing a search that ends by itself.
    t.sendRaw(repeated("stop\n", 100));
    for (int i = 0; i < 100; ++i) t.sendRaw("go depth 1\nstop\nstop\n");
    for (int i = 0; i < 100; ++i) {
        t.countAnswer();
        t.expectAnswer("go depth 1 / stop / stop", start);
    }
    t.finish();
    for (const std::string& line : t.engine.lines()) EXPECT_NE(line, "Search in progress...");
}

}  // namespace
