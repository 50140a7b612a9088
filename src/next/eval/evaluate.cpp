#include "next/eval/evaluate.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "next/board/draw_rules.h"
#include "next/board/material.h"
#include "next/eval/score.h"

namespace next {

using eval::Score;
using eval::Trace;
using eval::WEIGHTS;
using namespace eval;

namespace {

constexpr Bitboard fileBits(int file) {
    return FILE_A << file;
}

// Counts ranks from the owner's side, 0 to 7, so one weight serves both colours: a white pawn on
// e2 and a black pawn on e7 both give 1.
constexpr int relativeRank(PieceColor color, Square square) {
    return color == WHITE ? square / 8 : 7 - square / 8;
}

// Index into a half-board piece-square group: the board seen from the owner's side, files
// e..h folded onto d..a.
constexpr int halfBoardIndex(PieceColor color, Square square) {
    // The result lies in 0..31. White on g2 has rank 1 and file 6 folded to 1, so index 5; Black
    // on g7 gives 5 as well.
    const int rank = relativeRank(color, square);
    const int file = square % 8;
    return rank * 4 + (file < 4 ? file : 7 - file);
}

// The file masks stop wrap-around: without them a white pawn on a2 shifted by 7 would seem to
// attack h2.
constexpr Bitboard pawnAttacksOf(PieceColor color, Bitboard pawns) {
    return color == WHITE ? ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9)
                          : ((pawns & ~FILE_A) >> 9) | ((pawns & ~FILE_H) >> 7);
}

// Lookup tables indexed by colour and square, where "ahead" means the direction in which that
// colour's pawns move.
struct SpanTables {
    Bitboard forwardFile[2][64];  // squares ahead on the pawn's file
    Bitboard passedSpan[2][64];   // squares ahead on the file and the files beside it
    Bitboard attackSpan[2][64];   // squares ahead on the files beside it
    Bitboard notAhead[2][64];     // the square's rank and every rank behind it
    Bitboard adjacentFiles[8];
    int8_t distance[64][64];
};

constexpr SpanTables buildSpans() {
    SpanTables t{};
    for (int file = 0; file < 8; ++file) {
        // The edge files have one neighbour only; the tests also keep fileBits from being called
        // with -1 or 8.
        t.adjacentFiles[file] = (file > 0 ? fileBits(file - 1) : 0) | (file < 7 ? fileBits(file + 1) : 0);
    }
    for (int s = 0; s < 64; ++s) {
        const int file = s % 8, rank = s / 8;
        Bitboard aheadWhite = 0, aheadBlack = 0, upToWhite = 0, upToBlack = 0;
        for (int r = 0; r < 8; ++r) {
            const Bitboard row = Bitboard(0xFF) << (8 * r);
            // The ahead rows leave out the square's own rank and the upTo rows include it, so for
            // one colour the two sets are exact complements. evaluateKing relies on this when it
            // inverts notAhead to get the squares in front of the king.
            if (r > rank) aheadWhite |= row;
            if (r < rank) aheadBlack |= row;
            if (r <= rank) upToWhite |= row;
            if (r >= rank) upToBlack |= row;
        }
        t.forwardFile[WHITE][s] = aheadWhite & fileBits(file);
        t.forwardFile[BLACK][s] = aheadBlack & fileBits(file);
        t.attackSpan[WHITE][s] = aheadWhite & t.adjacentFiles[file];
        t.attackSpan[BLACK][s] = aheadBlack & t.adjacentFiles[file];
        t.passedSpan[WHITE][s] = t.forwardFile[WHITE][s] | t.attackSpan[WHITE][s];
        t.passedSpan[BLACK][s] = t.forwardFile[BLACK][s] | t.attackSpan[BLACK][s];
        t.notAhead[WHITE][s] = upToWhite;
        t.notAhead[BLACK][s] = upToBlack;
        for (int o = 0; o < 64; ++o) {
            const int df = file > o % 8 ? file - o % 8 : o % 8 - file;
            const int dr = rank > o / 8 ? rank - o / 8 : o / 8 - rank;
            // The larger of the file and rank differences is the number of king moves on an empty
            // board: a1 to c6 differs by 2 and 5, so 5.
            t.distance[s][o] = static_cast<int8_t>(df > dr ? df : dr);
        }
    }
    return t;
}

// Built during compilation, so the tables are ready before any code runs and need no
// initialisation call.
constexpr SpanTables SPANS = buildSpans();

// Share of the king-attack weights that counts, in 1/FULL_SHARE, by the number of pieces
// attacking the zone: one piece alone is seldom a danger, several together are; seven and more
// count as seven.
constexpr int32_t FULL_SHARE = 128;
constexpr int32_t ATTACKER_SHARE[8] = {0, 0, 64, 96, 112, 120, 124, FULL_SHARE};
constexpr int32_t MOST_COUNTED_ATTACKERS = 7;

// The king's shield counts the nearest own pawn one, two or more ranks ahead on its file and
// the two beside it (clamped to the board); an enemy pawn storms from at most this far.
constexpr int32_t STORM_RANKS = 3;

// Ranks (from the owner's side, 0 the first) on which a knight or bishop guarded by a pawn and
// out of reach of the enemy pawns is an outpost.
constexpr int32_t OUTPOST_FIRST_RANK = 3;
constexpr int32_t OUTPOST_LAST_RANK = 5;

// Endgame scales (in 1/NORMAL_SCALE) for material that wins far less often than the count
// says: a minor piece up without pawns against a bare king or a minor, the same against more,
// and bishops of opposite colours alone or with other pieces.
constexpr int32_t MINOR_UP_SCALE = 16;
constexpr int32_t MINOR_UP_AGAINST_PIECES_SCALE = 28;
constexpr int32_t OPPOSITE_BISHOPS_SCALE = 64;
constexpr int32_t OPPOSITE_BISHOPS_WITH_PIECES_SCALE = 104;

// What each piece adds to the game phase (up to MAX_PHASE).
constexpr int32_t MINOR_PHASE = 1;
constexpr int32_t ROOK_PHASE = 2;
constexpr int32_t QUEEN_PHASE = 4;

// The pawn cache's slot: each side's pawns spread by a multiplier of its own, the high bits
// folded down.
constexpr uint64_t WHITE_PAWN_HASH = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t BLACK_PAWN_HASH = 0xC2B2AE3D27D4EB4FULL;
constexpr int PAWN_HASH_FOLD = 29;

// Sums the weights a position uses, and in the tuner's pass writes each use down.
template <bool TRACE>
struct Accumulator {
    int32_t mg = 0;
    int32_t eg = 0;
    // Dereferenced only when TRACE is true, so that instantiation needs a valid pointer; the other
    // may leave it null.
    Trace* trace = nullptr;

    // The count carries the colour: positive for White, negative for Black. Equal features on both
    // sides therefore cancel in the sums and in the trace.
    void add(int weight, int32_t count) {
        mg += WEIGHTS[weight].mg * count;
        eg += WEIGHTS[weight].eg * count;
        if constexpr (TRACE) trace->coeff[weight] += count;
    }
};

// What the piece pass learns for the king safety and threat terms.
struct AttackInfo {
    Bitboard occupied;
    Bitboard pawnAttacks[2];
    // Indexed by PieceType from PAWN to KING. Attacks of several pieces of a type are merged, so a
    // square attacked twice by knights looks the same as one attacked once.
    Bitboard attackedBy[2][6];
    // Union of attackedBy over the types, filled only after both colours' pieces have been scored;
    // evaluatePieces must not read it.
    Bitboard attacked[2];
    Bitboard kingZone[2];
    Square king[2];
    int32_t zoneAttackers[2];       // pieces of the colour hitting the other king's zone
    // A square hit by two rooks counts twice here, unlike in attackedBy.
    int32_t zoneHits[2][4];         // zone squares they hit, by attacker type N, B, R, Q
};

// Scores both colours and may look at nothing but pawns: the result is cached under the two pawn
// bitboards, so a term that depended on another piece would be reused in positions where it no
// longer holds.
template <bool TRACE>
void evaluatePawns(const Board& board, Accumulator<TRACE>& acc, Bitboard passedOut[2]) {
    for (int c = WHITE; c <= BLACK; ++c) {
        const PieceColor us = static_cast<PieceColor>(c);
        const PieceColor them = opponent(us);
        const int32_t sign = us == WHITE ? 1 : -1;
        const Bitboard own = board.pieces[makePiece[us][PAWN]];
        const Bitboard enemy = board.pieces[makePiece[them][PAWN]];
        const Bitboard enemyAttacks = pawnAttacksOf(them, enemy);
        passedOut[us] = 0;
        for (Bitboard rest = own; rest; rest &= rest - 1) {
            const Square sq = bitScanForward(rest);
            const Bitboard bit = squareToBitboard[sq];
            const int file = sq % 8;
            const int rank = relativeRank(us, sq);
            acc.add(W_MATERIAL + int(PAWN), sign);
            acc.add(W_PST_PAWN + halfBoardIndex(us, sq), sign);

            const Bitboard neighbours = own & SPANS.adjacentFiles[file];
            // The squares an enemy pawn would attack from here are those from which an own pawn
            // defends this one.
            const Bitboard supporters = pawnAttacksOf(them, bit) & own;
            const Bitboard phalanx = own & (((bit & ~FILE_A) >> 1) | ((bit & ~FILE_H) << 1));
            // Marks the rear pawn of a file only. With white pawns on e2 and e4, e2 is doubled and
            // cannot count as passed, while e4 still can.
            const bool doubled = (own & SPANS.forwardFile[us][sq]) != 0;

            // The branches exclude one another: a pawn is scored as isolated, or as connected
            // (defended or with a neighbour beside it), or is tested for being backward. The last
            // requires that every neighbour has already gone ahead and that an enemy pawn covers
            // the square in front.
            if (!neighbours) {
                acc.add(W_ISOLATED, sign);
            } else if (supporters | phalanx) {
                acc.add(W_CONNECTED + rank, sign);
            } else if (!(neighbours & SPANS.notAhead[us][sq])) {
                const Bitboard stop = us == WHITE ? bit << 8 : bit >> 8;
                if (stop & enemyAttacks) acc.add(W_BACKWARD, sign);
            }
            if (doubled) acc.add(W_DOUBLED, sign);
            if (!doubled && !(enemy & SPANS.passedSpan[us][sq])) {
                passedOut[us] |= bit;
                acc.add(W_PASSED_RANK + rank, sign);
            }
        }
    }
}

// Knights, bishops, rooks and queens of one colour: material, placement, mobility, files and
// outposts; records their attacks for the later terms.
template <bool TRACE>
void evaluatePieces(const Board& board, PieceColor us, Accumulator<TRACE>& acc, AttackInfo& info) {
    const PieceColor them = opponent(us);
    const int32_t sign = us == WHITE ? 1 : -1;
    const Bitboard ownPawns = board.pieces[makePiece[us][PAWN]];
    const Bitboard enemyPawns = board.pieces[makePiece[them][PAWN]];
    const Bitboard mobilityArea =
        ~(ownPawns | board.pieces[makePiece[us][KING]] | info.pawnAttacks[them]);
    const Bitboard enemyZone = info.kingZone[them];

    static constexpr int MOBILITY_GROUP[5] = {0, W_KNIGHT_MOBILITY, W_BISHOP_MOBILITY, W_ROOK_MOBILITY,
                                              W_QUEEN_MOBILITY};
    static constexpr int PST_GROUP[5] = {W_PST_PAWN, W_PST_KNIGHT, W_PST_BISHOP, W_PST_ROOK, W_PST_QUEEN};

    for (int type = KNIGHT; type <= QUEEN; ++type) {
        for (Bitboard rest = board.pieces[makePiece[us][type]]; rest; rest &= rest - 1) {
            const Square sq = bitScanForward(rest);
            acc.add(W_MATERIAL + type, sign);
            acc.add(PST_GROUP[type] + halfBoardIndex(us, sq), sign);

            const Bitboard attacks = pieceAttacks(static_cast<PieceType>(type), us, sq, info.occupied);
            info.attackedBy[us][type] |= attacks;
            acc.add(MOBILITY_GROUP[type] + bitCount(attacks & mobilityArea), sign);

            if (const Bitboard hits = attacks & enemyZone) {
                ++info.zoneAttackers[us];
                info.zoneHits[us][type - KNIGHT] += bitCount(hits);
            }

            if (type == ROOK) {
                const Bitboard file = fileBits(sq % 8);
                if (!(file & ownPawns)) acc.add(file & enemyPawns ? W_ROOK_HALF_OPEN_FILE : W_ROOK_OPEN_FILE, sign);
            } else if (type == KNIGHT || type == BISHOP) {
                const int rank = relativeRank(us, sq);
                if (rank >= OUTPOST_FIRST_RANK && rank <= OUTPOST_LAST_RANK && (info.pawnAttacks[us] & squareToBitboard[sq]) &&
                    !(enemyPawns & SPANS.attackSpan[us][sq])) {
                    acc.add(type == KNIGHT ? W_KNIGHT_OUTPOST : W_BISHOP_OUTPOST, sign);
                }
            }
        }
    }
    if (bitCount(board.pieces[makePiece[us][BISHOP]]) >= 2) acc.add(W_BISHOP_PAIR, sign);
}

// The king of one colour: placement, pawn cover, open files, and what the other side's pieces
// do against it.
template <bool TRACE>
void evaluateKing(const Board& board, PieceColor us, Accumulator<TRACE>& acc, const AttackInfo& info) {
    const PieceColor them = opponent(us);
    const int32_t sign = us == WHITE ? 1 : -1;
    const Square king = info.king[us];
    if (king == NO_SQUARE) return;
    acc.add(W_PST_KING + halfBoardIndex(us, king), sign);

    const Bitboard ownPawns = board.pieces[makePiece[us][PAWN]];
    const Bitboard enemyPawns = board.pieces[makePiece[them][PAWN]];
    const int kingRank = relativeRank(us, king);
    const int centre = std::clamp(king % 8, 1, 6);
    for (int file = centre - 1; file <= centre + 1; ++file) {
        const Bitboard ahead = fileBits(file) & ~SPANS.notAhead[us][king];
        const Bitboard shield = ownPawns & ahead;
        int distance = 0;
        if (shield) {
            const Square nearest = us == WHITE ? bitScanForward(shield) : bitScanReverse(shield);
            distance = relativeRank(us, nearest) - kingRank;
        }
        acc.add(W_PAWN_SHIELD + (distance == 1 ? 0 : distance == 2 ? 1 : 2), sign);
        const Bitboard storm = enemyPawns & ahead;
        if (storm) {
            const Square nearest = us == WHITE ? bitScanForward(storm) : bitScanReverse(storm);
            const int d = relativeRank(us, nearest) - kingRank;
            if (d <= STORM_RANKS) acc.add(W_PAWN_STORM + d - 1, sign);
        }
    }
    const Bitboard kingFile = fileBits(king % 8);
    if (!(kingFile & ownPawns)) acc.add(kingFile & enemyPawns ? W_KING_HALF_OPEN_FILE : W_KING_OPEN_FILE, sign);

    // The attacker's side of king safety, counted for them.
    const int32_t attackerSign = -sign;
    const int32_t share = ATTACKER_SHARE[std::min(info.zoneAttackers[them], MOST_COUNTED_ATTACKERS)];
    if (share) {
        int32_t mg = 0, eg = 0;
        for (int t = 0; t < 4; ++t) {
            const int32_t hits = info.zoneHits[them][t];
            mg += WEIGHTS[W_KING_ATTACK + t].mg * hits;
            eg += WEIGHTS[W_KING_ATTACK + t].eg * hits;
            if constexpr (TRACE) acc.trace->coeff[W_KING_ATTACK + t] += attackerSign * hits * share / double(FULL_SHARE);
        }
        acc.mg += attackerSign * (mg * share / FULL_SHARE);
        acc.eg += attackerSign * (eg * share / FULL_SHARE);
    }

    const Bitboard safe = ~(info.attacked[us] | board.colorPieces[them]);
    const Bitboard bishopLines = board.getBishopAttacks(king, info.occupied);
    const Bitboard rookLines = board.getRookAttacks(king, info.occupied);
    const Bitboard checks[4] = {knightMoves[king], bishopLines, rookLines, bishopLines | rookLines};
    for (int t = 0; t < 4; ++t) {
        if (checks[t] & safe & info.attackedBy[them][KNIGHT + t]) acc.add(W_SAFE_CHECK + t, attackerSign);
    }
}

// Threats against the pieces of `them`, counted for `us`.
template <bool TRACE>
void evaluateThreats(const Board& board, PieceColor us, Accumulator<TRACE>& acc, const AttackInfo& info) {
    const PieceColor them = opponent(us);
    const int32_t sign = us == WHITE ? 1 : -1;
    const Bitboard undefended = ~info.attacked[them];
    const Bitboard minorAttacks = info.attackedBy[us][KNIGHT] | info.attackedBy[us][BISHOP];
    for (int type = PAWN; type <= QUEEN; ++type) {
        const Bitboard victims = board.pieces[makePiece[them][type]];
        if (!victims) continue;
        if (type != PAWN) acc.add(W_THREAT_BY_PAWN + type, sign * bitCount(victims & info.pawnAttacks[us]));
        // Rooks and queens are worth more than a minor piece, so attacking them counts even when
        // they are defended; pawns and minors count only when undefended. For rook attackers
        // below, only the queen is exempt from that test.
        const Bitboard weak = victims & (type >= ROOK ? ~Bitboard(0) : undefended);
        acc.add(W_THREAT_BY_MINOR + type, sign * bitCount(weak & minorAttacks));
        const Bitboard rookTargets = victims & (type == QUEEN ? ~Bitboard(0) : undefended);
        acc.add(W_THREAT_BY_ROOK + type, sign * bitCount(rookTargets & info.attackedBy[us][ROOK]));
    }
    // Comes on top of the threats above: an undefended knight attacked by a bishop scores in both.
    // Attacks by pawns, queens and the king count here too.
    const Bitboard hanging = board.colorPieces[them] & ~board.pieces[makePiece[them][KING]] & info.attacked[us] &
                             undefended;
    acc.add(W_HANGING, sign * bitCount(hanging));
}

// Passed-pawn terms that depend on more than the pawns: a free path, a safe next step, and how
// near each king is to the square in front.
template <bool TRACE>
void evaluatePassers(PieceColor us, Bitboard passed, Accumulator<TRACE>& acc, const AttackInfo& info) {
    const PieceColor them = opponent(us);
    const int32_t sign = us == WHITE ? 1 : -1;
    for (; passed; passed &= passed - 1) {
        const Square sq = bitScanForward(passed);
        const int rank = relativeRank(us, sq);
        if (rank == 7) continue;  // a set-up pawn on its last rank has no square in front
        const Square stop = us == WHITE ? sq + 8 : sq - 8;
        // Needs every square to the last rank to be empty, whereas the safe push looks at the next
        // square alone and also requires that the other side does not attack it.
        if (!(info.occupied & SPANS.forwardFile[us][sq])) acc.add(W_PASSED_FREE + rank, sign);
        if (!(info.occupied & squareToBitboard[stop]) && !(info.attacked[them] & squareToBitboard[stop])) {
            acc.add(W_PASSED_SAFE_PUSH + rank, sign);
        }
        // The distance multiplies the weight, so the term grows evenly with each king move to the
        // square in front. The guard keeps NO_SQUARE out of the table index.
        if (info.king[us] != NO_SQUARE) acc.add(W_PASSED_OWN_KING + rank, sign * SPANS.distance[info.king[us]][stop]);
        if (info.king[them] != NO_SQUARE)
            acc.add(W_PASSED_THEIR_KING + rank, sign * SPANS.distance[info.king[them]][stop]);
    }
}

int32_t nonPawnMaterial(const Board& board, PieceColor color) {
    int32_t total = 0;
    for (int type = KNIGHT; type <= QUEEN; ++type) {
        total += PIECE_VALUE[type] * bitCount(board.pieces[makePiece[color][type]]);
    }
    return total;
}

// Material that cannot win: drawn by rule, or in practice.
bool deadDraw(const Board& board) {
    // Neither test covers the other: knight against bishop passes only the first, two bishops on
    // one colour against a bare king only the second.
    return isMinorPieceDraw(board) || isInsufficientMaterial(board);
}

// Endgame scale for material that wins far less often than the count says.
int32_t endgameScale(const Board& board, int32_t eg) {
    const PieceColor strong = eg >= 0 ? WHITE : BLACK;
    const PieceColor weak = opponent(strong);
    const int32_t strongMaterial = nonPawnMaterial(board, strong);
    const int32_t weakMaterial = nonPawnMaterial(board, weak);
    const Bitboard strongPawns = board.pieces[makePiece[strong][PAWN]];

    if (!strongPawns && strongMaterial - weakMaterial <= PIECE_VALUE[BISHOP]) {
        // A minor piece up and no pawns to promote: a draw unless the defence goes wrong.
        if (strongMaterial < PIECE_VALUE[ROOK]) return 0;
        return weakMaterial <= PIECE_VALUE[BISHOP] ? MINOR_UP_SCALE : MINOR_UP_AGAINST_PIECES_SCALE;
    }
    if (!strongPawns && weakMaterial == 0 && board.pieces[makePiece[strong][BISHOP]] == 0 &&
        strongMaterial == 2 * PIECE_VALUE[KNIGHT]) {
        return 0;  // two knights cannot force mate
    }
    const Bitboard whiteBishops = board.pieces[WHITE_BISHOP];
    const Bitboard blackBishops = board.pieces[BLACK_BISHOP];
    if (bitCount(whiteBishops) == 1 && bitCount(blackBishops) == 1 &&
        ((whiteBishops & DARK_SQUARES) != 0) != ((blackBishops & DARK_SQUARES) != 0)) {
        const bool onlyBishops = strongMaterial == PIECE_VALUE[BISHOP] && weakMaterial == PIECE_VALUE[BISHOP];
        return onlyBishops ? OPPOSITE_BISHOPS_SCALE : OPPOSITE_BISHOPS_WITH_PIECES_SCALE;
    }
    return NORMAL_SCALE;
}

int32_t gamePhase(const Board& board) {
    const int32_t phase = MINOR_PHASE * bitCount(board.pieces[WHITE_KNIGHT] | board.pieces[BLACK_KNIGHT] |
                                                 board.pieces[WHITE_BISHOP] | board.pieces[BLACK_BISHOP]) +
                          ROOK_PHASE * bitCount(board.pieces[WHITE_ROOK] | board.pieces[BLACK_ROOK]) +
                          QUEEN_PHASE * bitCount(board.pieces[WHITE_QUEEN] | board.pieces[BLACK_QUEEN]);
    return std::min(phase, MAX_PHASE);
}

// The whole evaluation from White's side. The cache is bypassed when it is null (the tuner's
// pass, which must see every use of a pawn weight).
template <bool TRACE>
int32_t evaluateWhite(const Board& board, Evaluator::PawnEntry* cache, Trace* trace, int32_t* phaseOut,
                      int32_t* scaleOut) {
    Accumulator<TRACE> acc;
    acc.trace = trace;

    Bitboard passed[2];
    const Bitboard whitePawns = board.pieces[WHITE_PAWN];
    const Bitboard blackPawns = board.pieces[BLACK_PAWN];
    // Both pawn bitboards are compared in full, so two structures sharing a slot cause a
    // recomputation and never a wrong score.
    if (cache && cache->whitePawns == whitePawns && cache->blackPawns == blackPawns) {
        acc.mg = cache->mg;
        acc.eg = cache->eg;
        passed[WHITE] = cache->passed[WHITE];
        passed[BLACK] = cache->passed[BLACK];
    } else {
        evaluatePawns(board, acc, passed);
        // Must be stored before any other term is added, while the sums still hold nothing but
        // pawn terms.
        if (cache) *cache = Evaluator::PawnEntry{whitePawns, blackPawns, {passed[WHITE], passed[BLACK]}, acc.mg, acc.eg};
    }

    // Zeroed because the piece pass only adds to the attack sets and counters, and a side without
    // a king keeps an empty zone.
    AttackInfo info{};
    info.occupied = board.occupancy();
    for (int c = WHITE; c <= BLACK; ++c) {
        const PieceColor color = static_cast<PieceColor>(c);
        const Bitboard kings = board.pieces[makePiece[color][KING]];
        info.king[color] = bitScanForward(kings);
        info.pawnAttacks[color] = pawnAttacksOf(color, board.pieces[makePiece[color][PAWN]]);
        info.attackedBy[color][PAWN] = info.pawnAttacks[color];
        if (info.king[color] != NO_SQUARE) {
            info.attackedBy[color][KING] = kingMoves[info.king[color]];
            info.kingZone[color] = kingMoves[info.king[color]] | kings;
        }
    }
    evaluatePieces(board, WHITE, acc, info);
    evaluatePieces(board, BLACK, acc, info);
    // Waits for both piece passes, since the later terms ask what each side defends as well as
    // what it attacks.
    for (int c = WHITE; c <= BLACK; ++c) {
        Bitboard all = 0;
        for (int type = PAWN; type <= KING; ++type) all |= info.attackedBy[c][type];
        info.attacked[c] = all;
    }
    evaluateKing(board, WHITE, acc, info);
    evaluateKing(board, BLACK, acc, info);
    evaluateThreats(board, WHITE, acc, info);
    evaluateThreats(board, BLACK, acc, info);
    evaluatePassers(WHITE, passed[WHITE], acc, info);
    evaluatePassers(BLACK, passed[BLACK], acc, info);
    acc.add(W_TEMPO, board.sideToMove == WHITE ? 1 : -1);

    const int32_t phase = gamePhase(board);
    // Runs after the last term because the sign of the finished endgame sum decides which side is
    // treated as the stronger.
    const int32_t scale = endgameScale(board, acc.eg);
    if (phaseOut) *phaseOut = phase;
    if (scaleOut) *scaleOut = scale;
    return taper(acc.mg, acc.eg, phase, scale);
}

}  // namespace

// White and Black pawns cannot both fill all 64 squares, so these keys match no board and the
// first visit to a slot computes its entry.
Evaluator::Evaluator() : pawnTable(PAWN_TABLE_SIZE, PawnEntry{~Bitboard(0), ~Bitboard(0), {0, 0}, 0, 0}) {}

int32_t Evaluator::evaluate(const Board& board) {
    if (deadDraw(board)) return 0;
    uint64_t hash = board.pieces[WHITE_PAWN] * WHITE_PAWN_HASH ^ board.pieces[BLACK_PAWN] * BLACK_PAWN_HASH;
    hash ^= hash >> PAWN_HASH_FOLD;
    PawnEntry* entry = &pawnTable[static_cast<size_t>(hash) & (PAWN_TABLE_SIZE - 1)];
    const int32_t white = evaluateWhite<false>(board, entry, nullptr, nullptr, nullptr);
    const int32_t score = std::clamp(white, -HAND_EVAL_CLAMP, HAND_EVAL_CLAMP);
    return board.sideToMove == WHITE ? score : -score;
}

int32_t Evaluator::trace(const Board& board, Trace& out) {
    out = Trace{};
    out.deadDraw = deadDraw(board);
    const int32_t white = evaluateWhite<true>(board, nullptr, &out, &out.phase, &out.scale);
    return out.deadDraw ? 0 : std::clamp(white, -HAND_EVAL_CLAMP, HAND_EVAL_CLAMP);
}

}  // namespace next
