#include "eval/evaluator.h"

#include "board/tables.h"
#include "eval/eval_tables.h"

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

// The most squares one piece of each kind attacks, from the middle of an empty board.
constexpr int32_t BISHOP_REACH = 13;
constexpr int32_t ROOK_REACH = 14;
constexpr int32_t QUEEN_REACH = 27;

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

// The same sums for the side's pieces other than pawns, in one pass over its men: the square
// tells the piece, so there is no walk over the six kinds.
MaterialAndSquares piecesBesidesPawns(const Board& board, PieceColor side, const BlendSlice& slice) {
    MaterialAndSquares out{0, 0};
    for (Bitboard b = board.colorPieces[side] & ~board.pieces[makePiece[side][PAWN]]; b; b &= b - 1) {
        const Square s = bitScanForward(b);
        const Piece piece = board.squares[s];
        out.material += slice.material[piece];
        out.squares += slice.square[piece][s];
    }
    return out;
}

// One pass over the side's pieces for the two blended terms. Material is added piece by piece
// inside the same loop: the count times the value, without a separate bit count per piece kind.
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

int32_t castlingPart(const Board& board, PieceColor side, GameStage stage) {
    if (stage == ENDGAME) return 0;
    const bool opponentHasQueen = board.pieces[makePiece[opponent(side)][QUEEN]] != 0;
    if (board.hasCastled[side]) return opponentHasQueen ? 30 : 20;
    switch (board.castleRights[side]) {
        case BOTH_SIDE_CASTLE:
            return 5;
        case NO_CASTLE:
            return opponentHasQueen ? -30 : -20;
        default:
            return 0;
    }
}

int32_t pawnPart(const Board& board, PieceColor side) {
    const Bitboard own = board.pieces[makePiece[side][PAWN]];
    const Bitboard enemy = board.pieces[makePiece[opponent(side)][PAWN]];
    int32_t score = 0;
    for (Bitboard b = own; b; b &= b - 1) {
        const Square s = bitScanForward(b);
        if (centerSquares & squareToBitboard[s]) score += CENTER_PAWN_BONUS;
        // The mask of the file's first-rank square covers ranks 2 to 8 of the file, the pawn
        // itself included, so every pawn off the first rank pays this.
        if (own & fileMask[squareFile[s]]) score -= FILE_PAWN_PENALTY;
        // Two separate tests: a neighbouring-file pawn anywhere, and any own pawn next to it.
        if (!((own & adjacentFilesMask[s]) && (own & kingMoves[s]))) score -= LONELY_PAWN_PENALTY;
        if (!(enemy & passedPawnMask[side][s])) score += PASSED_PAWN_BONUS;
    }
    return score;
}

int32_t bishopPair(const Board& board, PieceColor side) {
    const Bitboard bishops = board.pieces[makePiece[side][BISHOP]];
    return (bishops & lightSquares) && (bishops & darkSquares) ? BISHOP_PAIR_BONUS : 0;
}

// Bit count of a set that usually holds none to two members: one step per member is cheaper
// than the parallel count.
int32_t fewCount(Bitboard b) {
    int32_t n = 0;
    for (; b; b &= b - 1) ++n;
    return n;
}

// The most evalMobility can give a side: a bishop attacks at most 13 squares, a rook 14 and a
// queen 27, so the counts are at most that sum; no more squares are attacked than counted, each
// enemy man scores once, and the king zone holds the eight squares around the first king plus
// any further kings.
int32_t mobilityCeiling(const Board& board, PieceColor side) {
    const int32_t reach = BISHOP_REACH * fewCount(board.pieces[makePiece[side][BISHOP]]) +
                          ROOK_REACH * fewCount(board.pieces[makePiece[side][ROOK]]) +
                          QUEEN_REACH * fewCount(board.pieces[makePiece[side][QUEEN]]);
    if (reach == 0) return 0;
    const PieceColor enemy = opponent(side);
    const int32_t men = bitCount(board.colorPieces[enemy]);
    const Bitboard kings = board.pieces[makePiece[enemy][KING]];
    int32_t zone = 0;
    if (kings) zone = (kings & (kings - 1)) ? 7 + bitCount(kings) : 8;
    return reach + (men < reach ? men : reach) + KING_ZONE_ATTACK * (zone < reach ? zone : reach);
}

}  // namespace

Evaluator::Evaluator()
    : gameStage(OPENING),
      pawnCache(new PawnEntry[size_t{1} << PAWN_CACHE_BITS]()),
      evalCache(new EvalEntry[size_t{1} << EVAL_CACHE_BITS]()) {}


Evaluator::PawnEntry& Evaluator::pawnTerms(const Board& board) const {
    const Bitboard white = board.pieces[WHITE_PAWN];
    const Bitboard black = board.pieces[BLACK_PAWN];
    // Folded to 32 bits before mixing: the 32-bit build multiplies 32-bit words natively.
    const uint32_t folded = static_cast<uint32_t>(white) ^ static_cast<uint32_t>(white >> 32) * 0x9E3779B1u ^
                            static_cast<uint32_t>(black) * 0x85EBCA77u ^ static_cast<uint32_t>(black >> 32) * 0xC2B2AE3Du;
    PawnEntry& slot = pawnCache[(folded * 0x27D4EB2Fu) >> (32 - PAWN_CACHE_BITS)];
    if (slot.white != white || slot.black != black) {
        slot.white = white;
        slot.black = black;
        slot.score[WHITE] = pawnPart(board, WHITE);
        slot.score[BLACK] = pawnPart(board, BLACK);
        slot.sliceTag = -1;
    }
    return slot;
}

Evaluator::~Evaluator() = default;

GameStage Evaluator::getGameStage(const Board& board) const {
    const int32_t men = bitCount(board.occupancy());
    const int32_t counter = board.moveCounter;
    if (counter > 24) return men <= 14 ? ENDGAME : MIDDLEGAME;
    return counter <= 16 && men > 27 ? OPENING : MIDDLEGAME;
}

Evaluator::Settled Evaluator::settledTerms(const Board& board, PieceColor us, PieceColor them) {
    gameStage = getGameStage(board);
    BlendSlice scratch;
    const BlendSlice& slice = selectSlice(gameStage, board.moveCounter, scratch);
    // The pawns' share comes with the pawn terms (but for a negative counter, which has no
    // precomputed blend to name); the other pieces are summed here.
    PawnEntry& pawns = pawnTerms(board);
    const bool pawnsCached = &slice != &scratch;
    MaterialAndSquares ours = pawnsCached ? piecesBesidesPawns(board, us, slice) : materialAndSquares(board, us, slice);
    MaterialAndSquares theirs =
        pawnsCached ? piecesBesidesPawns(board, them, slice) : materialAndSquares(board, them, slice);
    if (pawnsCached) {
        const int32_t tag = &slice == &endgameSlice ? 60 : board.moveCounter;
        if (pawns.sliceTag != tag) {
            for (PieceColor side : {WHITE, BLACK}) {
                const Piece pawn = makePiece[side][PAWN];
                int32_t material = 0;
                int32_t squares = 0;
                for (Bitboard b = board.pieces[pawn]; b; b &= b - 1) {
                    material += slice.material[pawn];
                    squares += slice.square[pawn][bitScanForward(b)];
                }
                pawns.material[side] = material;
                pawns.squares[side] = squares;
            }
            pawns.sliceTag = tag;
        }
        ours.material += pawns.material[us];
        ours.squares += pawns.squares[us];
        theirs.material += pawns.material[them];
        theirs.squares += pawns.squares[them];
    }

    const int32_t material = ours.material - theirs.material;
    const int32_t kingAndPawns = castlingPart(board, us, gameStage) + pawns.score[us] -
                                 castlingPart(board, them, gameStage) - pawns.score[them];
    return Settled{material + (ours.squares - theirs.squares) + kingAndPawns, material};
}

int32_t Evaluator::evaluate(const Board& board) {
    const PieceColor us = board.sideToMove == BLACK ? BLACK : WHITE;
    const PieceColor them = opponent(us);
    const Settled settled = settledTerms(board, us, them);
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

// Every piece of the board in four bitboards: bit k of (code + 1) on the piece's square, so an
// empty square is 0 in all four and each code has a pattern of its own.
void planesOf(const Board& board, Bitboard (&planes)[4]) {
    for (int k = 0; k < 4; ++k) {
        Bitboard plane = 0;
        for (int code = WHITE_PAWN; code <= BLACK_KING; ++code) {
            if (((code + 1) >> k) & 1) plane |= board.pieces[code];
        }
        planes[k] = plane;
    }
}

}  // namespace

int32_t Evaluator::evaluateInWindow(const Board& board, int32_t alpha, int32_t beta) {
    const PieceColor us = board.sideToMove == BLACK ? BLACK : WHITE;
    const uint8_t state = stateOf(board, us);
    Bitboard planes[4];
    planesOf(board, planes);
    EvalEntry& entry = evalSlot(board);
    if (state != 0 && entry.state == state && entry.moveCounter == board.moveCounter && entry.planes[0] == planes[0] &&
        entry.planes[1] == planes[1] && entry.planes[2] == planes[2] && entry.planes[3] == planes[3]) {
        gameStage = static_cast<GameStage>(entry.stage);
        return windowedFrom(entry, board, alpha, beta);
    }

    const PieceColor them = opponent(us);
    EvalEntry fresh;
    const Settled settled = settledTerms(board, us, them);
    fresh.stage = static_cast<uint8_t>(gameStage);
    fresh.lazy = gameStage == ENDGAME && (settled.material > LAZY_MARGIN || settled.material < -LAZY_MARGIN);
    if (fresh.lazy) {
        fresh.base = settled.score;
    } else {
        fresh.base = settled.score + (bishopPair(board, us) - bishopPair(board, them));
        fresh.ceiling[0] = static_cast<uint16_t>(mobilityCeiling(board, us));
        fresh.ceiling[1] = static_cast<uint16_t>(mobilityCeiling(board, them));
    }
    fresh.mobility[0] = fresh.mobility[1] = -1;
    for (int k = 0; k < 4; ++k) fresh.planes[k] = planes[k];
    fresh.moveCounter = board.moveCounter;
    fresh.state = state;
    if (state == 0) return windowedFrom(fresh, board, alpha, beta);
    entry = fresh;
    return windowedFrom(entry, board, alpha, beta);
}

int32_t Evaluator::windowedFrom(EvalEntry& entry, const Board& board, int32_t alpha, int32_t beta) {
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
