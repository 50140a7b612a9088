/*
 * Checks the random generator, the key tables filled from its sequence, and the board keys put
 * together from those tables. The fixture tests reseed the generator and compare its draws with
 * the tables one by one; the plain tests rebuild a board's key by XOR and compare it with what
 * Board reports.
 */
#include "board_test_util.h"

namespace {

// Re-seeding and drawing again gives the same tables, so these tests leave the keys as they were.
class ZobristDraw : public ::testing::Test {
protected:
    void TearDown() override {
        initRandomGenerator();
        initializeZobristKeys();
    }
};

}  // namespace

TEST_F(ZobristDraw, GeneratorGivesTheReferenceOutputsForTheEngineSeed) {
    initRandomGenerator();
    EXPECT_EQ(random64(), 7266447313870364031ULL);
    EXPECT_EQ(random64(), 4946485549665804864ULL);
    EXPECT_EQ(random64(), 16945909448695747420ULL);
}

// The order of the draws is part of the result: one draw more or less would shift every key after
// it.
TEST_F(ZobristDraw, KeysAreDrawnPiecesThenSideThenFilesThenCastling) {
    initRandomGenerator();
    initializeZobristKeys();
    EXPECT_EQ(pieceKey[WHITE_PAWN][A1], 7266447313870364031ULL);
    EXPECT_EQ(pieceKey[WHITE_PAWN][B1], 4946485549665804864ULL);

    // Winds the generator back to the seed so that 13 * 64 + 1 + 8 + 16 = 857 draws can be matched
    // with the tables.
    initRandomGenerator();
    for (int p = 0; p < 13; ++p) {
        for (int s = 0; s < 64; ++s) ASSERT_EQ(random64(), pieceKey[p][s]) << "piece " << p << " square " << s;
    }
    EXPECT_EQ(random64(), sideKey);
    for (int f = 0; f < 8; ++f) EXPECT_EQ(random64(), enPassantKey[f]) << "file " << f;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(random64(), castleKey[i]) << "castling index " << i;
}

// The tables are fixed at compile time, so nothing can observe them unfilled.
static_assert(ZOBRIST_TABLES.piece[WHITE_PAWN][A1] == 7266447313870364031ULL);
static_assert(ZOBRIST_TABLES.piece[WHITE_PAWN][B1] == 4946485549665804864ULL);

TEST_F(ZobristDraw, FillingWithoutSeedingFirstGivesTheSameKeys) {
    initRandomGenerator();
    // A thousand draws leave the generator far from its seed, so keys taken from its current state
    // would differ from the fixed tables.
    for (int i = 0; i < 1000; ++i) random64();
    initializeZobristKeys();
    EXPECT_EQ(pieceKey, ZOBRIST_TABLES.piece);
    EXPECT_EQ(sideKey, ZOBRIST_TABLES.side);
    EXPECT_EQ(enPassantKey, ZOBRIST_TABLES.enPassant);
    EXPECT_EQ(castleKey, ZOBRIST_TABLES.castle);
}

TEST(ZobristKey, DoubleStepKeyIsStartKeyWithPawnMovedFileAndSide) {
    const Board start;
    const Board after = board_test::boardFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    // The pawn is XORed out of e2 and into e4, file e has index 4, and the side changes. The
    // castling key is the same in both positions and cancels out. No black pawn can take on e3,
    // yet the file key still counts.
    const uint64_t expected = start.getKey() ^ pieceKey[WHITE_PAWN][E2] ^ pieceKey[WHITE_PAWN][E4] ^
                              enPassantKey[4] ^ sideKey;
    EXPECT_EQ(after.getKey(), expected);
    EXPECT_EQ(after.generateKey(), expected);
}

TEST(ZobristKey, CountersAndCastledFlagsDoNotEnterTheKey) {
    const Board a = board_test::boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Board b = board_test::boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 37 412");
    EXPECT_EQ(a.getKey(), b.getKey());
    // The flags are written straight into the board, so the key is worked out afresh with
    // generateKey instead of being read.
    b.hasCastled[WHITE] = true;
    b.hasCastled[BLACK] = true;
    EXPECT_EQ(b.generateKey(), a.getKey());
}

TEST(ZobristKey, NoRightsStillCarryCastlingIndexZero) {
    const Board board = board_test::boardFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // White to move adds no side key and a missing en passant square adds no file key, but having
    // no castling rights still adds castleKey[0].
    EXPECT_EQ(board.getKey(), pieceKey[WHITE_KING][E1] ^ pieceKey[BLACK_KING][E8] ^ castleKey[0]);
}
