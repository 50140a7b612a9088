// What tarnwick-next's search finds, through the executable: mates at their exact distance,
// the draws of the rules, and searches bounded by depth, nodes and time.
#include <gtest/gtest.h>

#include <fstream>

#include "next/next_test_util.h"

namespace next_test {
namespace {

// Depths leave room: the search reduces quiet moves hard where the evaluation sees nothing
// but material, so a quiet mate needs more depth than its length. The quiet king-and-rook
// mates are searched with "go mate N", which goes on until a mate that short is proved.
struct MateCase {
    const char* fen;
    const char* score;  // as the last progress line must give it
    const char* go;
};

TEST(NextSearch, MatesAreFoundAtTheirDistance) {
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "mate 1", "go depth 4"},
        {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "mate 1", "go depth 4"},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "mate 2", "go depth 10"},
        {"k7/8/8/3K4/8/8/8/7R w - - 0 1", "mate 3", "go mate 3"},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "mate 3", "go depth 12"},
        {"k7/8/8/8/3K4/8/8/3Q4 w - - 0 1", "mate 4", "go mate 4"},
        {"1k6/8/1K6/8/8/8/8/7R b - - 0 1", "mate -2", "go depth 12"},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "mate 0", "go depth 2"},
    };
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    for (const MateCase& c : cases) {
        engine.send("ucinewgame");
        const std::string position = std::string("position fen ") + c.fen;
        const std::vector<std::string> lines = engine.search(position, c.go);
        ASSERT_FALSE(lines.empty());
        const std::string last = lastScoreLine(lines);
        if (std::string(c.score) == "mate 0") {
            EXPECT_EQ(lines.back(), "bestmove 0000") << c.fen;
            continue;
        }
        EXPECT_EQ(scoreOf(last), c.score) << c.fen << "\n" << last;
        EXPECT_TRUE(legalAnswer(boardFor(position), lines.back())) << c.fen;
    }
}

TEST(NextSearch, TheDrawRulesScoreZero) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    // Two kings and a knight: insufficient material is a draw, whatever the depth.
    {
        const std::vector<std::string> lines = engine.search("position fen 8/8/4k3/8/8/3NK3/8/8 w - - 0 1", "go depth 8");
        EXPECT_EQ(scoreOf(lastScoreLine(lines)), "cp 0");
    }
    // Fifty moves without capture or pawn move: a rook up is still a draw when the next
    // move reaches the hundredth half move and no mate is possible on it.
    {
        const std::vector<std::string> lines =
            engine.search("position fen 8/8/4k3/8/8/4K3/8/R7 w - - 99 80", "go depth 6");
        EXPECT_EQ(scoreOf(lastScoreLine(lines)), "cp 0");
    }
    // ...but a mate given on that move still wins.
    {
        const std::vector<std::string> lines =
            engine.search("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 80", "go depth 4");
        EXPECT_EQ(scoreOf(lastScoreLine(lines)), "mate 1");
        EXPECT_EQ(moveOf(lines.back()).substr(0, 4), "d1d8");
    }
}

TEST(NextSearch, RepeatingAPositionOfTheGameLineIsADraw) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    // Two queens down, White can only save itself by repeating the position after g1f3, which
    // the game line (sent with the position) has already seen.
    const std::string position = "position fen 4k3/qq6/8/8/8/8/8/4K1N1 w - - 0 1 moves g1f3 a7a8 f3g1 a8a7";
    const std::vector<std::string> lines = engine.search(position, "go depth 6");
    EXPECT_EQ(scoreOf(lastScoreLine(lines)), "cp 0") << lastScoreLine(lines);
    EXPECT_EQ(moveOf(lines.back()).substr(0, 4), "g1f3");
    // Without the history the same position is simply lost.
    const std::vector<std::string> fresh = engine.search("position fen 4k3/qq6/8/8/8/8/8/4K1N1 w - - 4 3", "go depth 6");
    EXPECT_NE(scoreOf(lastScoreLine(fresh)), "cp 0") << lastScoreLine(fresh);
}

TEST(NextSearch, DepthNodesAndTimeBoundTheSearch) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    const std::string position = "position startpos moves e2e4 e7e5 g1f3 b8c6";
    {
        const std::vector<std::string> lines = engine.search(position, "go depth 5");
        EXPECT_EQ(fieldOf(lastScoreLine(lines), "depth"), 5);
        EXPECT_TRUE(legalAnswer(boardFor(position), lines.back()));
    }
    for (const long long limit : {1000LL, 20000LL}) {
        const std::vector<std::string> lines = engine.search(position, "go nodes " + std::to_string(limit));
        const long long nodes = fieldOf(lastScoreLine(lines), "nodes");
        EXPECT_LE(nodes, limit + 600) << lastScoreLine(lines);
        EXPECT_TRUE(legalAnswer(boardFor(position), lines.back()));
    }
    for (const std::string go : {"go movetime 200", "go wtime 1000 btime 1000", "go wtime 0 btime 0",
                                 "go btime 50 wtime 20 winc 0 binc 0 movestogo 1"}) {
        const std::vector<std::string> lines = engine.search(position, go);
        ASSERT_FALSE(lines.empty()) << go;
        EXPECT_TRUE(legalAnswer(boardFor(position), lines.back())) << go;
        EXPECT_LE(fieldOf(lastScoreLine(lines), "time"), 1000) << go;
    }
}

TEST(NextSearch, BenchSignatureIsTheRecordedOne) {
    std::ifstream file(std::string(TARNWICK_TEST_DATA) + "/next_bench_signature.txt");
    unsigned long long recorded = 0;
    file >> recorded;
    ASSERT_GT(recorded, 0u);
    FILE* pipe = popen((std::string(TARNWICK_NEXT_BINARY) + " bench 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    const size_t lastLine = out.rfind('\n', out.size() - 2);
    const std::string last = out.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    EXPECT_EQ(std::stoull(last), recorded) << "bench output:\n" << out;
}

}  // namespace
}  // namespace next_test
