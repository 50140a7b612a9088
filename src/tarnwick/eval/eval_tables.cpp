/*
 * Builds the constants of the static evaluation at compile time. Tables written from White's side
 * are mirrored for Black into one 13-row table per phase, and the pawn masks are computed square
 * by square. The two phases are then mixed into a slice for each move counter from 0 to 59, plus a
 * pure endgame slice. Order matters here: a constant has to be defined above the first constant
 * computed from it. At run time the same formula is reached through blendValue and fillBlendSlice.
 */
#include "tarnwick/eval/eval_tables.h"

#include <algorithm>
#include <limits>

#include "board/tables.h"

namespace {

typedef std::array<int32_t, 64> Table;

// clang-format off
// Written from rank 1 (a1..h1) up to rank 8 (a8..h8), so that entry n is square n.
constexpr Table whitePawnOpening = {
      0,   0,   0,   0,   0,   0,   0,   0,
      5,  10,  10, -20, -20,  10,  10,   5,
      5,  -5, -10,   0,   0, -10,  -5,   5,
      0,   0,   0,  20,  20,   0,   0,   0,
      5,   5,  10,  15,  15,  10,   5,   5,
     10,  10,  20,  30,  30,  20,  10,  10,
     50,  50,  50,  50,  50,  50,  50,  50,
      0,   0,   0,   0,   0,   0,   0,   0};

constexpr Table whitePawnEndgame = {
      0,   0,   0,   0,   0,   0,   0,   0,
      1,   1,   1,  -2,  -2,   1,   1,   1,
      1,  -1,  -1,   0,   0,  -1,  -1,   1,
      0,   5,   5,  10,  10,   5,   5,   0,
      5,   5,  10,  25,  25,  10,   5,   5,
     10,  10,  20,  30,  30,  20,  10,  10,
     50,  50,  50,  50,  50,  50,  50,  50,
      0,   0,   0,   0,   0,   0,   0,   0};

constexpr Table whiteKnight = {
    -50, -40, -30, -30, -30, -30, -40, -50,
    -40, -20,   0,   5,   5,   0, -20, -40,
    -30,   5,  10,  15,  15,  10,   5, -30,
    -30,   0,  15,  20,  20,  15,   0, -30,
    -30,   5,  15,  20,  20,  15,   5, -30,
    -30,   0,  10,  15,  15,  10,   0, -30,
    -40, -20,   0,   0,   0,   0, -20, -40,
    -50, -40, -30, -30, -30, -30, -40, -50};

constexpr Table whiteBishop = {
    -20, -10, -10, -10, -10, -10, -10, -20,
    -10,   5,   0,   0,   0,   0,   5, -10,
    -10,  10,  10,  10,  10,  10,  10, -10,
    -10,   0,  10,  10,  10,  10,   0, -10,
    -10,   5,   5,  10,  10,   5,   5, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -20, -10, -10, -10, -10, -10, -10, -20};

constexpr Table whiteRook = {
      0,   0,   0,   0,   0,   0,   0,   0,
     -5,   0,   0,   0,   0,   0,   0,  -5,
     -5,   0,   0,   0,   0,   0,   0,  -5,
     -5,   0,   0,   0,   0,   0,   0,  -5,
     -5,   0,   0,   0,   0,   0,   0,  -5,
     -5,   0,   0,   0,   0,   0,   0,  -5,
      5,  10,  10,  10,  10,  10,  10,   5,
      0,   0,   0,   5,   5,   0,   0,   0};

// Not the mirror of the white table: both reward the eighth-rank centre, and the black
// seventh-rank bonus sits on rank 2.
constexpr Table blackRook = {
      0,   0,   0,   0,   0,   0,   0,   0,
      5,  10,  10,  10,  10,  10,  10,   5,
     -5,   0,   0,   0,   0,   0,   0,  -5,
     -5,   0,   0,   0,   0,   0,   0,  -5,
     -5,   0,   0,   0,   0,   0,   0,  -5,
     -5,   0,   0,   0,   0,   0,   0,  -5,
     -5,   0,   0,   0,   0,   0,   0,  -5,
      0,   0,   0,   5,   5,   0,   0,   0};

// Not symmetric between the wings: b3 earns 5 but g3 earns 0, and a4 costs nothing while h4 costs
// 5. Mirroring flips ranks only, so Black gets the same uneven files.
constexpr Table whiteQueen = {
    -20, -10, -10,  -5,  -5, -10, -10, -20,
    -10,   0,   5,   0,   0,   0,   0, -10,
    -10,   5,   5,   5,   5,   5,   0, -10,
      0,   0,   5,   5,   5,   5,   0,  -5,
     -5,   0,   5,   5,   5,   5,   0,  -5,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -20, -10, -10,  -5,  -5, -10, -10, -20};

constexpr Table whiteKingOpening = {
     20,  30,  10,   0,   0,  10,  30,  20,
     20,  20,   0,   0,   0,   0,  20,  20,
    -10, -20, -20, -20, -20, -20, -20, -10,
    -20, -30, -30, -40, -40, -30, -30, -20,
    -30, -40, -40, -50, -50, -40, -40, -30,
    -30, -40, -40, -50, -50, -40, -40, -30,
    -30, -40, -40, -50, -50, -40, -40, -30,
    -30, -40, -40, -50, -50, -40, -40, -30};

constexpr Table whiteKingEndgame = {
      0,  10,  20,  30,  30,  20,  10,   0,
     10,  20,  30,  40,  40,  30,  20,  10,
     20,  30,  40,  50,  50,  40,  30,  20,
     30,  40,  50,  60,  60,  50,  40,  30,
     30,  40,  50,  60,  60,  50,  40,  30,
     20,  30,  40,  50,  50,  40,  30,  20,
     10,  20,  30,  40,  40,  30,  20,  10,
      0,  10,  20,  30,  30,  20,  10,   0};

// clang-format on

constexpr Table mirrored(const Table& white) {
    Table out{};
    // XOR with 56 flips the rank and keeps the file: e7 (52) reads White's e2 (12), so a black
    // pawn there gets the same -20 in the opening.
    for (int s = 0; s < 64; ++s) out[s] = white[s ^ 56];
    return out;
}

// Only the pawn and king tables are parameters. The other four kinds get the same rows in both
// phases, so blending leaves their square values unchanged at any counter.
constexpr PieceSquareTable buildTable(const Table& pawn, const Table& king) {
    PieceSquareTable t{};
    const Table* white[6] = {&pawn, &whiteKnight, &whiteBishop, &whiteRook, &whiteQueen, &king};
    for (int type = 0; type < 6; ++type) {
        t[type] = *white[type];
        t[6 + type] = mirrored(*white[type]);
    }
    // Has to follow the loop, which has just written the mirrored white table here. With that one
    // a black rook would earn its 5 on d1 and e1 instead of d8 and e8.
    t[BLACK_ROOK] = blackRook;
    // t[EMPTY] stays all zeros.
    return t;
}

constexpr int fileOf(int s) { return s % 8; }

// Comparing files as well as square numbers stops wrap-around: h4 (31) and a5 (32) are neighbours
// in number but 7 files apart.
constexpr int fileDistance(int a, int b) {
    return fileOf(a) > fileOf(b) ? fileOf(a) - fileOf(b) : fileOf(b) - fileOf(a);
}

constexpr std::array<std::array<Bitboard, 64>, 2> buildPassedPawnMask() {
    std::array<std::array<Bitboard, 64>, 2> out{};
    for (int s = 0; s < 64; ++s) {
        const int f = fileOf(s);
        // Square-number ranges rather than rank ranges: the white range ends on the
        // eighth-rank square of the pawn's file and the black one starts right of the
        // first-rank square of its file, which is what makes the two masks differ at their ends.
        const int whiteFirst = s < 8 ? s + 1 : s;
        // For a pawn on e4 (28) this runs from 28 to e8 (60) over files d to f: f4 and d8 are in
        // the mask, d4 and f8 are not.
        for (int i = whiteFirst; i <= 56 + f; ++i)
            if (fileDistance(i, s) <= 1) out[WHITE][s] |= Bitboard(1) << i;
        // For a pawn on e4 this runs from f1 (5) to 28, so f1 and d4 are in the mask while d1, e1
        // and f4 are not.
        for (int i = f + 1; i <= s; ++i)
            if (fileDistance(i, s) <= 1) out[BLACK][s] |= Bitboard(1) << i;
    }
    return out;
}

// Whole files without regard to rank: 16 squares for a pawn on an inner file, 8 for one on the a
// or h file.
constexpr std::array<Bitboard, 64> buildAdjacentFilesMask() {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s)
        for (int i = 0; i < 64; ++i)
            if (fileDistance(i, s) == 1) out[s] |= Bitboard(1) << i;
    return out;
}

}  // namespace

// Indexed by piece code: six white kinds, the same six for Black, then 0 for the empty square. The
// extern declaration in the header gives this constant external linkage; without it, a constexpr
// variable would be private to this file.
constexpr std::array<int32_t, 13> endgamePieceValue = {110, 310, 325, 520, 975, 10000, 110,
                                                        310, 325, 520, 975, 10000, 0};

constexpr PieceSquareTable openingPieceSquare = buildTable(whitePawnOpening, whiteKingOpening);
constexpr PieceSquareTable endgamePieceSquare = buildTable(whitePawnEndgame, whiteKingEndgame);
constexpr std::array<std::array<Bitboard, 64>, 2> passedPawnMask = buildPassedPawnMask();
constexpr std::array<Bitboard, 64> adjacentFilesMask = buildAdjacentFilesMask();

namespace {

// Evaluated in double: the denominator 60 - c cannot overflow there for any 32-bit counter, and
// every exact quotient of these small integers is exact, so truncation never lands on the wrong
// side of a whole number.
constexpr int32_t blend(int32_t opening, int32_t endgame, int32_t counter) {
    // Keeps the divisor at 1 or more: counter 60 would divide by zero and later ones would reverse
    // the sign.
    if (counter > 59) return endgame;
    // A pawn on e4 goes from 20 to 10: counter 0 gives 19.83, cut to 19, counter 58 gives 15 and
    // counter 59 exactly 10, so most of the shift comes in the last few moves. The subtraction is
    // done in 32-bit integers, so the difference of the two ends has to fit there.
    const double value = opening + static_cast<double>(endgame - opening) / (60.0 - counter);
    return static_cast<int32_t>(value);
}

constexpr void fillSlice(BlendSlice& slice, int32_t counter, bool endgameOnly) {
    for (int p = 0; p < 13; ++p) {
        slice.material[p] =
            endgameOnly ? endgamePieceValue[p] : blend(pieceValue[p], endgamePieceValue[p], counter);
        for (int s = 0; s < 64; ++s) {
            const int32_t v = endgameOnly ? endgamePieceSquare[p][s]
                                          : blend(openingPieceSquare[p][s], endgamePieceSquare[p][s], counter);
            slice.square[p][s] = static_cast<int16_t>(v);
            // Adds two values already truncated separately, so it equals material plus square
            // exactly. Blending their sum instead could differ by one.
            slice.value[p * 64 + s] = static_cast<int16_t>(slice.material[p] + v);
        }
    }
}

// Piece-square values are stored in 16 bits; a blend lies between its two ends, so checking
// the ends proves every slice exact.
constexpr bool squareValuesFit() {
    for (int p = 0; p < 13; ++p)
        for (int s = 0; s < 64; ++s)
            for (int32_t v : {openingPieceSquare[p][s], endgamePieceSquare[p][s]})
                if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) return false;
    return true;
}
static_assert(squareValuesFit());

// The same for a material value plus a square value; both blends lie between their ends.
constexpr bool combinedValuesFit() {
    for (int p = 0; p < 13; ++p) {
        for (int s = 0; s < 64; ++s) {
            // Pairs the lowest material with the lowest square value, even from different phases,
            // so the bound holds for every counter, negative ones included.
            const int32_t low = std::min(pieceValue[p], endgamePieceValue[p]) +
                                std::min(openingPieceSquare[p][s], endgamePieceSquare[p][s]);
            const int32_t high = std::max(pieceValue[p], endgamePieceValue[p]) +
                                 std::max(openingPieceSquare[p][s], endgamePieceSquare[p][s]);
            if (low < std::numeric_limits<int16_t>::min() || high > std::numeric_limits<int16_t>::max()) return false;
        }
    }
    return true;
}
static_assert(combinedValuesFit());

constexpr std::array<BlendSlice, 60> buildCounterSlices() {
    std::array<BlendSlice, 60> out{};
    for (int32_t c = 0; c < 60; ++c) fillSlice(out[c], c, false);
    return out;
}

constexpr BlendSlice buildEndgameSlice() {
    BlendSlice out{};
    // With the flag set the counter is ignored; 60 merely agrees with blend, which returns the
    // endgame value from there on.
    fillSlice(out, 60, true);
    return out;
}

}  // namespace

// The index is the move counter itself, so a reader has to check for 0 to 59 first.
constexpr std::array<BlendSlice, 60> counterSlices = buildCounterSlices();
constexpr BlendSlice endgameSlice = buildEndgameSlice();

int32_t blendValue(int32_t opening, int32_t endgame, int32_t counter) {
    return blend(opening, endgame, counter);
}

void fillBlendSlice(BlendSlice& slice, int32_t counter) {
    // A negative counter enlarges the divisor and stays nearer the opening: at -40 a 20 to 10
    // blend is 19.9, cut to 19.
    fillSlice(slice, counter, counter > 59);
}
