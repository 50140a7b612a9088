// What "setoption" does to the options and to the agent's table and thread count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/uci/in_process.h"

namespace {

using tarnwick_test::CapturedOutput;
using tarnwick_test::UciFixture;

class SetOptionCommandTest : public UciFixture {
protected:
    // An unknown name gives index -1, for which getOption returns an empty option, so the result
    // is "" just as for an option whose value is empty.
    std::string optionValue(const std::string& name) {
        Uci& uci = Uci::getInstance();
        return uci.getOption(uci.findOption(name)).getValue();
    }

    // A stored result the test can look for afterwards.
    void storeMarker() {
        // On failure ASSERT_TRUE leaves only this helper; the calling test goes on.
        ASSERT_TRUE(agent().hashPut(agent().board, 123, 4, 0, 20000, EXACT, EMPTY_MOVE));
    }
    // Looks up the agent's current board, so the position must be the one the marker was stored
    // under. Checking for 123 rules out a hit on some other result.
    bool markerFound() {
        SearchAgent::HashData data;
        return agent().hashGet(agent().board, data) && data.value == 123;
    }
};

// The size the agent records and the entries it really allocates are separate expectations: a size
// of 0 is recorded as 0 but still gives one entry.
struct HashCase {
    std::string line;
    int64_t hashSize;
    uint64_t entryCount;
};

TEST_F(SetOptionCommandTest, HashReplacesTheTableWithAClearedOneOfTheGivenSize) {
    // One size unit holds 32768 entries, and the count is rounded down to a power of two: 100
    // would give 3276800 entries, so the table gets 2097152, which is 1 << 21. Reading stops after
    // the number, so "2 MB" is 2. The value -2147483649 still counts as negative and does not wrap
    // round to a huge size.
    const std::vector<HashCase> cases = {
        {"setoption name Hash value 32", 32, uint64_t(1) << 20},
        {"setoption name Hash value 1", 1, 32768},
        {"setoption name Hash value 100", 100, uint64_t(1) << 21},
        {"setoption name Hash value 0", 0, 1},
        {"setoption name Hash value", 0, 1},     // no value at all reads as 0
        {"setoption name Hash value ", 0, 1},
        {"setoption name Hash", 0, 1},
        {"setoption name Hash value x", 0, 1},
        {"setoption name Hash value -5", 1, 32768},  // a negative size gets the smallest table
        {"setoption name Hash value -2147483649", 1, 32768},
        {"setoption name Hash value 2 MB", 2, 65536},
    };
    for (const HashCase& c : cases) {
        // No case below asks for size 8, so a line that failed to resize the table would show in
        // hashSize.
        agent().resizeHash(8);
        storeMarker();
        run(c.line);
        // Must be an ASSERT, since the next checks dereference the pointer.
        ASSERT_NE(agent().table(), nullptr) << c.line;
        EXPECT_EQ(agent().hashSize, c.hashSize) << c.line;
        EXPECT_EQ(agent().table()->entryCount, c.entryCount) << c.line;
        // With a power-of-two count, the count minus one is a mask that keeps an index inside the
        // table; for a single entry it is 0.
        EXPECT_EQ(agent().table()->indexMask, c.entryCount - 1) << c.line;
        // The old table must be gone, not kept beside the new one.
        EXPECT_EQ(agent().hashTables.size(), 1u) << c.line;
        EXPECT_FALSE(markerFound()) << c.line;
    }
}

TEST_F(SetOptionCommandTest, HashValueIsStoredButTheAnnouncedDefaultStays) {
    run("setoption name Hash value 32");
    EXPECT_EQ(optionValue("Hash"), "32");
    CapturedOutput output;
    run("uci");
    ASSERT_GE(output.lines.size(), 3u);
    // Index 2 is the first option line, after the two identification lines.
    EXPECT_EQ(output.lines[2], "option name Hash type spin default 128 min 1 max 4096");
}

TEST_F(SetOptionCommandTest, ThreadsIsStoredInTheAgent) {
    struct ThreadsCase {
        std::string line;
        int32_t threadNumber;
        std::string value;
    };
    const std::vector<ThreadsCase> cases = {
        {"setoption name Threads value 3", 3, "3"},
        {"setoption name Threads value 64", 64, "64"},  // the range is announced, not enforced
        {"setoption name Threads value", 0, ""},
        {"setoption name Threads value -2", -2, "-2"},
    };
    for (const ThreadsCase& c : cases) {
        // No case expects 1, so a line that stored nothing would be noticed.
        agent().setThreadNumber(1);
        run(c.line);
        EXPECT_EQ(agent().threadNumber, c.threadNumber) << c.line;
        // The option keeps the text as given: with no value it holds "" while the agent gets 0.
        EXPECT_EQ(optionValue("Threads"), c.value) << c.line;
    }
}

TEST_F(SetOptionCommandTest, ClearHashEmptiesTheTableInPlace) {
    agent().resizeHash(2);
    const SearchAgent::Table* before = agent().table();
    storeMarker();
    // Proves the marker was there, so that its absence after the command means something.
    ASSERT_TRUE(markerFound());
    run("setoption name Clear Hash");
    EXPECT_FALSE(markerFound());
    // The same address and size show that the entries were cleared without a new allocation.
    EXPECT_EQ(agent().table(), before);
    EXPECT_EQ(agent().hashSize, 2);
    EXPECT_EQ(optionValue("Clear Hash"), "");
}

TEST_F(SetOptionCommandTest, LinesThatNameNoOptionChangeNothing) {
    const std::vector<std::string> lines = {
        "setoption name hash value 32",
        "setoption name HASH value 32",
        "setoption name threads value 5",
        "setoption name clear hash",
        "setoption name Clear Hash ",  // the name includes the trailing blank
        "setoption name Hash  value 32",  // not collapsed here: the name is "Hash "
        "setoption name Ponder value true",
        "setoption name",
        "setoption",
        "setoption Hash value 32",
        "setoption value 32",
    };
    for (const std::string& line : lines) {
        agent().resizeHash(2);
        agent().setThreadNumber(1);
        const SearchAgent::Table* table = agent().table();
        storeMarker();
        // Run the handler on the line exactly as given.
        Uci::getInstance().line = line;
        // run() would collapse the two blanks in "Hash  value 32" and turn it into a valid line,
        // so the handler is called directly.
        Uci::getInstance().setOptionCommand();
        EXPECT_EQ(agent().hashSize, 2) << line;
        EXPECT_EQ(agent().table(), table) << line;
        EXPECT_TRUE(markerFound()) << line;
        EXPECT_EQ(agent().threadNumber, 1) << line;
        EXPECT_EQ(optionValue("Hash"), "128") << line;
        // The option still shows its default although the agent was set to 1 above:
        // setThreadNumber does not write back to the options.
        EXPECT_EQ(optionValue("Threads"), std::to_string(defaultThreadCount())) << line;
    }
}

TEST_F(SetOptionCommandTest, AnswersNothing) {
    CapturedOutput output;
    run("setoption name Hash value 4");
    run("setoption name Threads value 2");
    run("setoption name Clear Hash");
    // A name that matches no option is passed over without a message.
    run("setoption name Nothing value 1");
    EXPECT_TRUE(output.lines.empty());
}

TEST_F(SetOptionCommandTest, NewGameKeepsTheSizeAndThreadsButResetsTheLimits) {
    run("setoption name Hash value 4");
    run("setoption name Threads value 2");
    agent().depth = 9;
    // Stored only after the resize, which would itself have dropped the marker.
    storeMarker();
    run("ucinewgame");
    EXPECT_EQ(agent().hashSize, 4);
    // Four size units of 32768 entries each make 131072, which is 1 << 17.
    EXPECT_EQ(agent().table()->entryCount, uint64_t(1) << 17);
    EXPECT_EQ(agent().threadNumber, 2);
    EXPECT_EQ(agent().depth, 5);
    EXPECT_FALSE(markerFound());
}

}  // namespace
