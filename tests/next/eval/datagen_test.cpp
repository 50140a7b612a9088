// The data generator end to end: a few short games of the built engine, and what the tuner
// will read from them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "next/tune/tuner.h"

#ifdef NEXT_DATAGEN_BINARY

namespace {

std::vector<std::string> generate(const std::string& name, int threads) {
    const std::string out = ::testing::TempDir() + name;
    std::remove(out.c_str());
    const std::string command = std::string(NEXT_DATAGEN_BINARY) + " --engine " + TARNWICK_BINARY + " --out " + out +
                                " --games 4 --depth 2 --random-plies 6 --seed 7 --threads " + std::to_string(threads) +
                                " 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(NextDatagen, WritesQuietPositionsWithResultsInGameOrder) {
    const std::vector<std::string> one = generate("next_datagen_1.txt", 1);
    ASSERT_GT(one.size(), 20u) << "four games leave positions";
    for (const std::string& line : one) {
        std::string fen;
        double result, score;
        ASSERT_TRUE(next::tune::parseLine(line, fen, result, score)) << line;
        Board board;
        board.loadFromFen(fen);
        EXPECT_FALSE(board.isAttacked(board.sideToMove, KING)) << "a position in check: " << line;
    }
    // The games land in the file in the order of their numbers, so more workers write the same
    // file (the engine searches to a fixed depth and is deterministic).
    EXPECT_EQ(generate("next_datagen_3.txt", 3), one);
}

}  // namespace

#endif
