// UCI_ShowWDL: off by default; on, every info line with a score carries "wdl W D L" right
// after it, the chances of that score and summing to 1000, while the score stays in centipawns.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "next/next_test_util.h"

namespace {

using namespace next_test;

std::vector<std::string> scoreLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.rfind("info ", 0) == 0 && line.find(" score ") != std::string::npos) out.push_back(line);
    }
    return out;
}

TEST(NextShowWdl, InfoLinesCarryWdlAfterTheScoreOnlyWhenAskedFor) {
    const ScriptResult announced = runNext({"uci", "quit"});
    EXPECT_EQ(countLines(announced.lines, "option name UCI_ShowWDL type check default false"), 1);

    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    const std::string position = "position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    const std::vector<std::string> plain = scoreLines(engine.search(position, "go depth 6"));
    ASSERT_FALSE(plain.empty());
    for (const std::string& line : plain) EXPECT_EQ(line.find(" wdl "), std::string::npos) << line;

    const std::regex withWdl(R"(.* score (cp -?\d+|mate -?\d+)( lowerbound| upperbound)? wdl (\d+) (\d+) (\d+) nodes .*)");
    for (const char* multiPV : {"1", "3"}) {
        engine.send("setoption name UCI_ShowWDL value true");
        engine.send(std::string("setoption name MultiPV value ") + multiPV);
        const std::vector<std::string> shown = scoreLines(engine.search(position, "go depth 6"));
        ASSERT_FALSE(shown.empty());
        for (const std::string& line : shown) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, withWdl)) << line;
            EXPECT_EQ(std::stoi(m[3]) + std::stoi(m[4]) + std::stoi(m[5]), 1000) << line;
        }
    }

    // A mate in one is a certain win; a queen and both rooks down, next to a certain loss.
    engine.send("setoption name MultiPV value 1");
    const std::vector<std::string> mating =
        scoreLines(engine.search("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go depth 4"));
    ASSERT_FALSE(mating.empty());
    EXPECT_NE(mating.back().find(" score mate 1 wdl 1000 0 0 "), std::string::npos) << mating.back();
    const std::vector<std::string> lost = scoreLines(engine.search("position fen 3qk3/3r4/3r4/8/8/8/8/4K3 w - - 0 1", "go depth 4"));
    ASSERT_FALSE(lost.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lost.back(), m, withWdl)) << lost.back();
    EXPECT_GE(std::stoi(m[5]), 990) << lost.back();

    engine.send("setoption name UCI_ShowWDL value false");
    for (const std::string& line : scoreLines(engine.search(position, "go depth 3"))) {
        EXPECT_EQ(line.find(" wdl "), std::string::npos) << line;
    }
    engine.send("quit");
}

// Material that can never mate is a certain draw, whatever the model would give the score;
// material that can still mate keeps the model's chances.
TEST(NextShowWdl, MaterialDrawnByRuleReadsAsACertainDraw) {
    NextEngine engine;
    ASSERT_TRUE(engine.ready);
    engine.send("setoption name UCI_ShowWDL value true");
    struct Case {
        const char* fen;
        bool drawn;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", true},
        {"8/8/8/4k3/8/8/8/3NK3 w - - 0 1", true},
        {"8/8/8/4k3/8/8/8/3BK3 b - - 0 1", true},
        {"8/8/2b5/4k3/8/8/8/3BK3 w - - 0 1", true},  // bishops on one colour of square
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> shown = scoreLines(engine.search(std::string("position fen ") + c.fen, "go depth 10"));
        ASSERT_FALSE(shown.empty()) << c.fen;
        for (const std::string& line : shown) {
            const bool certain = line.find(" wdl 0 1000 0 ") != std::string::npos;
            EXPECT_EQ(certain, c.drawn) << c.fen << ": " << line;
        }
    }
    engine.send("quit");
}

}  // namespace
