// The analysis side of tarnwick-next through its executable: the go forms and their limits,
// several lines, pondering in every order of its commands, and thread counts that change
// between searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "next/uci/tokens.h"

#include "next/next_test_util.h"

namespace next_test {
namespace {

using next::tokenize;

// Each test starts its own engine, sends it UCI text and judges the lines that come back. Searches
// that end by themselves go through engine.search, which takes the position and the go command and
// returns the output; those that must wait are driven by single sends, with isready and readyok
// showing that the commands before have been read. Moves are checked for legality on a board built
// from the same position text. Options and the last position stay with the engine inside a test,
// so the order of commands matters. START is a position with Black to move, used wherever the
// exact position is not the point.
const std::string START = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5";

// One go command with the parts of its answer to check. Whatever the fields switch off, the loop
// still demands a legal best move.
struct GoCase {
    const char* go;
    const char* position;     // nullptr: START
    long long maxDepth;       // -1: not checked; else the deepest iteration must be exactly this
    // The rows set this 600 above the limit in the command, 5000 becoming 5600, so a search may
    // run slightly past its limit before it stops.
    long long maxNodes;       // -1: not checked
    const char* moves;        // nullptr: any legal move; else the blank-separated allowed moves
    const char* score;        // nullptr: not checked
};

TEST(NextGoForms, EachFormKeepsItsLimit) {
    // In the row with e2e4, zz and a1a1 none of the three is a legal move for Black in START, so
    // the list restricts nothing and any legal answer passes. In the searchmoves rows with depth
    // last, the move list has to end at that keyword.
    const GoCase cases[] = {
        {"go depth 4", nullptr, 4, -1, nullptr, nullptr},
        {"go depth 1", nullptr, 1, -1, nullptr, nullptr},
        {"go nodes 5000", nullptr, -1, 5600, nullptr, nullptr},
        {"go depth 30 nodes 3000", nullptr, -1, 3600, nullptr, nullptr},
        {"go nodes 3000 wtime 100000 btime 100000", nullptr, -1, 3600, nullptr, nullptr},
        {"go movetime 50", nullptr, -1, -1, nullptr, nullptr},
        // Black to move with only White's clock: timed on that clock, not endless.
        {"go wtime 300 winc 0", nullptr, -1, -1, nullptr, nullptr},
        {"go wtime 500 btime 500 movestogo 1", nullptr, -1, -1, nullptr, nullptr},
        {"go binc 100 wtime 300 winc 100 btime 300 movestogo 5", nullptr, -1, -1, nullptr, nullptr},
        {"go searchmoves a7a6 g8f6 depth 5", nullptr, 5, -1, "a7a6 g8f6", nullptr},
        {"go depth 3 searchmoves h7h6", nullptr, 3, -1, "h7h6", nullptr},
        {"go searchmoves e2e4 zz a1a1 depth 3", nullptr, 3, -1, nullptr, nullptr},
        {"go mate 2", "position fen k7/8/2K5/8/8/8/8/7R w - - 0 1", -1, -1, nullptr, "mate 2"},
        {"go mate 1 depth 2", "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", -1, -1, "d1d8", "mate 1"},
    };
    // One engine plays all the rows, so a limit or move list left over from one go would show in
    // the next.
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const GoCase& c : cases) {
        const std::string position = c.position ? c.position : START;
        const std::vector<std::string> lines = engine.search(position, c.go);
        // Stops the test here on no output, since lines.back() below needs at least one line.
        ASSERT_FALSE(lines.empty()) << c.go;
        const Board board = boardFor(position);
        EXPECT_TRUE(legalAnswer(board, lastLine(lines))) << c.go;
        const std::string last = lastScoreLine(lines);
        if (c.maxDepth >= 0) {
            // Equality, not an upper bound: stopping a depth early is as wrong as going a depth
            // too far.
            EXPECT_EQ(fieldOf(last, "depth"), c.maxDepth) << c.go;
        }
        if (c.maxNodes >= 0) {
            EXPECT_LE(fieldOf(last, "nodes"), c.maxNodes) << c.go;
        }
        if (c.moves) {
            const std::vector<std::string> allowed = tokenize(c.moves);
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), moveOf(lines.back())), allowed.end()) << c.go;
        }
        if (c.score) {
            EXPECT_EQ(scoreOf(last), c.score) << c.go;
        }
    }
}

// Checks that these forms hold back their move until stop, even when a depth or mate limit is met
// long before.
TEST(NextGoForms, InfiniteAndBareGoWaitForStop) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    // The last form gives increments but no clock time, so there is nothing to budget and it waits
    // like a bare go. A depth or mate limit beside infinite does not release the move either.
    for (const char* go : {"go infinite", "go", "go infinite depth 2", "go mate 1 infinite", "go winc 100 binc 100"}) {
        // Drops the output of the form before, whose bestmove would otherwise be counted below.
        engine.takeNewLines();
        engine.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
        engine.send(go);
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));
        // The depth-2 search is over long before this answer, yet it keeps its move.
        engine.send("isready");
        ASSERT_TRUE(engine.waitFor(exact("readyok")));
        EXPECT_EQ(countLines(engine.takeNewLines(), "bestmove"), 0) << go;
        engine.send("stop");
        EXPECT_TRUE(legalAnswer(boardFor("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"),
                                engine.waitForPrefix("bestmove ")))
            << go;
    }
}

TEST(NextMultiPV, EachDepthReportsDistinctLinesBestFirst) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("setoption name MultiPV value 3");
    const std::vector<std::string> lines = engine.search(START, "go depth 6");
    for (int depth = 1; depth <= 6; ++depth) {
        std::vector<std::string> atDepth;
        std::string head = "info depth ";
        head += std::to_string(depth);
        head += ' ';
        for (const std::string& l : lines) {
            // rfind with position 0 is a prefix test. Lines with an upper or lower bound are left
            // out, as they would come on top of the three exact ones.
            if (l.rfind(head, 0) == 0 && l.find(" multipv ") != std::string::npos &&
                l.find("bound") == std::string::npos) {
                atDepth.push_back(l);
            }
        }
        // Must stop the test on a wrong count, because the loop below indexes three entries.
        ASSERT_EQ(atDepth.size(), 3u) << "depth " << depth;
        std::set<std::string> firstMoves;
        // Larger than any centipawn score, so the first line passes the comparison.
        long long previous = 1 << 30;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(fieldOf(atDepth[k], "multipv"), k + 1);
            // The blank before pv keeps the search from stopping inside multipv. Skipping 4
            // characters leaves the first move at the front.
            const std::string pv = atDepth[k].substr(atDepth[k].find(" pv ") + 4);
            firstMoves.insert(pv.substr(0, pv.find(' ')));
            const long long cp = fieldOf(atDepth[k], "cp");
            // Equal scores are allowed; a later line may not be better than the one before.
            EXPECT_LE(cp, previous) << atDepth[k];
            previous = cp;
        }
        // The set drops repeats, so fewer than three entries means two lines began with the same
        // move.
        EXPECT_EQ(firstMoves.size(), 3u) << "depth " << depth;
    }
    // With one line again, only "multipv 1" lines come.
    engine.send("setoption name MultiPV value 1");
    const std::vector<std::string> single = engine.search(START, "go depth 4");
    for (const std::string& l : single) EXPECT_EQ(l.find(" multipv 2 "), std::string::npos) << l;
    // More lines than moves: as many as there are.
    engine.send("setoption name MultiPV value 256");
    // The king on a1 has three moves, a2, b1 and b2, so three lines are expected although 256 were
    // asked for.
    const std::vector<std::string> all = engine.search("position fen 7k/8/8/8/8/8/8/K7 w - - 0 1", "go depth 2");
    EXPECT_EQ(countLines(all, "info depth 2 seldepth"), 3);
}

TEST(NextPonder, EveryOrderOfPonderhitAndStopGivesOneMove) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    const Board board = boardFor(START);
    // Ponderhit during the search: the clock given with go now counts, and the move comes.
    engine.takeNewLines();
    // Sent once for the whole test; the later go commands search this same position.
    engine.send(START);
    engine.send("go ponder wtime 2000 btime 2000");
    // The readyok shows that go has been read, so ponderhit reaches a search already under way.
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    engine.send("ponderhit");
    EXPECT_TRUE(legalAnswer(board, engine.waitForPrefix("bestmove ")));
    // Stop during the ponder search: the move at once.
    engine.send("go ponder wtime 100000 btime 100000");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    engine.send("stop");
    EXPECT_TRUE(legalAnswer(board, engine.waitForPrefix("bestmove ")));
    // A ponder search that has ended on its own keeps its move until ponderhit.
    engine.takeNewLines();
    engine.send("go ponder depth 2");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    // A second round trip gives the short search time to finish, so the count of zero below speaks
    // of a held move.
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.takeNewLines(), "bestmove"), 0);
    engine.send("ponderhit");
    EXPECT_TRUE(legalAnswer(board, engine.waitForPrefix("bestmove ")));
    // Ponderhit and stop with no search running change nothing.
    engine.send("ponderhit");
    engine.send("stop");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    // Output was last taken before the ponderhit that released the move, so that one bestmove is
    // expected here. A second would be an answer to the idle ponderhit or stop.
    EXPECT_EQ(countLines(engine.takeNewLines(), "bestmove"), 1);
}

TEST(NextThreads, CountsChangedBetweenSearchesAllSearch) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    const Board board = boardFor(START);
    // The counts go down as well as up, so threads have to be both added and removed between
    // searches.
    for (const int threads : {4, 1, 3, 8, 2}) {
        engine.send("setoption name Threads value " + std::to_string(threads));
        const std::vector<std::string> lines = engine.search(START, "go depth 7");
        EXPECT_TRUE(legalAnswer(board, lastLine(lines))) << threads;
        EXPECT_EQ(fieldOf(lastScoreLine(lines), "depth"), 7);
        const std::vector<std::string> limited = engine.search(START, "go nodes 20000");
        // The allowance grows with the threads: 20300 nodes for one, 22400 for eight.
        EXPECT_LE(fieldOf(lastScoreLine(limited), "nodes"), 20000 + 300 * threads) << threads;
    }
}

TEST(NextOptions, SetoptionAndNewGameDuringASearchEndItFirst) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    const Board board = boardFor(START);
    for (const char* command : {"setoption name Hash value 2", "ucinewgame", "setoption name Threads value 2"}) {
        // The position is sent again in each round, so the search does not depend on what the
        // command before, such as ucinewgame, did to it.
        engine.send(START);
        engine.send("go infinite");
        engine.send(command);
        // No stop is sent, so the infinite search can end only through the command itself, and it
        // still owes its move.
        EXPECT_TRUE(legalAnswer(board, engine.waitForPrefix("bestmove "))) << command;
    }
    // After all three interruptions the same engine must still complete an ordinary search.
    const std::vector<std::string> lines = engine.search(START, "go depth 5");
    EXPECT_TRUE(legalAnswer(board, lastLine(lines)));
}

TEST(NextOptions, LimitedStrengthStillPlaysLegalMoves) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("setoption name UCI_LimitStrength value true");
    const Board board = boardFor(START);
    // Only legality is checked at the three ratings; the strength of the moves is not measured.
    for (const char* elo : {"1000", "1600", "2400"}) {
        engine.send(std::string("setoption name UCI_Elo value ") + elo);
        const std::vector<std::string> lines = engine.search(START, "go wtime 60000 btime 60000");
        EXPECT_TRUE(legalAnswer(board, lastLine(lines))) << elo;
    }
}

}  // namespace
}  // namespace next_test
