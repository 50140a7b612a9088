// "tarnwick bench": the search bench from the command line. Its node total is the signature of
// the search's behaviour, recorded in tests/data/bench_signature.txt; a change that alters the
// search on purpose records the new value there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tarnwick/search/bench_positions.h"
#include "support/engine_process.h"
#include "support/engine_script.h"

namespace {

using namespace tarnwick_test;

// Returns the first number in the data file, or 0 when the file is missing or does not start with
// a number. The caller relies on that 0 to tell that nothing was recorded.
unsigned long long recordedSignature() {
    std::ifstream in(std::string(TARNWICK_TEST_DATA) + "/bench_signature.txt");
    // The initial 0 matters: if the file cannot be opened, the extraction below leaves the
    // variable untouched.
    unsigned long long value = 0;
    in >> value;
    return value;
}

TEST(BenchCommandTest, TheBenchSearchesEveryPositionAndMatchesTheRecordedSignature) {
    if (SANITIZED) GTEST_SKIP() << "the signature is checked by the plain builds";
    const unsigned long long signature = recordedSignature();
    // Checked before the engine is started, so a missing record fails at once and not after a
    // bench that may take up to ten minutes.
    ASSERT_GT(signature, 0u) << "no signature in tests/data/bench_signature.txt";
    // Under a small stack limit too: the searches run on a stack of their own.
    EngineScript script(TARNWICK_BINARY, ulimitLines({"-s 256"}), "bench");
    ASSERT_TRUE(script.ready) << "cannot write " << script.path;
    EngineProcess bench(script.path);
    ASSERT_TRUE(bench.start());
    const ExitInfo exit = bench.waitForExit(milliseconds(600000));
    ASSERT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
    EXPECT_EQ(bench.errors(), "");

    const std::vector<std::string>& lines = bench.lines();
    const std::span<const BenchPosition> positions = benchPositions();
    // One line per position plus the closing total. This has to be fatal, because the loop below
    // indexes lines by position and the total is read from the last one.
    ASSERT_EQ(lines.size(), positions.size() + 1) << bench.output();
    unsigned long long sum = 0;
    // The groups are index, count, depth, nodes and fen. The time must be present but is not
    // captured, since it differs from run to run.
    const std::regex positionLine("position ([0-9]+)/([0-9]+) depth ([0-9]+) nodes ([0-9]+) time [0-9]+ ms fen (.*)");
    for (size_t i = 0; i < positions.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, positionLine)) << lines[i];
        // Printed positions count from 1, so lines[0] must read "position 1/...".
        EXPECT_EQ(std::stoul(m[1]), i + 1);
        EXPECT_EQ(std::stoul(m[2]), positions.size());
        EXPECT_EQ(std::stoi(m[3]), positions[i].depth);
        EXPECT_EQ(m[5].str(), positions[i].fen);
        sum += std::stoull(m[4]);
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines.back(), m, std::regex("([0-9]+) nodes ([0-9]+) nps"))) << lines.back();
    // Comparing with the sum first separates a wrongly added total from a search that really
    // visits other nodes.
    EXPECT_EQ(std::stoull(m[1]), sum) << "the total is the sum of the positions";
    EXPECT_EQ(std::stoull(m[1]), signature)
        << "the search now walks other trees; if that is meant, record the new signature";
    // Speed depends on the machine, so it only has to be above zero.
    EXPECT_GT(std::stoull(m[2]), 0u);
}

// "bench" counts only as the sole argument and in lower case: with a second word or a capital
// letter the engine must start its normal command loop.
TEST(BenchCommandTest, OtherArgumentsAreIgnoredWithANoteAndTheEngineRunsAsEver) {
    for (const char* arguments : {"--help", "bench extra", "Bench", "''"}) {
        SCOPED_TRACE(arguments);
        EngineScript script(TARNWICK_BINARY, {}, arguments);
        ASSERT_TRUE(script.ready) << "cannot write " << script.path;
        EngineProcess engine(script.path);
        ASSERT_TRUE(engine.start());
        engine.send("uci");
        engine.send("isready");
        engine.send("quit");
        const ExitInfo exit = engine.waitForExit();
        EXPECT_TRUE(exit.exited && exit.status == 0) << describeExit(exit);
        std::vector<LineMatch> expected = {bannerLine()};
        for (const LineMatch& line : uciReply()) expected.push_back(line);
        expected.push_back(exact("readyok"));
        EXPECT_TRUE(expectLines(engine.lines(), expected));
        // The whole error output is compared, so the note must appear exactly once, even for the
        // two words of "bench extra".
        EXPECT_EQ(engine.errors(), "tarnwick: arguments ignored; the only one understood is \"bench\"\n");
    }
}

}  // namespace
