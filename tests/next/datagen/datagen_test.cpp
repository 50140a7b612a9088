// The self-play generator and its GNU parallel wrapper, run as their executables.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/zobrist.h"
#include "next/data/game_file.h"
#include "next/data/shard.h"
#include "next/search/worker.h"
#include "support/scratch_dir.h"

namespace {

using namespace next::data;

class Datagen : public ScratchDirTest {
protected:
    // The exit status of the command (its output goes to a log in the folder).
    int run(const std::string& command) {
        const int status = std::system((command + " >>'" + dir + "/log' 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int generate(const std::string& out, const std::string& arguments) {
        return run(std::string("'") + NEXT_DATAGEN_BINARY + "' --out '" + out + "' " + arguments);
    }

    std::string log() const {
        std::ifstream in(dir + "/log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

};

constexpr const char* SMALL = "--games 6 --nodes 256 --quiet";

TEST_F(Datagen, SameSeedGivesTheSameFileOnAnyNumberOfThreads) {
    for (const std::string format : {"games", "shards"}) {
        const std::string common = " --format " + format + " " + SMALL;
        const std::string base = dir + "/" + format;
        ASSERT_EQ(generate(base + "-one", "--seed 17 --threads 1" + common), 0) << log();
        ASSERT_EQ(generate(base + "-three", "--seed 17 --threads 3" + common), 0) << log();
        ASSERT_EQ(generate(base + "-other", "--seed 18 --threads 3" + common), 0) << log();
        const std::string one = bytesOf(base + "-one");
        EXPECT_GT(one.size(), HEADER_BYTES + 20 * RECORD_BYTES) << format;
        EXPECT_EQ(bytesOf(base + "-three"), one) << format;
        EXPECT_NE(bytesOf(base + "-other"), one) << format;
    }
    // Only finished files are left, never their temporary files.
    EXPECT_EQ(run("ls '" + dir + "' | grep -q tmp"), 1);
}

// A run ended by a signal leaves no file at all, complete or partial.
TEST_F(Datagen, InterruptedRunLeavesNothing) {
    const std::string out = dir + "/cut";
    ::mkdir(out.c_str(), 0755);
    for (const char* signal : {"INT", "TERM"}) {
        EXPECT_NE(run(std::string("timeout -s ") + signal + " 0.5 '" + NEXT_DATAGEN_BINARY + "' --out '" + out +
                      "/x.bin' --seed 1 --games 100000 --threads 2 --nodes 256 --quiet"),
                  0);
        EXPECT_EQ(run("test -z \"$(ls -A '" + out + "')\""), 0) << signal;
    }
}

// Every record is a legal, quiet position of a game played from a random opening, and all
// the positions of one game (plies rising) carry that game's result.
TEST_F(Datagen, RecordsAreQuietPositionsWithTheirGamesResults) {
    constexpr int PLY_CAP = 255;
    const std::string path = dir + "/shard.bin";
    ASSERT_EQ(generate(path, "--seed 3 --games 8 --nodes 256 --threads 2 --random-plies 8 --format shards --quiet"), 0)
        << log();
    std::vector<Record> records;
    std::string error;
    ASSERT_TRUE(readShard(path, records, error)) << error;
    ASSERT_FALSE(records.empty());
    int games = 0;
    int previousPly = -1;
    uint8_t gameResult = 0;
    int results[3] = {0, 0, 0};
    for (const Record& r : records) {
        // The ply field stops at its cap, so a long game's last records all read the cap.
        const bool pastCap = r.ply == PLY_CAP && previousPly == PLY_CAP;
        if (r.ply <= previousPly && !pastCap) previousPly = -1;
        if (previousPly < 0) {
            ++games;
            gameResult = r.result;
            ++results[r.result];
        }
        EXPECT_EQ(r.result, gameResult) << toFen(r);
        EXPECT_GE(r.ply, 8) << toFen(r);
        previousPly = r.ply;
        Board board;
        board.loadFromFen(toFen(r));
        EXPECT_EQ(board.sideToMove, r.sideToMove ? BLACK : WHITE);
        EXPECT_FALSE(board.isAttacked(board.sideToMove, KING)) << toFen(r);
        EXPECT_FALSE(board.isAttacked(opponent(board.sideToMove), KING)) << toFen(r);
        EXPECT_TRUE(board.hasLegalMove()) << toFen(r);
    }
    EXPECT_GE(games, 4);
    EXPECT_LE(games, 8);
}

// A game file holds every ply after the opening, in check, captures and promotions included,
// each game's plies in a row from its opening's end; its quiet positions are exactly the
// shard the same seed and settings write.
TEST_F(Datagen, GamesHoldEveryPlyAndTheirQuietPositionsAreTheShard) {
    const std::string settings = " --seed 4 --games 8 --nodes 256 --threads 2 --random-plies 6 --quiet";
    ASSERT_EQ(generate(dir + "/g.twg", "--format games" + settings), 0) << log();
    ASSERT_EQ(generate(dir + "/s.bin", "--format shards" + settings), 0) << log();
    std::vector<Record> shard;
    std::string error;
    ASSERT_TRUE(readShard(dir + "/s.bin", shard, error)) << error;
    std::vector<Record> quiet;
    int games = 0, checks = 0, captures = 0, expectedPly = -1;
    ASSERT_TRUE(forEachGamePosition(
        dir + "/g.twg",
        [&](const ReplayedPosition& p) {
            if (p.ply != expectedPly) {
                ++games;
                EXPECT_TRUE(p.ply == 6 || p.ply == 7) << p.ply;
            }
            expectedPly = p.ply + 1;
            EXPECT_TRUE(p.hasMove);
            checks += p.inCheck;
            captures += p.capture;
            if (!p.inCheck && !p.capture && !p.promotion && !next::isMateScore(p.score)) {
                quiet.push_back(fromBoard(*p.board, p.score, p.result, p.ply));
            }
            return true;
        },
        error))
        << error;
    EXPECT_EQ(games, 8);
    EXPECT_GT(checks, 0);
    EXPECT_GT(captures, 0);
    ASSERT_EQ(quiet.size(), shard.size());
    for (size_t i = 0; i < shard.size(); ++i) EXPECT_TRUE(quiet[i] == shard[i]) << i << ": " << toFen(shard[i]);
}

TEST_F(Datagen, BadArgumentsAreRefusedWithoutAShard) {
    const std::string out = dir + "/x.bin";
    const char* const cases[] = {
        "--seed 1",                     // no game count
        "--games 2",                    // no seed
        "--seed 1 --games 0",           // no games
        "--seed 1 --games 2 --nodes",   // missing value
        "--seed -1 --games 2",          // negative
        "--seed 1 --games 2x",          // not a number
        "--seed 1 --games 2 --threads 0",
        "--seed 1 --games 2 --threads 100000",
        "--seed 1 --games 2 --hash 99999999999999999999999",
        "--seed 1 --games 2 --random-plies 41",
        "--seed 1 --games 2 --format pgn",
        "--seed 1 --games 2 --colour white",
    };
    for (const char* arguments : cases) {
        EXPECT_EQ(generate(out, arguments), 2) << arguments;
        EXPECT_FALSE(exists(out)) << arguments;
    }
    EXPECT_NE(log().find("usage:"), std::string::npos);
    EXPECT_EQ(run(std::string("'") + NEXT_DATAGEN_BINARY + "' --seed 1 --games 2"), 2);  // no --out

    // An existing shard is left alone, and so is a folder that does not exist.
    ASSERT_EQ(generate(out, std::string("--seed 1 ") + SMALL), 0) << log();
    const std::string before = bytesOf(out);
    EXPECT_EQ(generate(out, std::string("--seed 2 ") + SMALL), 1);
    EXPECT_EQ(bytesOf(out), before);
    EXPECT_EQ(generate(dir + "/missing/y.bin", std::string("--seed 1 ") + SMALL), 1);
}

// scripts/next-datagen runs files through GNU parallel, each under a seed never used before in
// its folder whatever the format, and a file is the generator's own output for that seed.
TEST_F(Datagen, WrapperRunsFilesUnderParallelWithNewSeedsEachTime) {
    ASSERT_EQ(run("command -v parallel"), 0) << "GNU parallel is not installed";
    const std::string out = dir + "/data";
    const std::string wrapper = std::string("'") + NEXT_DATAGEN_SCRIPT + "' '" + out + "' ";
    const std::string options =
        "--games 3 --nodes 256 --soft-nodes 0 --hash 4 --jobs 2 --binary '" + std::string(NEXT_DATAGEN_BINARY) + "'";
    ASSERT_EQ(run(wrapper + "2 " + options), 0) << log();
    ASSERT_EQ(run(wrapper + "1 --format shards " + options), 0) << log();
    ASSERT_EQ(run(wrapper + "1 " + options), 0) << log();
    for (int seed : {1, 2, 4}) {
        const std::string games = out + "/games-" + std::to_string(seed) + ".twg";
        ASSERT_TRUE(exists(games)) << games << "\n" << log();
        size_t positions = 0;
        std::string error;
        EXPECT_TRUE(forEachGamePosition(games, [&](const ReplayedPosition&) { return ++positions, true; }, error))
            << error;
        EXPECT_GT(positions, 0u);
    }
    std::vector<Record> records;
    std::string error;
    EXPECT_TRUE(readShard(out + "/shard-3.bin", records, error)) << error;
    EXPECT_FALSE(records.empty());
    EXPECT_FALSE(exists(out + "/games-3.twg"));
    EXPECT_FALSE(exists(out + "/games-5.twg"));
    ASSERT_EQ(generate(dir + "/direct.twg", "--seed 2 --games 3 --nodes 256 --random-plies 8 --hash 4 --quiet"), 0)
        << log();
    EXPECT_EQ(bytesOf(dir + "/direct.twg"), bytesOf(out + "/games-2.twg"));
    EXPECT_NE(bytesOf(out + "/games-1.twg"), bytesOf(out + "/games-2.twg"));

    // With STOP present no file starts, yet its seeds stay claimed; a file made by hand under a
    // later seed moves the claims past it.
    std::ofstream(out + "/STOP").put('\n');
    ASSERT_EQ(run(wrapper + "1 " + options), 0) << log();
    EXPECT_FALSE(exists(out + "/games-5.twg"));
    std::remove((out + "/STOP").c_str());
    ASSERT_EQ(generate(out + "/games-9.twg", "--seed 9 --games 1 --nodes 256 --quiet"), 0) << log();
    ASSERT_EQ(run(wrapper + "1 " + options), 0) << log();
    EXPECT_TRUE(exists(out + "/games-10.twg")) << log();
    EXPECT_FALSE(exists(out + "/games-6.twg"));
    std::ifstream ledger(out + "/seeds.log");
    std::string line;
    std::vector<std::string> seeds;
    while (std::getline(ledger, line)) {
        seeds.push_back(line.substr(0, line.find(' ')));
        // Each claim names every setting that shapes its file's bytes, the table size among them.
        EXPECT_NE(line.find(" nodes 256 soft-nodes 0 random-plies 8 hash 4 format "), std::string::npos) << line;
    }
    EXPECT_EQ(seeds, (std::vector<std::string>{"1", "2", "3", "4", "5", "10"}));

    EXPECT_EQ(run(wrapper + "0 " + options), 2);
    EXPECT_EQ(run(wrapper + "1 --nodes zero " + options), 2);
    EXPECT_EQ(run(wrapper + "1 --format pgn " + options), 2);
}

}  // namespace
