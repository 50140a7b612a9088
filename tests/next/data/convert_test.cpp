// next_convert, run as its executable: shards become one-position games without a move.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/zobrist.h"
#include "next/data/game_file.h"
#include "next/data/shard.h"
#include "support/scratch_dir.h"

namespace {

using namespace next::data;

class Convert : public ScratchDirTest {
protected:
    // Arguments reach a shell, so callers quote each path themselves. A converter killed by a
    // signal comes back as -1 or as the shell's code above 128, neither of which matches the 0, 1
    // or 2 the tests expect.
    int convert(const std::string& arguments) {
        const int status =
            std::system((std::string("'") + NEXT_CONVERT_BINARY + "' " + arguments + " >>'" + dir + "/log' 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A failed ASSERT returns from this helper only; the calling test runs on.
    void writeShard(const std::string& path, const std::vector<Record>& records) {
        ShardWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path, error)) << error;
        ASSERT_TRUE(writer.append(records));
        ASSERT_TRUE(writer.commit(error)) << error;
    }

    static Record recordOf(const std::string& fen, int32_t score, uint8_t result, int32_t ply) {
        Board board;
        board.loadFromFen(fen);
        return fromBoard(board, score, result, ply);
    }

};

TEST_F(Convert, EveryRecordBecomesAOnePositionGameWithItsBoardScoreResultAndPly) {
    const std::vector<Record> first = {
        recordOf(START_POSITION_FEN, 15, DRAW, 8),
        recordOf("rnbqkbnr/ppp1pppp/8/8/3pP3/5N2/PPPP1PPP/RNBQKB1R b Kq e3 0 3", -120, BLACK_WINS, 200),
    };
    // A second shard shows that inputs are joined in command-line order; ply 255 is the highest a
    // record holds.
    const std::vector<Record> second = {recordOf("r3k2r/8/8/8/8/8/8/R3K2R w Qk - 47 80", 9999, WHITE_WINS, 255)};
    writeShard(dir + "/a.bin", first);
    writeShard(dir + "/b.bin", second);
    const std::string out = dir + "/all.twg";
    ASSERT_EQ(convert("--out '" + out + "' '" + dir + "/a.bin' '" + dir + "/b.bin'"), 0);
    std::vector<Record> all = first;
    all.insert(all.end(), second.begin(), second.end());
    size_t i = 0;
    std::string error;
    ASSERT_TRUE(forEachGamePosition(
        out,
        [&](const ReplayedPosition& p) {
            EXPECT_LT(i, all.size());
            // EXPECT_LT reports but does not stop, so this return keeps a surplus position from
            // indexing past the end of the vector.
            if (i >= all.size()) return false;
            const Record& r = all[i++];
            Board expected;
            expected.loadFromFen(toFen(r));
            EXPECT_EQ(p.board->toFen(1), expected.toFen(1));
            // The key is compared as well as the text, since equal FENs alone would not show that
            // the replayed board's hash is right.
            EXPECT_EQ(p.board->key, expected.key);
            EXPECT_EQ(p.score, r.score);
            EXPECT_EQ(p.result, r.result);
            EXPECT_EQ(p.ply, r.ply);
            EXPECT_FALSE(p.hasMove);
            return true;
        },
        error))
        << error;
    // Catches a file that holds too few positions, which the callback alone would accept.
    EXPECT_EQ(i, all.size());
}

TEST_F(Convert, BadArgumentsAndDamagedShardsLeaveNoFile) {
    writeShard(dir + "/good.bin", {recordOf(START_POSITION_FEN, 0, DRAW, 8)});
    {
        std::ofstream bad(dir + "/bad.bin", std::ios::binary);
        // The first eight bytes are the real shard magic, so the refusal has to come from a later
        // check.
        bad << "TWNKDATA not really";
    }
    const std::string out = dir + "/out.twg";
    struct Case {
        const char* what;
        std::string arguments;
        int status;
    };
    // Status 2 stands for a wrong command line, 1 for work that failed. In the damaged-shard case
    // the good shard comes first, so records already taken from it must not leave an output
    // behind.
    const Case cases[] = {
        {"no output", "'" + dir + "/good.bin'", 2},
        {"no input", "--out '" + out + "'", 2},
        {"unknown option", "--out '" + out + "' --fast '" + dir + "/good.bin'", 2},
        {"missing shard", "--out '" + out + "' '" + dir + "/missing.bin'", 1},
        {"damaged shard after a good one", "--out '" + out + "' '" + dir + "/good.bin' '" + dir + "/bad.bin'", 1},
        {"folder that does not exist", "--out '" + dir + "/no/out.twg' '" + dir + "/good.bin'", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.arguments), c.status) << c.what;
        EXPECT_FALSE(exists(out)) << c.what;
    }
    // grep -q exits with 0 when a name matches, so false here means that no temporary file is
    // left.
    EXPECT_EQ(std::system(("ls '" + dir + "' | grep -q tmp").c_str()) == 0, false);
    // An existing file is never replaced.
    ASSERT_EQ(convert("--out '" + out + "' '" + dir + "/good.bin'"), 0);
    // This run would have written two positions, so the count of one below proves that the first
    // file survived.
    EXPECT_EQ(convert("--out '" + out + "' '" + dir + "/good.bin' '" + dir + "/good.bin'"), 1);
    size_t positions = 0;
    std::string error;
    EXPECT_TRUE(forEachGamePosition(out, [&](const ReplayedPosition&) { return ++positions, true; }, error));
    EXPECT_EQ(positions, 1u);
}

}  // namespace
