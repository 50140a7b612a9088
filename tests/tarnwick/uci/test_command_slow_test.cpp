// "test" works on boards of its own. Slow: each run makes and takes back some eighty million
// moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/uci/in_process.h"

namespace {

using tarnwick_test::CapturedOutput;
using tarnwick_test::samePosition;
using tarnwick_test::UciFixture;

class TestCommandTest : public UciFixture {};

TEST_F(TestCommandTest, LeavesTheAgentsPositionAndTableAlone) {
    // Castling on the last move leaves Black to move in a position unlike the start position, so
    // the comparison below has something distinctive to check.
    run("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 moves e1g1");
    const Board before = agent().board;
    const SearchAgent::Table* table = agent().table();
    // The marker goes in before the run, so finding value 321 at depth 7 afterwards shows that the
    // entry survived. The pointer comparison alone would miss a table cleared in place.
    ASSERT_TRUE(agent().hashPut(agent().board, 321, 7, 0, 20000, EXACT, EMPTY_MOVE));

    CapturedOutput output;
    run("test");

    EXPECT_TRUE(samePosition(agent().board, before));
    EXPECT_EQ(agent().table(), table);
    SearchAgent::HashData data;
    EXPECT_TRUE(agent().hashGet(agent().board, data) && data.value == 321 && data.depth == 7);

    ASSERT_FALSE(output.lines.empty());
    EXPECT_EQ(output.lines.front(), "teste -----------------------------");
    std::vector<std::string> perftLines;
    for (const std::string& line : output.lines) {
        if (line.rfind("Perft:", 0) == 0) perftLines.push_back(line);
    }
    // Comparing whole vectors pins the number and order of the lines as well as the counts, which
    // add up to 83 million.
    EXPECT_EQ(perftLines, (std::vector<std::string>{"Perft:       19000000", "Perft:       20000000",
                                                    "Perft:       24000000", "Perft:       20000000"}));
}

}  // namespace
