/*
 * Pins the evaluator's lookup tables: pawn masks, piece-square and material values, and the slices
 * that mix opening with endgame values by move counter. Literal numbers check the base tables,
 * while the slice tests apply referenceBlend to those same tables, so a wrong base entry shows up
 * in the literal tests and not in the slice comparison. The BlendValue cases tie the formula
 * itself to numbers worked out by hand. The tables are read directly, with no setup call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "board/tables.h"
#include "tarnwick/eval/eval_tables.h"

namespace {

// Squares are bit indices from A1 = 0 to H8 = 63, so the one is widened to Bitboard before the
// shift. Naming a square twice changes nothing.
Bitboard setOf(std::initializer_list<Square> squares) {
    Bitboard b = 0;
    for (Square s : squares) b |= Bitboard(1) << s;
    return b;
}

// The blend written out directly, as the slices must reproduce it.
int32_t referenceBlend(int32_t opening, int32_t endgame, int32_t counter) {
    // At 60 the divisor below would be zero, and beyond 60 negative.
    if (counter > 59) return endgame;
    // Subtracting from 60.0 keeps the divisor in floating point, so even the lowest int32_t
    // counter cannot overflow. For 100 and 110 at counter 50 this gives 100 + 10 / 10 = 101; at 59
    // the divisor is 1 and the result is the endgame value.
    return static_cast<int32_t>(std::trunc(opening + static_cast<double>(endgame - opening) / (60.0 - counter)));
}

TEST(PassedPawnMask, WorkedExamplesForBothColours) {
    // The mask is a run of square indices cut down to three files. White's run goes from the
    // pawn's own square to the last rank on its file, so f4 and e8 are in but d4 and f8 are out.
    EXPECT_EQ(passedPawnMask[WHITE][E4], setOf({E4, F4, D5, E5, F5, D6, E6, F6, D7, E7, F7, D8, E8}));
    // Black's run starts just after e1 and ends on the pawn's own square, so f1 and d5 are in but
    // d1 and f5 are out.
    EXPECT_EQ(passedPawnMask[BLACK][E5], setOf({F1, D2, E2, F2, D3, E3, F3, D4, E4, F4, D5, E5}));
}

TEST(PassedPawnMask, EdgesOfTheSquareRanges) {
    // A white first-rank square starts one square further on; a black one has nothing below it.
    EXPECT_EQ(passedPawnMask[WHITE][E1], setOf({F1, D2, E2, F2, D3, E3, F3, D4, E4, F4, D5, E5, F5, D6, E6,
                                                F6, D7, E7, F7, D8, E8}));
    for (Square s = A1; s <= H1; ++s) EXPECT_EQ(passedPawnMask[BLACK][s], 0u) << s;
    // Edge files have one neighbour file.
    EXPECT_EQ(passedPawnMask[WHITE][A6], setOf({A6, B6, A7, B7, A8}));
    // g6 is absent because its index, 46, is below that of h6, 47.
    EXPECT_EQ(passedPawnMask[WHITE][H6], setOf({H6, G7, H7, G8, H8}));
    EXPECT_EQ(passedPawnMask[BLACK][H3], setOf({G2, H2, G3, H3}));
    EXPECT_EQ(passedPawnMask[BLACK][A3], setOf({B1, A2, B2, A3}));
    // The black range starts on the first rank right of the pawn's file.
    EXPECT_EQ(passedPawnMask[BLACK][A2], setOf({B1, A2}));
}

TEST(AdjacentFilesMask, NeighbourFilesOnAllRanks) {
    const Bitboard fileA = 0x0101010101010101ULL;
    for (Square s = A1; s <= H8; ++s) {
        const int f = s % 8;
        Bitboard expected = 0;
        // Both guards matter: file a would shift by -1, which is undefined, and file h by 8, which
        // would set the a-file from the second rank up.
        if (f > 0) expected |= fileA << (f - 1);
        if (f < 7) expected |= fileA << (f + 1);
        EXPECT_EQ(adjacentFilesMask[s], expected) << s;
    }
    EXPECT_EQ(adjacentFilesMask[A5], fileA << 1);
    EXPECT_EQ(adjacentFilesMask[H2], fileA << 6);
}

TEST(PieceSquareTables, PrintedEntries) {
    struct Case {
        const char* name;
        const PieceSquareTable& table;
        Piece piece;
        Square square;
        int32_t value;
    };
    // The rook rows for Black are spelled out because the mirror test below skips rooks.
    const std::vector<Case> cases = {
        {"pawn d2 opening", openingPieceSquare, WHITE_PAWN, D2, -20},
        {"pawn d2 endgame", endgamePieceSquare, WHITE_PAWN, D2, -2},
        {"pawn b4 endgame", endgamePieceSquare, WHITE_PAWN, B4, 5},
        {"pawn e5 endgame", endgamePieceSquare, WHITE_PAWN, E5, 25},
        {"pawn a7", openingPieceSquare, WHITE_PAWN, A7, 50},
        {"knight a1", openingPieceSquare, WHITE_KNIGHT, A1, -50},
        {"knight d2", endgamePieceSquare, WHITE_KNIGHT, D2, 5},
        {"bishop b2", openingPieceSquare, WHITE_BISHOP, B2, 5},
        {"bishop d5", endgamePieceSquare, WHITE_BISHOP, D5, 10},
        {"rook a7", openingPieceSquare, WHITE_ROOK, A7, 5},
        {"rook d8", endgamePieceSquare, WHITE_ROOK, D8, 5},
        {"queen a4", openingPieceSquare, WHITE_QUEEN, A4, 0},
        {"queen h4", openingPieceSquare, WHITE_QUEEN, H4, -5},
        {"queen c2", endgamePieceSquare, WHITE_QUEEN, C2, 5},
        {"king g1 opening", openingPieceSquare, WHITE_KING, G1, 30},
        {"king e4 endgame", endgamePieceSquare, WHITE_KING, E4, 60},
        {"king h8 endgame", endgamePieceSquare, WHITE_KING, H8, 0},
        {"black pawn d7 opening", openingPieceSquare, BLACK_PAWN, D7, -20},
        {"black queen h5", openingPieceSquare, BLACK_QUEEN, H5, -5},
        {"black king g8", openingPieceSquare, BLACK_KING, G8, 30},
        {"black rook a2", openingPieceSquare, BLACK_ROOK, A2, 5},
        {"black rook b2", endgamePieceSquare, BLACK_ROOK, B2, 10},
        {"black rook a7", openingPieceSquare, BLACK_ROOK, A7, -5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.table[c.piece][c.square], c.value) << c.name;
}

TEST(PieceSquareTables, BlackTablesMirrorWhiteExceptTheRook) {
    for (const PieceSquareTable* table : {&openingPieceSquare, &endgamePieceSquare}) {
        for (int type = PAWN; type <= KING; ++type) {
            // A mirrored black rook table would have its 5s on d1 and e1, but the checks below
            // expect them on d8 and e8, as for White.
            if (type == ROOK) continue;
            // XOR with 56 flips the rank and keeps the file: d7 (51) becomes d2 (11).
            for (Square s = A1; s <= H8; ++s)
                EXPECT_EQ((*table)[makePiece[BLACK][type]][s], (*table)[makePiece[WHITE][type]][s ^ 56])
                    << type << " " << s;
        }
        for (Square s = A1; s <= H8; ++s) EXPECT_EQ((*table)[EMPTY][s], 0) << s;
        // Both rook tables reward the eighth-rank centre, neither the first.
        for (Piece rook : {WHITE_ROOK, BLACK_ROOK}) {
            EXPECT_EQ((*table)[rook][D8], 5);
            EXPECT_EQ((*table)[rook][E8], 5);
            EXPECT_EQ((*table)[rook][D1], 0);
            EXPECT_EQ((*table)[rook][E1], 0);
        }
    }
}

TEST(PieceSquareTables, OnlyPawnsAndKingsChangeTowardTheEndgame) {
    for (Piece p = WHITE_PAWN; p <= EMPTY; p = static_cast<Piece>(p + 1)) {
        const bool tapered = pieceType[p] == PAWN || pieceType[p] == KING;
        bool differs = false;
        // One differing square is enough to mark a table as tapered, while the untapered ones,
        // EMPTY included, must agree on all 64.
        for (Square s = A1; s <= H8; ++s) differs |= openingPieceSquare[p][s] != endgamePieceSquare[p][s];
        EXPECT_EQ(differs, tapered) << p;
    }
}

TEST(MaterialTables, OpeningAndEndgameValues) {
    // Indexed by piece type from PAWN to KING. Only the pawn (+10) and the knight (-8) change
    // value, so blending leaves the other material alone.
    const int32_t opening[6] = {100, 318, 325, 520, 975, 10000};
    const int32_t endgame[6] = {110, 310, 325, 520, 975, 10000};
    for (int type = PAWN; type <= KING; ++type) {
        for (PieceColor c : {WHITE, BLACK}) {
            EXPECT_EQ(pieceValue[makePiece[c][type]], opening[type]);
            EXPECT_EQ(endgamePieceValue[makePiece[c][type]], endgame[type]);
        }
    }
    EXPECT_EQ(endgamePieceValue[EMPTY], 0);
}

TEST(BlendSlices, EqualTheFormulaAtEveryCounter) {
    for (int32_t c = 0; c < 60; ++c) {
        const BlendSlice& slice = counterSlices[c];
        // Twelve pieces plus EMPTY as the last index.
        for (int p = 0; p < 13; ++p) {
            ASSERT_EQ(slice.material[p], referenceBlend(pieceValue[p], endgamePieceValue[p], c)) << c << " " << p;
            for (Square s = A1; s <= H8; ++s)
                ASSERT_EQ(slice.square[p][s],
                          referenceBlend(openingPieceSquare[p][s], endgamePieceSquare[p][s], c))
                    << c << " " << p << " " << s;
        }
    }
    // Must hold the endgame tables unblended, which is also what the formula gives from counter 60
    // on.
    for (int p = 0; p < 13; ++p) {
        EXPECT_EQ(endgameSlice.material[p], endgamePieceValue[p]);
        for (Square s = A1; s <= H8; ++s) EXPECT_EQ(endgameSlice.square[p][s], endgamePieceSquare[p][s]);
    }
}

TEST(BlendSlices, FilledSlicesCoverAnyCounter) {
    // Includes counters outside the 0 to 59 checked in counterSlices, with both int32_t limits and
    // the two sides of the switch at 60.
    const std::vector<int32_t> counters = {std::numeric_limits<int32_t>::min(), -1000000, -61, -1, 0, 37, 59,
                                           60, 1023, std::numeric_limits<int32_t>::max()};
    for (int32_t c : counters) {
        BlendSlice slice;
        // All 845 entries are compared afterwards, so the fill has to write the EMPTY row as well.
        fillBlendSlice(slice, c);
        for (int p = 0; p < 13; ++p) {
            ASSERT_EQ(slice.material[p], referenceBlend(pieceValue[p], endgamePieceValue[p], c)) << c;
            for (Square s = A1; s <= H8; ++s)
                ASSERT_EQ(slice.square[p][s], referenceBlend(openingPieceSquare[p][s], endgamePieceSquare[p][s], c))
                    << c << " " << p << " " << s;
        }
    }
}

TEST(BlendValue, WorkedExamples) {
    struct Case {
        int32_t opening, endgame, first, last, value;
    };
    // Each row covers a span of counters with one truncated result. The knight gives 318 - 8 / 8 =
    // 317 at 52, but 318 - 8 / 7 = 316.86, cut to 316, at 53. Even at 0 it is 317.87, cut to 317.
    const std::vector<Case> cases = {
        {318, 310, 0, 52, 317}, {318, 310, 53, 56, 316}, {318, 310, 57, 57, 315},
        {318, 310, 58, 58, 314}, {318, 310, 59, 59, 310}, {100, 110, 0, 49, 100},
        {100, 110, 50, 54, 101}, {100, 110, 55, 56, 102}, {100, 110, 57, 57, 103},
        {100, 110, 58, 58, 105}, {100, 110, 59, 59, 110},
        // The d2 pawn: -19.7 truncates toward zero.
        {-20, -2, 0, 42, -19}, {-20, -2, 59, 59, -2},
        // From 60 on, where the formula would divide by zero or less, the endgame value.
        {318, 310, 60, 70, 310}, {-20, -2, 60, 70, -2},
    };
    for (const Case& c : cases)
        for (int32_t counter = c.first; counter <= c.last; ++counter)
            EXPECT_EQ(blendValue(c.opening, c.endgame, counter), c.value) << c.opening << " at " << counter;
    EXPECT_EQ(blendValue(318, 310, std::numeric_limits<int32_t>::max()), 310);
    // The exact result lies a few billionths below 318 and must still truncate to 317; single
    // precision would round it up to 318.
    EXPECT_EQ(blendValue(318, 310, std::numeric_limits<int32_t>::min()), 317);
    EXPECT_EQ(counterSlices[0].square[WHITE_PAWN][D2], -19);
    // First counter past the -19 span: -20 + 18 / 17 = -18.94, cut to -18, whereas 42 gives
    // exactly -19.
    EXPECT_EQ(counterSlices[43].square[WHITE_PAWN][D2], -18);
    EXPECT_EQ(counterSlices[59].square[WHITE_PAWN][D2], -2);
}

}  // namespace
