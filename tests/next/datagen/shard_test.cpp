/*
 * Checks the 32-byte training record and the shard file around it, from single bytes up to whole
 * files. A FEN becomes a Board, fromBoard turns that into a Record, and pack and unpack carry it
 * to bytes and back. Validity is judged on reading: pack writes whatever it is given and unpack
 * refuses what no position could produce. ShardWriter collects records under a temporary name, and
 * the shard gets its own name only at commit, which must follow open and append; readShard and
 * recordCount then look at the finished file.
 */
#include "next/data/shard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/zobrist.h"
#include "support/scratch_dir.h"

namespace {

using namespace next::data;

class Shard : public ScratchDirTest {
protected:
    // Goes through a real Board, so the limits fromBoard puts on score and ply apply to every
    // record made here.
    static Record recordOf(const std::string& fen, int32_t score, uint8_t result, int32_t ply) {
        Board board;
        board.loadFromFen(fen);
        return fromBoard(board, score, result, ply);
    }

};

// The bytes the trainer reads, worked out by hand for the start position.
TEST_F(Shard, StartPositionPacksToTheDocumentedBytes) {
    uint8_t bytes[RECORD_BYTES];
    pack(recordOf(START_POSITION_FEN, -35, WHITE_WINS, 9), bytes);
    // 8 bytes of occupancy, 16 of piece codes at four bits each, 2 of score and 6 single bytes
    // make 32. Black's codes are White's plus 6: rook 3 and knight 1 pack to 0x13, the black pair
    // 9 and 7 to 0x79. The score -35 is 0xFFDD, low byte first. The tail is side to move, result,
    // castling rights, en passant square (64 for none), half-move clock and ply.
    const uint8_t expected[RECORD_BYTES] = {
        0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,  // occupancy, little-endian
        0x13, 0x42, 0x25, 0x31,                          // R N B Q K B N R, low nibble first
        0x00, 0x00, 0x00, 0x00,                          // white pawns
        0x66, 0x66, 0x66, 0x66,                          // black pawns
        0x79, 0xA8, 0x8B, 0x97,                          // r n b q k b n r
        0xDD, 0xFF,                                      // -35
        0, 2, 15, 64, 0, 9};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + RECORD_BYTES), std::vector<uint8_t>(expected, expected + RECORD_BYTES));
}

TEST_F(Shard, RecordsRoundTripThroughBytesAndFen) {
    struct Case {
        const char* fen;
        int32_t score;
        // Kept apart from the input because scores beyond the limit are cut to it, on both sides
        // of zero.
        int32_t expectedScore;
        uint8_t result;
        int32_t ply;
        // The ply has one byte, so 300 is stored as 255.
        uint8_t expectedPly;
    };
    const Case cases[] = {
        {START_POSITION_FEN, 0, 0, DRAW, 0, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/5N2/PPPP1PPP/RNBQKB1R b Kq e3 0 3", 120, 120, BLACK_WINS, 5, 5},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qk - 47 80", 25000, SCORE_LIMIT, WHITE_WINS, 300, 255},
        {"8/8/4k3/8/8/3K4/8/8 b - - 99 120", -12000, -SCORE_LIMIT, DRAW, 239, 239},
    };
    for (const Case& c : cases) {
        const Record r = recordOf(c.fen, c.score, c.result, c.ply);
        // Checked before packing: fromBoard does the limiting, which is why the record read back
        // can equal this one exactly.
        EXPECT_EQ(r.score, c.expectedScore) << c.fen;
        EXPECT_EQ(r.ply, c.expectedPly) << c.fen;
        uint8_t bytes[RECORD_BYTES];
        pack(r, bytes);
        Record back;
        std::string error;
        ASSERT_TRUE(unpack(bytes, back, &error)) << c.fen << ": " << error;
        EXPECT_TRUE(back == r) << c.fen;
        // The FEN gives the same board (the move number is worked out from the ply).
        Board original, again;
        original.loadFromFen(c.fen);
        again.loadFromFen(toFen(back));
        // Keys are compared instead of FEN text, as the move number may differ: the third case
        // says move 80, but its ply is stored as 255.
        EXPECT_EQ(again.key, original.key) << toFen(back);
        EXPECT_EQ(again.halfMoveClock, original.halfMoveClock) << toFen(back);
    }
}

TEST_F(Shard, UnpackRefusesBytesNoPositionGives) {
    uint8_t good[RECORD_BYTES];
    // A valid record to start from; each case below changes one byte of it.
    pack(recordOf("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 10, DRAW, 20), good);
    struct Case {
        const char* what;
        int offset;
        uint8_t value;
    };
    // The record's pieces: e1 king (code 5), e2 pawn (0), e8 king (11), in that order.
    const Case cases[] = {
        {"piece code 12", 8, 0xC5},        // the pawn's nibble
        {"two white kings", 9, 0x05},      // the black king's nibble
        {"nibble after the last piece", 10, 0x01},
        {"side to move 2", 26, 2},
        {"result 3", 27, 3},
        {"castling 16", 28, 16},
        {"en passant 65", 29, 65},
        {"en passant on the third rank with white to move", 29, E3},
        {"score above the limit", 25, 0x40},  // 0x400A = 16394
    };
    // Byte 8 holds the king's 5 in its low half and the pawn's 0 in its high half, so 0xC5 turns
    // the pawn into code 12. Byte 9 holds the black king, and 0x05 makes it a second white one. An
    // en passant square on the third rank comes from a white double step, so Black would have to
    // be to move.
    for (const Case& c : cases) {
        uint8_t bad[RECORD_BYTES];
        std::copy(good, good + RECORD_BYTES, bad);
        bad[c.offset] = c.value;
        Record r;
        std::string error;
        EXPECT_FALSE(unpack(bad, r, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Packing does not judge; a pawn on an end rank and a missing king are refused on reading.
    Record edgePawn = recordOf("4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, DRAW, 20);
    edgePawn.piece[A8] = WHITE_PAWN;
    Record noKing = edgePawn;
    // 12 marks an empty square. The pawn on a8 is cleared first, or the refusal could be due to it
    // and not to the missing king.
    noKing.piece[A8] = 12;
    noKing.piece[E8] = 12;
    for (const Record& wrong : {edgePawn, noKing}) {
        uint8_t bad[RECORD_BYTES];
        pack(wrong, bad);
        Record r;
        EXPECT_FALSE(unpack(bad, r));
    }
    Record r;
    // The unchanged bytes must still be accepted, which ties the refusals above to the changes.
    EXPECT_TRUE(unpack(good, r));
}

TEST_F(Shard, WriterNamesTheShardOnlyWhenComplete) {
    const std::string path = dir + "/a.bin";
    const std::vector<Record> records = {recordOf(START_POSITION_FEN, 15, DRAW, 8),
                                         recordOf("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", -300, WHITE_WINS, 60)};
    std::string error;
    {
        // Dropped without commit (a failed run): nothing is left under either name.
        auto dropped = std::make_unique<ShardWriter>();
        ASSERT_TRUE(dropped->open(path, error)) << error;
        ASSERT_TRUE(dropped->append(records));
        EXPECT_FALSE(exists(path));
        // Copied now, because the writer that knows the name is destroyed before the name is
        // checked again.
        const std::string temporary = dropped->temporaryPath();
        EXPECT_TRUE(exists(temporary));
        dropped.reset();
        EXPECT_FALSE(exists(temporary));
    }
    EXPECT_FALSE(exists(path));

    ShardWriter writer;
    ASSERT_TRUE(writer.open(path, error)) << error;
    ASSERT_TRUE(writer.append(records));
    ASSERT_TRUE(writer.commit(error)) << error;
    EXPECT_EQ(recordCount(path), 2);
    const std::vector<uint8_t> bytes = bytesOf(path);
    // 16 + 2 * 32 = 80 bytes.
    ASSERT_EQ(bytes.size(), HEADER_BYTES + 2 * RECORD_BYTES);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "TWNKDATA");
    // Version 1 and record size 32, each in four bytes, low byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16),
              (std::vector<uint8_t>{1, 0, 0, 0, 32, 0, 0, 0}));
    std::vector<Record> back;
    ASSERT_TRUE(readShard(path, back, error)) << error;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[0] == records[0]);
    EXPECT_TRUE(back[1] == records[1]);

    // An existing shard is never replaced, whether it exists at open or appears before commit.
    ShardWriter again;
    EXPECT_FALSE(again.open(path, error));
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_EQ(bytesOf(path), bytes);
    const std::string late = dir + "/late.bin";
    // Nothing has the name yet, so open succeeds and only commit can notice the file that appears
    // in between. A plain rename would silently replace it on POSIX systems.
    ShardWriter racing;
    ASSERT_TRUE(racing.open(late, error)) << error;
    writeBytes(late, {1, 2, 3});
    EXPECT_FALSE(racing.commit(error));
    EXPECT_EQ(bytesOf(late), (std::vector<uint8_t>{1, 2, 3}));

    ShardWriter nowhere;
    EXPECT_FALSE(nowhere.open(dir + "/no/such/dir.bin", error));
}

TEST_F(Shard, ReaderRefusesDamagedFiles) {
    const std::string path = dir + "/good.bin";
    std::string error;
    {
        ShardWriter writer;
        ASSERT_TRUE(writer.open(path, error));
        writer.append({recordOf(START_POSITION_FEN, 0, DRAW, 8)});
        ASSERT_TRUE(writer.commit(error)) << error;
    }
    const std::vector<uint8_t> good = bytesOf(path);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // One byte short, so the rest is no longer a whole number of records.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    std::vector<uint8_t> version = good;
    version[8] = 2;
    std::vector<uint8_t> size = good;
    size[12] = 40;
    std::vector<uint8_t> record = good;
    // Offset 27 of the first record, after the 16 header bytes; results go only from 0 to 2.
    record[16 + 27] = 7;  // result
    const Case cases[] = {{"truncated record", truncated}, {"magic", magic},       {"version", version},
                          {"record size", size},           {"bad record", record}, {"empty", {}}};
    for (const Case& c : cases) {
        const std::string bad = dir + "/bad.bin";
        writeBytes(bad, c.bytes);
        std::vector<Record> records;
        // Cleared so that the message checked below belongs to this case and not to an earlier
        // one.
        error.clear();
        EXPECT_FALSE(readShard(bad, records, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        std::remove(bad.c_str());
    }
    std::vector<Record> records;
    EXPECT_FALSE(readShard(dir + "/missing.bin", records, error));
    // -1 cannot be mistaken for a count. A folder gives it too, so it is not enough that the path
    // exists.
    EXPECT_EQ(recordCount(dir + "/missing.bin"), -1);
    EXPECT_EQ(recordCount(dir), -1);
}

}  // namespace
