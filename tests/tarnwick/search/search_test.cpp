/*
 * Tests the search at two levels. Whole runs through runSearchSync return the text lines of the
 * search, which the fixture's helpers take apart to check score, line and best move. Other tests
 * build a SimplePVSearch and call pvSearch, quiescence or shouldStop directly. Before searching
 * directly they set searchInProgress on the shared SearchAgent, since quiescence returns 0 without
 * it, and they clear it at the end because the agent outlives the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/agent/search_agent.h"
#include "board/board.h"
#include "board/zobrist.h"
#include "tarnwick/search/search_runner.h"
#include "tarnwick/search/simple_pv_search.h"

namespace {

class SearchTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The Zobrist keys must be in place before a
    // board is loaded, because a position's hash is made from them.
    static void SetUpTestSuite() {
        initRandomGenerator();
        initializeZobristKeys();
        SearchAgent::getInstance();
    }

    void SetUp() override {
        SearchAgent& agent = SearchAgent::getInstance();
        // The tests share one agent, so the table gets the same size before each of them; the
        // hashfull figures in the reference reading depend on it.
        agent.resizeHash(64);
    }

    static Board fromFen(const std::string& fen) {
        Board b;
        b.loadFromFen(fen);
        return b;
    }

    // A FEN carries no past positions, so the repetition cases are built by playing moves.
    static Board fromMoves(const std::string& moves) {
        Board b;
        b.loadFromMoves(moves);
        return b;
    }

    // The progress line with score and pv of the last taken iteration.
    static std::string lastDetailLine(const SearchRun& run) {
        std::string found;
        for (const std::string& l : run.lines) {
            // rfind with position 0 matches only at the start of the line. Later hits overwrite
            // earlier ones, so the last remains, or an empty string if there is none.
            if (l.rfind("info depth ", 0) == 0 && l.find(" score ") != std::string::npos) found = l;
        }
        return found;
    }

    // Returns the given number of words that follow a name with a space on both sides. Asking for
    // two words of score in "info depth 1 score cp 51 nodes 25" gives "cp 51"; a missing name
    // gives an empty string.
    static std::string field(const std::string& line, const std::string& name, int words = 1) {
        size_t p = line.find(" " + name + " ");
        if (p == std::string::npos) return "";
        std::string rest = line.substr(p + name.size() + 2);
        std::string out;
        size_t pos = 0;
        for (int i = 0; i < words; ++i) {
            size_t e = rest.find(' ', pos);
            if (e == std::string::npos) e = rest.size();
            if (!out.empty()) out += " ";
            out += rest.substr(pos, e - pos);
            pos = e + 1;
            // After the last word pos is one past the end of rest, and another substr from there
            // would throw.
            if (pos > rest.size()) break;
        }
        return out;
    }

    static std::string pvOf(const std::string& line) {
        size_t p = line.find(" pv");
        if (p == std::string::npos) return "";
        // Skips the space and "pv" but keeps the space before the first move, so one move gives "
        // h5f7" and a bare pv gives an empty string.
        return line.substr(p + 3);
    }

    static bool isLegal(const Board& board, const std::string& text) {
        Board copy = board;
        return text.find(' ') == std::string::npos && copy.playMoves(text) == 1;
    }
};

TEST_F(SearchTest, ScoreTextTable) {
    // Mate scores count down from 20000 by half-moves, and the text rounds up to full moves: 19997
    // is 3 half-moves and reads mate 2, 19701 is 299 and reads mate 150. At 19700 the score is
    // shown as centipawns again, and likewise at -19700.
    const struct {
        int32_t score;
        const char* text;
    } cases[] = {
        {0, "cp 0"},          {19700, "cp 19700"},      {19701, "mate 150"}, {19999, "mate 1"},
        {20000 - 3, "mate 2"}, {-20000 + 2, "mate -1"}, {-19700, "cp -19700"}, {-20000, "mate 0"},
        {-51, "cp -51"},
    };
    for (const auto& c : cases) EXPECT_EQ(searchScoreText(c.score), c.text) << c.score;
}

TEST_F(SearchTest, ShouldStopPollsClockOnlyForTimedSearchesAndMaskedCounts) {
    SimplePVSearch s(&SearchAgent::getInstance());
    EXPECT_TRUE(s.shouldStop(false));
    // Both deadlines are past until they are moved further down, so a false answer means that the
    // clock was not consulted: first because the search is untimed, then because it is infinite,
    // then because of the node count, where 1000 and 1001 skip the check and 999 makes it.
    s.deadline = 0;  // long past
    s.wallDeadline = 0;
    EXPECT_FALSE(s.shouldStop(true));  // untimed
    s.untimed = false;
    s.infinite = true;
    EXPECT_FALSE(s.shouldStop(true));
    s.infinite = false;
    s.nodes = 1000;
    EXPECT_FALSE(s.shouldStop(true));
    s.nodes = 1001;
    EXPECT_FALSE(s.shouldStop(true));
    s.nodes = 999;
    EXPECT_TRUE(s.shouldStop(true));
    // Once the time is up it stays up.
    s.deadline = INT64_MAX;
    s.wallDeadline = INT64_MAX;
    EXPECT_TRUE(s.shouldStop(true));

    // A new object is needed because the first one remembers its timeout.
    SimplePVSearch timed(&SearchAgent::getInstance());
    timed.untimed = false;
    timed.deadline = INT64_MAX;
    timed.wallDeadline = INT64_MAX;
    // At 999 nodes the clock is read, so these calls find time left. The false argument after the
    // loop stops the search regardless of the time.
    timed.nodes = 999;
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(timed.shouldStop(true));
    EXPECT_TRUE(timed.shouldStop(false));
}

TEST_F(SearchTest, FindsMates) {
    const struct {
        const char* fen;
        int depth;
        const char* score;
        const char* bestmove;  // empty: any legal move
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, "mate 1", "d1d8"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 3, "mate 1", "h5f7"},
        // The quiet first move hides behind the null-move reduction until depth 7.
        {"7k/8/8/8/8/8/1R6/R5K1 w - - 0 1", 7, "mate 2", "b2b7"},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 7, "mate 2", "c6b6"},
        {"3r2k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 3, "mate 1", "d8d1"},
    };
    for (const auto& c : cases) {
        const Board board = fromFen(c.fen);
        const SearchRun run = runSearchSync(board, c.depth);
        const std::string detail = lastDetailLine(run);
        EXPECT_EQ(field(detail, "score", 2), c.score) << c.fen << "\n" << detail;
        ASSERT_FALSE(run.lines.empty());
        const std::string last = run.lines.back();
        ASSERT_EQ(last.rfind("bestmove ", 0), 0u) << last;
        const std::string move = last.substr(9);
        if (*c.bestmove) {
            EXPECT_EQ(move, c.bestmove) << c.fen;
        }
        EXPECT_TRUE(isLegal(board, move)) << c.fen << " " << move;
    }
}

TEST_F(SearchTest, RootWithoutLegalMovesAnswersNoneAndShowsItsValue) {
    const struct {
        const char* fen;
        const char* score;
    } cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "mate 0"},  // checkmated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0"},    // stalemated
    };
    for (const auto& c : cases) {
        // A checkmated side scores -20000, shown as mate 0, and a stalemated one scores 0. With no
        // move to print, the text after pv stays empty.
        const SearchRun run = runSearchSync(fromFen(c.fen), 80);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), "bestmove (none)") << c.fen;
        const std::string detail = lastDetailLine(run);
        EXPECT_EQ(field(detail, "score", 2), c.score) << detail;
        EXPECT_EQ(pvOf(detail), "") << detail;
    }
}

TEST_F(SearchTest, RepeatedValuesEndTheDeepeningAfterElevenIterations) {
    // The value of a position without moves never changes: eleven iterations, ten taken.
    const SearchRun run = runSearchSync(fromFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"), 80);
    int depthLines = 0;
    for (const std::string& l : run.lines)
        if (l.rfind("info depth ", 0) == 0 && l.find(" score ") != std::string::npos) ++depthLines;
    EXPECT_EQ(depthLines, 10);
}

TEST_F(SearchTest, DepthZeroWritesOnlyTheNoneMove) {
    const SearchRun run = runSearchSync(Board(), 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0], "bestmove (none)");
}

TEST_F(SearchTest, DrawsBelowTheRootScoreZeroWithoutSearching) {
    // The knights' cycle takes four half-moves: twelve bring the final position up after 4, 8 and
    // 12, while six reach theirs after 2 and 6. The half-move clock cases keep a rook and a pawn
    // on the board, so the material rule cannot explain their draw.
    const struct {
        const char* name;
        Board board;
        bool draw;
    } cases[] = {
        {"third occurrence", fromMoves("g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8"), true},
        {"second occurrence", fromMoves("g1f3 g8f6 f3g1 f6g8 g1f3 g8f6"), false},
        {"king and knight", fromFen("8/8/8/4k3/8/8/8/4KN2 w - - 0 1"), true},
        {"king and bishop", fromFen("8/8/8/4k3/8/8/8/4KB2 b - - 0 1"), true},
        {"bare kings are not this rule", fromFen("8/8/8/4k3/8/8/8/4K3 w - - 0 1"), false},
        {"king and rook", fromFen("8/8/8/4k3/8/8/8/4KR2 w - - 0 1"), false},
        {"half-move clock 100", fromFen("8/8/8/4k3/8/8/4P3/4KR2 w - - 100 80"), true},
        {"half-move clock 99", fromFen("8/8/8/4k3/8/8/4P3/4KR2 w - - 99 80"), false},
    };
    SearchAgent& agent = SearchAgent::getInstance();
    for (const auto& c : cases) {
        agent.searchInProgress = true;
        SimplePVSearch below(&agent);
        Board b = c.board;
        PvLine line;
        line.empty();
        // The 2 is the depth left and the 1 the distance from the root. For a draw the node
        // counter must stay at 0, which tells an early return from a search that happens to find
        // 0.
        const int32_t v = below.pvSearch(b, -20000, 20000, 2, 1, line, true, true);
        if (c.draw) {
            EXPECT_EQ(v, 0) << c.name;
            EXPECT_EQ(below.nodes, 0u) << c.name;
        } else {
            EXPECT_GT(below.nodes, 0u) << c.name;
        }
        // The root ignores the draw and searches.
        SimplePVSearch root(&agent);
        PvLine rootLine;
        rootLine.empty();
        Board r = c.board;
        // rootMoves is filled here before the call at ply 0. Both generators append, so the size
        // is reset first.
        root.rootMoves.ownList.size = 0;
        r.generateCaptures(root.rootMoves, r.sideToMove);
        r.generateNonCaptures(root.rootMoves, r.sideToMove);
        root.pvSearch(r, -20000, 20000, 2, 0, rootLine, true, true);
        EXPECT_GT(root.nodes, 0u) << c.name;
        EXPECT_GT(rootLine.count, 0) << c.name;
        agent.searchInProgress = false;
    }
}

TEST_F(SearchTest, PlyLimitReturnsTheStaticEvaluationAndEmptiesTheLine) {
    SearchAgent& agent = SearchAgent::getInstance();
    agent.searchInProgress = true;
    SimplePVSearch s(&agent);
    Board b = fromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    PvLine line;
    line.empty();
    // A count of 5 makes sure that the zero checked below comes from the call.
    line.count = 5;
    const int32_t v = s.pvSearch(b, -20000, 20000, 3, 30, line, true, true);
    Evaluator e;
    EXPECT_EQ(v, e.evaluate(b));
    EXPECT_EQ(line.count, 0);
    agent.searchInProgress = false;
}

TEST_F(SearchTest, QuiescenceWindow) {
    SearchAgent& agent = SearchAgent::getInstance();
    agent.searchInProgress = true;
    const struct {
        const char* name;
        const char* fen;
        int alphaFromEval;  // alpha = static evaluation + this
        bool expectBeta;
    } cases[] = {
        // White queen takes an undefended black queen: far above a window just over the evaluation.
        {"winning capture", "4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1", 50, true},
        // No capture at all: the result is alpha.
        {"no capture", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 50, false},
    };
    for (const auto& c : cases) {
        SimplePVSearch s(&agent);
        Board b = fromFen(c.fen);
        Evaluator e;
        const int32_t eval = e.evaluate(b);
        const int32_t alpha = eval + c.alphaFromEval;
        PvLine line;
        line.empty();
        // The window is one point wide and the result is held inside it: with an evaluation of E,
        // alpha is E + 50 and beta E + 51. Winning the queen returns beta, not the larger gain,
        // and without captures the result is alpha although E itself is lower.
        const int32_t v = s.quiescence(b, alpha, alpha + 1, 30, line);
        EXPECT_EQ(v, c.expectBeta ? alpha + 1 : alpha) << c.name;
    }
    // Stand pat at or above beta: beta, nothing generated, the line emptied.
    SimplePVSearch s(&agent);
    Board b = fromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Evaluator e;
    const int32_t eval = e.evaluate(b);
    PvLine line;
    line.empty();
    line.count = 3;
    EXPECT_EQ(s.quiescence(b, eval - 10, eval, 30, line), eval);
    EXPECT_EQ(line.count, 0);
    EXPECT_EQ(s.nodes, 1u);
    // A stop request makes it return 0.
    agent.searchInProgress = false;
    SimplePVSearch stopped(&agent);
    EXPECT_EQ(stopped.quiescence(b, -20000, 20000, 30, line), 0);
}

TEST_F(SearchTest, PrintedLineStopsAtTheFirstUnplayableMove) {
    const Board board = fromMoves("e2e4 e7e5 d1h5 b8c6 f1c4 g8f6");
    const SearchRun run = runSearchSync(board, 4);
    const std::string detail = lastDetailLine(run);
    // The search depth is 4, but h5f7 is mate, so no reply can be played and the printed line ends
    // there.
    EXPECT_EQ(pvOf(detail), " h5f7") << detail;
    EXPECT_EQ(field(detail, "score", 2), "mate 1");
    EXPECT_EQ(run.lines.back(), "bestmove h5f7");
    // Every printed line of every iteration is playable move by move.
    for (const std::string& l : run.lines) {
        if (l.find(" pv") == std::string::npos) continue;
        Board replay = board;
        std::string pv = pvOf(l);
        // pvOf leaves a leading space, so the first move starts at 1. An empty line has size 0 and
        // skips the loop.
        size_t pos = 1;
        while (pos < pv.size() + 1 && pos <= pv.size()) {
            size_t e = pv.find(' ', pos);
            if (e == std::string::npos) e = pv.size();
            const std::string token = pv.substr(pos, e - pos);
            // replay is not reset between moves, so a move is tried in the position left by those
            // before it.
            ASSERT_EQ(replay.playMoves(token), 1) << l;
            pos = e + 1;
        }
    }
}

TEST_F(SearchTest, PositionsWithoutKingsOrWithTheOtherKingInCheckStayInBounds) {
    const char* fens[] = {
        "8/8/8/8/8/8/8/4K2R w K - 0 1",           // no black king
        "4k3/8/8/8/8/8/8/7R w - - 0 1",           // no white king
        "8/8/8/3q4/8/8/3Q4/8 w - - 0 1",          // no kings at all
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",        // black, not to move, in check
        "QQQQQQQQ/QQQQQQQQ/8/8/8/8/qqqqqqqq/k6K w - - 0 1",
    };
    for (const char* fen : fens) {
        const SearchRun run = runSearchSync(fromFen(fen), 3);
        ASSERT_FALSE(run.lines.empty()) << fen;
        // Checks the form of the answer, not the move: "bestmove (none)" would pass too.
        EXPECT_EQ(run.lines.back().rfind("bestmove ", 0), 0u) << fen;
    }
}

TEST_F(SearchTest, StartPositionAgreesWithTheReferenceReading) {
    const SearchRun run = runSearchSync(Board(), 5);
    std::vector<std::string> shown;
    // Time and speed depend on the clock: drop " time <n>" and " nps <n>".
    auto withoutTiming = [](std::string l) {
        for (const std::string name : {" time ", " nps "}) {
            size_t p = l.find(name);
            if (p == std::string::npos) continue;
            // The next space is looked for from the value onwards. Erasing up to that space but
            // not including it turns " time 12 nodes 25" into " nodes 25"; a value at the end of
            // the line is cut to the end.
            size_t e = l.find(' ', p + name.size());
            l.erase(p, (e == std::string::npos ? l.size() : e) - p);
        }
        return l;
    };
    for (const std::string& l : run.lines) {
        if (l.find(" score ") != std::string::npos || l.rfind("bestmove", 0) == 0)
            shown.push_back(withoutTiming(l));
        // The info nodes line is joined to the entry before it, from hashfull on, so a score line
        // must have come first.
        if (l.rfind("info nodes ", 0) == 0) shown.back() += " |" + l.substr(l.find(" hashfull "));
    }
    // The node counts are exact, so a change to evaluation, move ordering, pruning or hash use can
    // show up here even if the best move stays the same.
    const std::vector<std::string> expected = {
        "info depth 1 score cp 51 nodes 25 pv b1c3 | hashfull 0",
        "info depth 2 score cp 0 nodes 103 pv b1c3 b8c6 | hashfull 0",
        "info depth 3 score cp 51 nodes 223 pv b1c3 b8c6 g1f3 | hashfull 0",
        "info depth 4 score cp 0 nodes 1061 pv b1c3 b8c6 g1f3 g8f6 | hashfull 0",
        "info depth 5 score cp 51 nodes 9443 pv d2d4 d7d5 b1c3 g8f6 g1f3 | hashfull 3",
        "bestmove d2d4",
    };
    EXPECT_EQ(shown, expected);
}

}  // namespace

namespace {

TEST_F(SearchTest, CaptureSearchIsHeldShortOnlyInCrowdedPositions) {
    // The limits go by kind of piece, not by the total. The last row has four queens and six each
    // of rooks, bishops and knights, both sides together, and keeps the full depth, while five
    // queens or seven rooks, bishops or knights shorten it.
    const struct {
        const char* fen;
        int32_t plies;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", QUIESCENCE_PLIES},
        {"q2qk3/8/8/8/8/8/8/Q2QK3 w - - 0 1", QUIESCENCE_PLIES},  // four queens: still a game
        {"rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1", CROWDED_QUIESCENCE_PLIES},
        {"QQQQQ3/8/8/8/8/8/8/k6K w - - 0 1", CROWDED_QUIESCENCE_PLIES},
        {"rrrrkrrr/8/8/8/8/8/8/4K3 w - - 0 1", CROWDED_QUIESCENCE_PLIES},
        {"4k3/8/8/8/8/8/BBBBBBB1/4K3 w - - 0 1", CROWDED_QUIESCENCE_PLIES},
        {"nnnnknnn/8/8/8/8/8/8/4K3 w - - 0 1", CROWDED_QUIESCENCE_PLIES},
        {"qrrrkbbb/qnnnpppp/8/8/8/8/QNNNPPPP/QRRRKBBB w - - 0 1", QUIESCENCE_PLIES},
    };
    for (const auto& c : cases) EXPECT_EQ(quiescencePliesFor(fromFen(c.fen)), c.plies) << c.fen;

    // With the full capture depth each of these searches ran for minutes.
    for (const char* fen : {"rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1",
                            "rrrrkrrr/rrrrrrrr/8/8/8/8/RRRRRRRR/RRRRKRRR w - - 0 1",
                            "bbbbkbbb/bbbbbbbb/8/8/8/8/BBBBBBBB/BBBBKBBB w - - 0 1"}) {
        // No time is measured; the run has to end and give an answer.
        const SearchRun run = runSearchSync(fromFen(fen), 3);
        ASSERT_FALSE(run.lines.empty()) << fen;
        EXPECT_EQ(run.lines.back().rfind("bestmove ", 0), 0u) << fen;
    }
}

}  // namespace
