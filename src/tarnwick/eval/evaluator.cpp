#include "tarnwick/eval/evaluator.h"

#include <array>
#include <bit>

#include "board/tables.h"
#include "tarnwick/eval/eval_tables.h"

namespace {

// Above this material difference an endgame is decided by material; mobility and the bishop
// pair are not worth computing.
constexpr int32_t LAZY_MARGIN = 299;

constexpr int32_t CENTER_PAWN_BONUS = 15;
constexpr int32_t FILE_PAWN_PENALTY = 15;
constexpr int32_t LONELY_PAWN_PENALTY = 15;
constexpr int32_t PASSED_PAWN_BONUS = 20;
constexpr int32_t BISHOP_PAIR_BONUS = 30;
constexpr int32_t KING_ZONE_ATTACK = 10;

bool isSide(PieceColor side) {
    return side == WHITE || side == BLACK;
}

// The slice for this counter and stage; only a negative counter, which the precomputed slices
// do not cover, costs a fill of the caller's scratch slice.
const BlendSlice& selectSlice(GameStage stage, int32_t counter, BlendSlice& scratch) {
    if (stage == ENDGAME || counter > 59) return endgameSlice;
    if (counter >= 0) return counterSlices[counter];
    fillBlendSlice(scratch, counter);
    return scratch;
}

struct MaterialAndSquares {
    int32_t material;
    int32_t squares;
};

// One pass over the side's pieces for the two blended terms, kind by kind.
MaterialAndSquares materialAndSquares(const Board& board, PieceColor side, const BlendSlice& slice) {
    MaterialAndSquares out{0, 0};
    for (int type = PAWN; type <= KING; ++type) {
        const Piece piece = makePiece[side][type];
        const int32_t value = slice.material[piece];
        const int16_t* squareValues = slice.square[piece];
        for (Bitboard b = board.pieces[piece]; b; b &= b - 1) {
            out.material += value;
            out.squares += squareValues[bitScanForward(b)];
        }
    }
    return out;
}

// What the windowed evaluation needs of a man besides its value, added up over a side's men in
// the same pass: a count of the men (bits 0-6: a side has at most 64), the most squares each
// bishop, rook and queen attacks from its square, those it reaches on an empty board (bits 7-17:
// at most 64 x 27), and counts of the bishops on light and on dark squares (bits 18-24 and
// 25-31: at most 32 each), for the mobility ceilings, the game stage and the bishop pair.
constexpr uint32_t TALLY_MEN = 0x7F;
constexpr uint32_t TALLY_REACH_SHIFT = 7;
constexpr uint32_t TALLY_REACH = 0x7FF;
constexpr uint32_t TALLY_LIGHT_BISHOPS = 0x7Fu << 18;
constexpr uint32_t TALLY_DARK_BISHOPS = 0x7Fu << 25;
constexpr std::array<uint32_t, 13 * 64> manTally = [] {
    std::array<uint32_t, 13 * 64> out{};
    for (int piece = WHITE_PAWN; piece <= BLACK_KING; ++piece) {
        const int type = piece % 6;
        for (int s = 0; s < 64; ++s) {
            const int reach = type == BISHOP ? std::popcount(diagonalLines[s])
                              : type == ROOK ? std::popcount(straightLines[s])
                              : type == QUEEN ? std::popcount(queenLines[s])
                                              : 0;
            uint32_t tally = static_cast<uint32_t>(reach) << TALLY_REACH_SHIFT | 1;
            if (type == BISHOP) tally += (lightSquares >> s & 1) ? 1u << 18 : 1u << 25;
            out[piece * 64 + s] = tally;
        }
    }
    return out;
}();
static_assert(64 <= TALLY_MEN && 64 * 27 <= TALLY_REACH && (TALLY_REACH << TALLY_REACH_SHIFT) < (1u << 18));

// The squares around a king, fewer on the edge.
constexpr std::array<int32_t, 64> kingZoneSize = [] {
    std::array<int32_t, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = std::popcount(kingMoves[s]);
    return out;
}();

struct ManSums {
    int32_t value;     // material plus square values
    int32_t material;  // when asked for
    uint32_t tally;    // when asked for
};

// The men on the given squares, each piece told by its square.
template <bool withMaterial, bool withTally>
ManSums sumMen(const Board& board, Bitboard men, const BlendSlice& slice) {
    ManSums out{0, 0, 0};
    forEachSquare(men, [&](uint32_t s) {
        const size_t piece = static_cast<uint32_t>(board.squares[s]);
        const size_t entry = piece * 64 + static_cast<size_t>(s);
        out.value += slice.value[entry];
        if constexpr (withMaterial) out.material += slice.material[piece];
        if constexpr (withTally) out.tally += manTally[entry];
    });
    return out;
}

// The side's pawns, from its pawn set.
int32_t pawnValues(const Board& board, PieceColor side, const BlendSlice& slice) {
    const int16_t* values = &slice.value[makePiece[side][PAWN] * 64];
    int32_t sum = 0;
    forEachSquare(board.pieces[makePiece[side][PAWN]], [&](uint32_t s) { sum += values[s]; });
    return sum;
}

// By castled flag, castling rights and whether the opponent has a queen.
constexpr int8_t castlingScore[2][4][2] = {{{-20, -30}, {0, 0}, {0, 0}, {5, 5}},
                                           {{20, 30}, {20, 30}, {20, 30}, {20, 30}}};
static_assert(NO_CASTLE == 0 && BOTH_SIDE_CASTLE == 3);

int32_t castlingPart(const Board& board, PieceColor side, GameStage stage) {
    if (stage == ENDGAME) return 0;
    const bool opponentHasQueen = board.pieces[makePiece[opponent(side)][QUEEN]] != 0;
    const uint32_t rights = static_cast<uint32_t>(board.castleRights[side]);
    // Rights out of range score as no particular right.
    if (rights > BOTH_SIDE_CASTLE) return board.hasCastled[side] ? castlingScore[1][0][opponentHasQueen] : 0;
    return castlingScore[board.hasCastled[side] ? 1 : 0][rights][opponentHasQueen];
}

int32_t pawnPart(const Board& board, PieceColor side) {
    const Bitboard own = board.pieces[makePiece[side][PAWN]];
    const Bitboard enemy = board.pieces[makePiece[opponent(side)][PAWN]];
    const Bitboard* passedMask = passedPawnMask[side].data();
    int32_t score = CENTER_PAWN_BONUS * bitCount(own & centerSquares);
    forEachSquare(own, [&](uint32_t s) {
        // The mask of the file's first-rank square covers ranks 2 to 8 of the file, the pawn
        // itself included, so every pawn off the first rank pays this.
        if (own & fileMask[squareFile[s]]) score -= FILE_PAWN_PENALTY;
        // Two separate tests: a neighbouring-file pawn anywhere, and any own pawn next to it.
        if (!((own & adjacentFilesMask[s]) && (own & kingMoves[s]))) score -= LONELY_PAWN_PENALTY;
        if (!(enemy & passedMask[s])) score += PASSED_PAWN_BONUS;
    });
    return score;
}

// Whether a tally of the side's men holds a bishop on each colour: 1 or 0.
int32_t hasBishopPair(uint32_t tally) {
    return static_cast<int32_t>(((tally & TALLY_LIGHT_BISHOPS) != 0) & ((tally & TALLY_DARK_BISHOPS) != 0));
}

int32_t bishopPair(const Board& board, PieceColor side) {
    const Bitboard bishops = board.pieces[makePiece[side][BISHOP]];
    return (bishops & lightSquares) && (bishops & darkSquares) ? BISHOP_PAIR_BONUS : 0;
}

// The most evalMobility can give a side: its pieces attack no more squares than they reach (the
// bishops' union no more than their sum), so no more than that many enemy men either, and the
// king zone holds the squares around the first enemy king plus any further kings.
int32_t mobilityCeiling(int32_t reach, int32_t enemyMen, Bitboard enemyKings) {
    if (reach == 0) return 0;
    int32_t zone = 0;
    if (enemyKings) {
        zone = kingZoneSize[bitScanForward(enemyKings)];
        if (enemyKings & (enemyKings - 1)) zone += bitCount(enemyKings) - 1;
    }
    return reach + (enemyMen < reach ? enemyMen : reach) + KING_ZONE_ATTACK * (zone < reach ? zone : reach);
}

}  // namespace

Evaluator::Evaluator()
    : gameStage(OPENING),
      pawnCache(new PawnEntry[size_t{1} << PAWN_CACHE_BITS]()),
      evalCache(new EvalEntry[size_t{1} << EVAL_CACHE_BITS]()) {}


namespace {

// Kept out of line: the pawns are nearly always found.
[[gnu::noinline]] void fillPawnEntry(Evaluator::PawnEntry& slot, const Board& board) {
    const Bitboard white = board.pieces[WHITE_PAWN];
    const Bitboard black = board.pieces[BLACK_PAWN];
    slot.white = white;
    slot.black = black;
    slot.score[WHITE] = pawnPart(board, WHITE);
    slot.score[BLACK] = pawnPart(board, BLACK);
    slot.count[WHITE] = static_cast<uint8_t>(bitCount(white));
    slot.count[BLACK] = static_cast<uint8_t>(bitCount(black));
    for (int8_t& tag : slot.tag) tag = -1;
}

}  // namespace

inline Evaluator::PawnEntry& Evaluator::pawnTerms(const Board& board) const {
    const Bitboard white = board.pieces[WHITE_PAWN];
    const Bitboard black = board.pieces[BLACK_PAWN];
    // Folded to 32 bits before mixing: the 32-bit build multiplies 32-bit words natively.
    const uint32_t folded = static_cast<uint32_t>(white) ^ static_cast<uint32_t>(white >> 32) * 0x9E3779B1u ^
                            static_cast<uint32_t>(black) * 0x85EBCA77u ^ static_cast<uint32_t>(black >> 32) * 0xC2B2AE3Du;
    PawnEntry& slot = pawnCache[(folded * 0x27D4EB2Fu) >> (32 - PAWN_CACHE_BITS)];
    if (slot.white != white || slot.black != black) fillPawnEntry(slot, board);
    return slot;
}

Evaluator::~Evaluator() = default;

namespace {

GameStage stageFor(int32_t men, int32_t counter) {
    if (counter > 24) return men <= 14 ? ENDGAME : MIDDLEGAME;
    return counter <= 16 && men > 27 ? OPENING : MIDDLEGAME;
}

}  // namespace

GameStage Evaluator::getGameStage(const Board& board) const {
    return stageFor(bitCount(board.occupancy()), board.moveCounter);
}

template <bool forWindow>
Evaluator::Settled Evaluator::settledTerms(const Board& board, PieceColor us, PieceColor them) {
    const int32_t counter = board.moveCounter;
    // Only from counter 25 on can the stage be the endgame, which takes the endgame values and
    // asks for the material; below that the stage waits for the window's tally of the men.
    const bool stageFirst = !forWindow || counter > 24;
    if (stageFirst) gameStage = getGameStage(board);
    const bool endgame = stageFirst && gameStage == ENDGAME;
    // The pawns' values come with the pawn terms, kept for the blend they were summed at (tag);
    // a negative counter has no precomputed blend to name and sums them here.
    BlendSlice scratch;
    const BlendSlice* slice = &endgameSlice;
    int32_t tag = 60;
    if (!endgame && counter < 60) {
        tag = counter;
        if (counter >= 0) {
            slice = &counterSlices[counter];
        } else {
            fillBlendSlice(scratch, counter);
            slice = &scratch;
        }
    }
    PawnEntry& pawns = pawnTerms(board);
    const Bitboard ourMen = board.colorPieces[us] & ~board.pieces[makePiece[us][PAWN]];
    const Bitboard theirMen = board.colorPieces[them] & ~board.pieces[makePiece[them][PAWN]];
    ManSums ours;
    ManSums theirs;
    if (endgame) {
        ours = sumMen<true, forWindow>(board, ourMen, *slice);
        theirs = sumMen<true, forWindow>(board, theirMen, *slice);
    } else {
        ours = sumMen<false, forWindow>(board, ourMen, *slice);
        theirs = sumMen<false, forWindow>(board, theirMen, *slice);
    }
    int32_t pawnBalance;  // white's pawns' values less black's
    if (tag >= 0) {
        const int32_t way = tag & (PAWN_WAYS - 1);
        if (pawns.tag[way] != tag) {
            pawns.values[way] =
                static_cast<int16_t>(pawnValues(board, WHITE, *slice) - pawnValues(board, BLACK, *slice));
            pawns.tag[way] = static_cast<int8_t>(tag);
        }
        pawnBalance = pawns.values[way];
    } else {
        pawnBalance = pawnValues(board, WHITE, *slice) - pawnValues(board, BLACK, *slice);
    }

    Settled out;
    if constexpr (forWindow) {
        const int32_t ourCount = static_cast<int32_t>(ours.tally & TALLY_MEN) + pawns.count[us];
        const int32_t theirCount = static_cast<int32_t>(theirs.tally & TALLY_MEN) + pawns.count[them];
        // The stage with the men counted in the pass.
        if (!stageFirst) gameStage = stageFor(ourCount + theirCount, counter);
        out.ceiling[0] = mobilityCeiling(static_cast<int32_t>(ours.tally >> TALLY_REACH_SHIFT & TALLY_REACH),
                                         theirCount, board.pieces[makePiece[them][KING]]);
        out.ceiling[1] = mobilityCeiling(static_cast<int32_t>(theirs.tally >> TALLY_REACH_SHIFT & TALLY_REACH),
                                         ourCount, board.pieces[makePiece[us][KING]]);
        out.bishopPair = BISHOP_PAIR_BONUS * (hasBishopPair(ours.tally) - hasBishopPair(theirs.tally));
    }
    if (endgame)
        out.material = ours.material + pawns.count[us] * slice->material[makePiece[us][PAWN]] - theirs.material -
                       pawns.count[them] * slice->material[makePiece[them][PAWN]];
    const int32_t kingAndPawns = castlingPart(board, us, gameStage) + pawns.score[us] -
                                 castlingPart(board, them, gameStage) - pawns.score[them];
    out.score = ours.value - theirs.value + (us == WHITE ? pawnBalance : -pawnBalance) + kingAndPawns;
    return out;
}

int32_t Evaluator::evaluate(const Board& board) {
    const PieceColor us = board.sideToMove == BLACK ? BLACK : WHITE;
    const PieceColor them = opponent(us);
    const Settled settled = settledTerms<false>(board, us, them);
    if (gameStage == ENDGAME && (settled.material > LAZY_MARGIN || settled.material < -LAZY_MARGIN))
        return settled.score;

    return settled.score + (evalMobility(board, us) - evalMobility(board, them)) +
           (bishopPair(board, us) - bishopPair(board, them));
}

namespace {

constexpr uint8_t FILLED = 0x80;

// Side, castling rights and castled flags in one byte; 0 (never a filled slot) when a right is
// out of range, which leaves such a board to the uncached path.
uint8_t stateOf(const Board& board, PieceColor us) {
    const uint32_t white = static_cast<uint32_t>(board.castleRights[WHITE]);
    const uint32_t black = static_cast<uint32_t>(board.castleRights[BLACK]);
    if (white > BOTH_SIDE_CASTLE || black > BOTH_SIDE_CASTLE) return 0;
    return static_cast<uint8_t>(FILLED | us | white << 1 | black << 3 | (board.hasCastled[WHITE] ? 0x20 : 0) |
                                (board.hasCastled[BLACK] ? 0x40 : 0));
}

// Every man of the board in five bitboards: its side's set and the bits of its kind's code, so
// that each square's pattern tells its piece, and an empty square is in none of them.
constexpr int32_t PLANES = 5;
static_assert(sizeof(Evaluator::EvalEntry) == 64, "one cache line per slot");
void planesOf(const Board& board, Bitboard (&planes)[PLANES]) {
    const Bitboard* p = board.pieces;
    planes[0] = board.colorPieces[WHITE];
    planes[1] = board.colorPieces[BLACK];
    planes[2] = p[WHITE_KNIGHT] | p[BLACK_KNIGHT] | p[WHITE_QUEEN] | p[BLACK_QUEEN] | p[WHITE_KING] | p[BLACK_KING];
    planes[3] = p[WHITE_BISHOP] | p[BLACK_BISHOP] | p[WHITE_QUEEN] | p[BLACK_QUEEN];
    planes[4] = p[WHITE_ROOK] | p[BLACK_ROOK] | p[WHITE_KING] | p[BLACK_KING];
}

}  // namespace

int32_t Evaluator::evaluateInWindow(const Board& board, int32_t alpha, int32_t beta) {
    const PieceColor us = board.sideToMove == BLACK ? BLACK : WHITE;
    const uint8_t state = stateOf(board, us);
    Bitboard planes[PLANES];
    planesOf(board, planes);
    EvalEntry& entry = evalSlot(board);
    // A miss fills the slot in place; a board whose state has no byte of its own is evaluated
    // aside. One call of windowedFrom for both, so that it inlines.
    EvalEntry aside;
    EvalEntry* found = &entry;
    if (state != 0 && entry.state == state && entry.moveCounter == board.moveCounter && entry.planes[0] == planes[0] &&
        entry.planes[1] == planes[1] && entry.planes[2] == planes[2] && entry.planes[3] == planes[3] &&
        entry.planes[4] == planes[4]) {
        gameStage = static_cast<GameStage>(entry.stage);
    } else {
        if (state == 0) found = &aside;
        EvalEntry& fresh = *found;
        const Settled settled = settledTerms<true>(board, us, opponent(us));
        fresh.stage = static_cast<uint8_t>(gameStage);
        fresh.lazy = gameStage == ENDGAME && (settled.material > LAZY_MARGIN || settled.material < -LAZY_MARGIN);
        if (fresh.lazy) {
            fresh.base = settled.score;
        } else {
            fresh.base = settled.score + settled.bishopPair;
            fresh.ceiling[0] = static_cast<uint16_t>(settled.ceiling[0]);
            fresh.ceiling[1] = static_cast<uint16_t>(settled.ceiling[1]);
        }
        fresh.mobility[0] = fresh.mobility[1] = -1;
        for (int k = 0; k < PLANES; ++k) fresh.planes[k] = planes[k];
        fresh.moveCounter = board.moveCounter;
        fresh.state = state;
    }
    return windowedFrom(*found, board, alpha, beta);
}

[[gnu::always_inline]] inline int32_t Evaluator::windowedFrom(EvalEntry& entry, const Board& board, int32_t alpha,
                                                             int32_t beta) {
    if (entry.lazy) return entry.base;
    const PieceColor us = board.sideToMove == BLACK ? BLACK : WHITE;
    const PieceColor them = opponent(us);

    // Mobility is never negative, so with the ceilings the score lies in [low, high]; once that
    // range is outside the window the exact figure cannot change any comparison the caller makes.
    const int32_t base = entry.base;
    const int32_t theirCeiling = entry.ceiling[1];
    if (entry.mobility[0] < 0) {
        const int32_t low = base - theirCeiling;
        const int32_t high = base + entry.ceiling[0];
        if (low >= beta) return low;
        if (high <= alpha && high < beta) return high;
        entry.mobility[0] = static_cast<int16_t>(evalMobility(board, us));
    }
    const int32_t withOurs = base + entry.mobility[0];
    if (entry.mobility[1] < 0) {
        const int32_t low = withOurs - theirCeiling;
        const int32_t high = withOurs;
        if (low >= beta) return low;
        if (high <= alpha && high < beta) return high;
        entry.mobility[1] = static_cast<int16_t>(evalMobility(board, them));
    }
    return withOurs - entry.mobility[1];
}

int32_t Evaluator::evalMobility(const Board& board, PieceColor side) const {
    if (!isSide(side)) return 0;
    const PieceColor enemy = opponent(side);
    const Bitboard occupancy = board.occupancy();

    // Bishops are counted as one union, so squares two same-coloured bishops share count once.
    Bitboard bishopAttacks = 0;
    for (Bitboard b = board.pieces[makePiece[side][BISHOP]]; b; b &= b - 1)
        bishopAttacks |= board.getBishopAttacks(bitScanForward(b), occupancy);
    int32_t score = bitCount(bishopAttacks);
    Bitboard attacked = bishopAttacks;

    for (Bitboard b = board.pieces[makePiece[side][ROOK]]; b; b &= b - 1) {
        const Bitboard a = board.getRookAttacks(bitScanForward(b), occupancy);
        score += bitCount(a);
        attacked |= a;
    }
    for (Bitboard b = board.pieces[makePiece[side][QUEEN]]; b; b &= b - 1) {
        const Square s = bitScanForward(b);
        const Bitboard a = board.getBishopAttacks(s, occupancy) | board.getRookAttacks(s, occupancy);
        score += bitCount(a);
        attacked |= a;
    }
    if (!attacked) return score;

    score += bitCount(attacked & board.colorPieces[enemy]);

    // A side without a king has no king zone to press on.
    const Bitboard kings = board.pieces[makePiece[enemy][KING]];
    if (kings) {
        const Bitboard zone = kingMoves[bitScanForward(kings)] | (kings & (kings - 1));
        score += KING_ZONE_ATTACK * bitCount(attacked & zone);
    }
    return score;
}

int32_t Evaluator::evalMaterial(const Board& board, PieceColor side) const {
    if (!isSide(side)) return 0;
    BlendSlice scratch;
    return materialAndSquares(board, side, selectSlice(gameStage, board.moveCounter, scratch)).material;
}

int32_t Evaluator::evalPieceSquare(const Board& board, PieceColor side) const {
    if (!isSide(side)) return 0;
    BlendSlice scratch;
    return materialAndSquares(board, side, selectSlice(gameStage, board.moveCounter, scratch)).squares;
}

int32_t Evaluator::evalKingAndPawns(const Board& board, PieceColor side) const {
    if (!isSide(side)) return 0;
    return castlingPart(board, side, gameStage) + pawnPart(board, side);
}

int32_t Evaluator::evalBishopPair(const Board& board, PieceColor side) const {
    if (!isSide(side)) return 0;
    return bishopPair(board, side);
}
