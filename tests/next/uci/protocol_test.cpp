// The protocol of tarnwick-next through its executable: identification, options, robustness
// against any input, and the orderly end.
#include <gtest/gtest.h>

#include "next/next_test_util.h"

namespace next_test {
namespace {

TEST(NextProtocol, UciReplyIdentifiesWithoutBannerAndListsOptions) {
    const ScriptResult r = runNext({"uci", "quit"});
    expectCleanExit(r);
    // Stops on short output, because lines[0], lines[1] and back() below would otherwise read
    // elements that may not exist.
    ASSERT_GE(r.lines.size(), 3u);
    EXPECT_TRUE(matching("id name Tarnwick Next [0-9.]+").matches(r.lines[0])) << r.lines[0];
    EXPECT_EQ(r.lines[1], "id author The Tarnwick developers");
    EXPECT_EQ(r.lines.back(), "uciok");
    // The Hash and Threads texts stop after "max ", which leaves their upper limits open, while
    // those of Move Overhead and MultiPV are fixed. A count of exactly 1 also fails on an option
    // announced twice.
    const std::vector<std::string> wanted = {
        "option name Hash type spin default 16 min 1 max ", "option name Threads type spin default 1 min 1 max ",
        "option name Clear Hash type button", "option name Move Overhead type spin default 30 min 0 max 5000",
        "option name MultiPV type spin default 1 min 1 max 256", "option name Ponder type check default false"};
    for (const std::string& w : wanted) {
        EXPECT_EQ(countLines(r.lines, w), 1) << w;
    }
}

TEST(NextProtocol, EndOfInputAndQuitEndCleanlyAlsoDuringSearch) {
    // The cases are no input at all, quit alone, an endless search cut off by end of input, the
    // same one cut off by quit, and a timed search that meets end of input.
    for (const std::vector<std::string>& script :
         std::vector<std::vector<std::string>>{{}, {"quit"}, {"go infinite"}, {"go infinite", "quit"},
                                               {"position startpos", "go wtime 100000 btime 100000"}}) {
        const ScriptResult r = runNext(script);
        expectCleanExit(r);
    }
}

TEST(NextProtocol, IsreadyIsAnsweredAtOnceDuringASearch) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("position startpos");
    engine.send("go infinite");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok"), milliseconds(10000)));
    // An infinite search may answer only after stop, so a bestmove here would mean that readyok
    // had not come during the search.
    EXPECT_EQ(countLines(engine.lines(), "bestmove"), 0);
    engine.send("stop");
    EXPECT_TRUE(legalAnswer(boardFor("position startpos"), engine.waitForPrefix("bestmove ")));
}

// Whatever arrives, the engine keeps answering and moves legally afterwards.
TEST(NextProtocol, MalformedInputNeverStopsTheEngine) {
    // Covers missing and negative values, unknown names, a number too large for 64 bits, a
    // 5000-character token, bytes outside printable text, and commands such as ponderhit and stop
    // with nothing to act on.
    const std::vector<std::string> junk = {
        "", "   ", "\t", "xyzzy", "go depth", "go depth -5 nodes abc", "go wtime -100 btime -100",
        "position", "position fen", "position fen 8/8/8/8/8/8/8/8 w - - 0 1", "position fen garbage moves e2e4",
        "position startpos moves e2e5 e2e4", "position startpos moves", "setoption", "setoption name",
        "setoption name Hash value", "setoption name Hash value abc", "setoption name Hash value -7",
        "setoption name Threads value 100000", "setoption name NoSuch value 3", "setoption name Ponder value maybe",
        "go searchmoves a1a1 zz", "ponderhit", "stop", "go movetime 99999999999999999999999",
        std::string(5000, 'a'), "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves \x01\xff",
        "go depth 2 depth 3 wtime 5 winc"};
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const std::string& line : junk) {
        engine.send(line);
        // Some of the go lines may start a search without a usable limit; stop after every line
        // keeps one from holding up the rest.
        engine.send("stop");
    }
    // Commands are handled in order, so readyok shows that the engine got through all the junk
    // before the real search is asked for.
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    const std::vector<std::string> lines = engine.search("position startpos moves e2e4", "go depth 3");
    EXPECT_TRUE(legalAnswer(boardFor("position startpos moves e2e4"), lastLine(lines)));
}

TEST(NextProtocol, PositionPlaysMovesUpToTheFirstIllegalOne) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    // After e2e4 e7e5 the token e2e4 is illegal; g1f3 after it must not be played either.
    const std::vector<std::string> lines = engine.search("position startpos moves e2e4 e7e5 e2e4 g1f3", "go depth 1");
    // Legality is judged on the board after e2e4 e7e5, the last position reached before the
    // illegal token.
    EXPECT_TRUE(legalAnswer(boardFor("position startpos moves e2e4 e7e5"),
                              lastLine(lines)));
    // White to move: the best move is a white move.
    const std::string best = moveOf(lines.back());
    const Board board = boardFor("position startpos moves e2e4 e7e5");
    // Reads the square the move starts from: g1f3 gives g1, a white piece. Had g1f3 been played
    // from the command, Black would be to move and an answer such as b8c6 would start from a black
    // piece.
    EXPECT_EQ(pieceColor[board.squares[parseSquare(best, 0)]], WHITE);
}

TEST(NextProtocol, ImpossiblePositionsAreRefusedAndThePreviousOneKept) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("position startpos moves e2e4");
    // In order: no kings at all, two white kings, a white pawn on the first rank, and White to
    // move while the rook on h8 already attacks the king on e8.
    for (const char* fen : {"8/8/8/8/8/8/8/8 w - - 0 1", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",
                                   "4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "4k2R/8/8/8/8/8/8/4K3 w - - 0 1"}) {
        engine.send(std::string("position fen ") + fen);
    }
    // isready takes the place of the usual position command, so the search runs on whatever
    // position the engine has kept.
    const std::vector<std::string> lines = engine.search("isready", "go depth 2");
    // The refusals may come before the search starts, so they are counted over the whole session.
    EXPECT_GE(countLines(engine.lines(), "info string position ignored"), 3);
    // The kept position has Black to move and the four refused ones have White to move, so a move
    // found in one of those would be illegal here.
    EXPECT_TRUE(legalAnswer(boardFor("position startpos moves e2e4"),
                              lastLine(lines)));
}

TEST(NextProtocol, OptionsTakeEffectAndBadValuesAreReported) {
    NextEngine engine(true);
    ASSERT_TRUE(engine.ready);
    engine.send("setoption name Hash value 1");
    engine.send("setoption name hash value 2");
    engine.send("setoption name Clear Hash");
    engine.send("setoption name Threads value 3");
    engine.send("setoption name Move Overhead value 10");
    // MultiPV starts at 1, so 0 is out of range and must be reported as set to 1.
    engine.send("setoption name MultiPV value 0");
    engine.send("setoption name Hash value 1099511627776");
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor(exact("readyok")));
    EXPECT_EQ(countLines(engine.lines(), "info string MultiPV set to 1"), 1);
    // Exactly one report is expected: 1 and 2 are accepted silently, also under the lower-case
    // name, and only 1099511627776, which is 2 to the power of 40, has to be adjusted.
    EXPECT_EQ(countLines(engine.lines(), "info string Hash set to "), 1);
    const std::vector<std::string> lines = engine.search("position startpos", "go depth 4");
    EXPECT_TRUE(legalAnswer(boardFor("position startpos"), lastLine(lines)));
}

TEST(NextProtocol, ProgressLinesCarryTheFieldsInterfacesRead) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    const std::vector<std::string> lines = engine.search("position startpos", "go depth 6");
    // A bound mark after the score is optional, but the pv must hold at least one move.
    const LineMatch info = matching(
        "info depth [0-9]+ seldepth [0-9]+ multipv 1 score (cp -?[0-9]+|mate -?[0-9]+)( lowerbound| upperbound)? "
        "nodes [0-9]+ nps [0-9]+ hashfull [0-9]+ time [0-9]+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+");
    int seen = 0;
    for (const std::string& line : lines) {
        // Lines without a score, such as info string messages, are not held to the pattern and not
        // counted.
        if (line.find(" score ") == std::string::npos) continue;
        EXPECT_TRUE(info.matches(line)) << line;
        ++seen;
    }
    // Depth 6 must give one scored line per depth; a further line with a bound would match the
    // pattern but raise the count.
    EXPECT_EQ(seen, 6);
    EXPECT_TRUE(matching("bestmove [a-h][1-8][a-h][1-8] ponder [a-h][1-8][a-h][1-8]").matches(lines.back()))
        << lines.back();
}

TEST(NextProtocol, GoDuringASearchEndsTheFirstAndRunsTheSecond) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("position startpos");
    engine.send("go infinite");
    engine.send("position startpos moves d2d4");
    engine.send("go depth 3");
    // Steps past the answer of the infinite search, so that the next wait finds the answer to go
    // depth 3.
    engine.waitForLine([](const std::string& l) { return l.rfind("bestmove", 0) == 0; });
    const std::optional<std::string> second = engine.waitForPrefix("bestmove ");
    // After d2d4 Black is to move, so a white move left over from the first search would not pass
    // as legal.
    EXPECT_TRUE(legalAnswer(boardFor("position startpos moves d2d4"), second));
}

TEST(NextProtocol, CheckmatedOrStalematedSideAnswersWithTheNullMove) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    // Black has no legal move in either position. In the first, the queen on f7 covers g8, g7 and
    // h7, the only squares next to the king on h8.
    for (const std::string fen : {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1"}) {
        const std::vector<std::string> lines = engine.search("position fen " + fen, "go depth 5");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "bestmove 0000");
    }
}

}  // namespace
}  // namespace next_test
