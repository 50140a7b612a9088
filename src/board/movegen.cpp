/*
 * Turns the board's bitboards into pseudo-legal moves and answers the related questions of attack,
 * castling and whether one given move could be generated. The public generators go through fill,
 * which picks an unchecked or a bounded sink and runs the capture or non-capture routine with it.
 * Ordinary moves may leave the king attacked, so callers must still test legality; only castling
 * has the king's path tested here. The single-move lookup repeats the generators' rules by hand,
 * so a change to one must be made in the other.
 */
#include <array>

#include "board/board.h"
#include "board/move_list.h"

namespace {

// The diagonal squares one step away: one from a corner, two from an edge, four elsewhere. If none
// of them is empty, a bishop cannot make a quiet move.
constexpr std::array<Bitboard, 64> diagonalNeighbours = [] {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = kingMoves[s] & diagonalLines[s];
    return out;
}();

// The same for files and ranks: two from a corner, three from an edge, four elsewhere.
constexpr std::array<Bitboard, 64> straightNeighbours = [] {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = kingMoves[s] & straightLines[s];
    return out;
}();

using slider_detail::acrossFiles;
using slider_detail::alongFile;
using slider_detail::bishopAttacks;
using slider_detail::rookAttacks;

// Compares the values of the two pieces only; whether the victim is defended plays no part.
constexpr int32_t captureTypeOf(Piece attacker, Piece victim) {
    const int32_t a = pieceValue[attacker];
    const int32_t v = pieceValue[victim];
    if (a < v) return GOOD_CAPTURE;
    if (a > v) return BAD_CAPTURE;
    return EQUAL_CAPTURE;
}

// The capture type by attacker and victim, one load per capture; a victim of EMPTY is the pawn
// taken en passant, which stands elsewhere.
constexpr std::array<std::array<uint8_t, 16>, 13> captureTypes = [] {
    // Victims fill columns 0 to 12 and the last three stay zero; a row of 16 lets the row offset
    // be a shift. The capture types must fit in a byte.
    std::array<std::array<uint8_t, 16>, 13> out{};
    for (int a = 0; a < 13; ++a) {
        for (int v = 0; v < 13; ++v) out[a][v] = static_cast<uint8_t>(captureTypeOf(Piece(a), Piece(v)));
    }
    return out;
}();

inline int32_t captureType(Piece attacker, Piece victim) {
    return captureTypes[attacker][victim];
}

// Writes into a list that has room for every move a position can have, without testing it.
struct UncheckedSink {
    // The next free slot. The list's size is not touched while moves are written, so fill has to
    // work it out from this pointer afterwards.
    Move* out;
    void add(int32_t from, int32_t to, int32_t promotionPiece, int32_t type) {
        *out++ = Move{from, to, promotionPiece, NO_SCORE, type};
    }
};

// Appends through the list's own bound test, for a list already partly filled.
struct CheckedSink {
    MoveList& list;
    void add(int32_t from, int32_t to, int32_t promotionPiece, int32_t type) {
        list.add(from, to, promotionPiece, type);
    }
};

// Writes four moves that differ only in the promotion piece, the queen first.
template <typename Sink>
inline void addPromotions(Sink& sink, Square from, Square to, PieceColor color, int32_t type) {
    sink.add(from, to, makePiece[color][QUEEN], type);
    sink.add(from, to, makePiece[color][ROOK], type);
    sink.add(from, to, makePiece[color][BISHOP], type);
    sink.add(from, to, makePiece[color][KNIGHT], type);
}

// The ranks on which a pawn stands after a single push from its starting rank: squares 16 to 23
// for White, 40 to 47 for Black.
constexpr Bitboard RANK_3 = 0x0000000000FF0000ULL;
constexpr Bitboard RANK_6 = 0x0000FF0000000000ULL;

// Pawns of the colour that attack at least one of the squares.
inline Bitboard pawnsAttacking(Bitboard squares, Bitboard pawns, PieceColor color) {
    // Runs the capture steps backwards. A white pawn captures 7 or 9 squares up, so e5 (36) is
    // attacked from f4 (29) and d4 (27). The file masks drop shifts that would wrap round the
    // edge: h2 (15) minus 7 would be a2 (8).
    if (color == WHITE) return pawns & (((squares & ~FILE_H) >> 7) | ((squares & ~FILE_A) >> 9));
    // Black's captures go down, so e4 (28) is attacked from d5 (35) and f5 (37).
    return pawns & (((squares & ~FILE_A) << 7) | ((squares & ~FILE_H) << 9));
}

// Emits captures by piece type, pawns first and kings last, with origins and destinations
// ascending within a type. Capturing promotions are included. The order is part of the result,
// since LegalMoves keeps it.
template <typename Sink>
void appendCaptures(const Board& board, Sink& sink, PieceColor color) {
    const Bitboard targets = board.colorPieces[opponent(color)];
    const Bitboard occupied = board.occupancy();
    // Points at the pawn board of the colour, so that own can be indexed by piece type. This
    // relies on the boards of one colour lying together in the order of PieceType.
    const Bitboard* own = board.pieces + makePiece[color][PAWN];

    // Kept apart from targets because the en-passant destination is an empty square that pawns
    // alone may capture on.
    Bitboard pawnTargets = targets;
    if (board.enPassant != NO_SQUARE) {
        // enPassant holds the square of the pawn to be taken, not the one it passed. For White, a
        // black pawn on d5 (35) gives the destination d6 (43).
        pawnTargets |= squareToBitboard[color == WHITE ? board.enPassant + 8 : board.enPassant - 8];
    }
    // Ranks count from 0, so 6 is the seventh rank and 1 is the second, Black's last step before
    // promotion.
    const int32_t seventh = color == WHITE ? 6 : 1;
    // Only the pawns that have a victim are visited, still in ascending order.
    for (Bitboard pawns = pawnsAttacking(pawnTargets, own[PAWN], color); pawns; pawns &= pawns - 1) {
        const Square from = bitScanForward(pawns);
        Bitboard to = pawnCaptures[color][from] & pawnTargets;
        if (squareRank[from] == seventh) {
            for (; to; to &= to - 1) addPromotions(sink, from, bitScanForward(to), color, PROMOTION_CAPTURE);
        } else {
            const Piece pawn = board.squares[from];
            forEachSquare(to, [&](Square t) { sink.add(from, t, EMPTY, captureType(pawn, board.squares[t])); });
        }
    }

    auto addAll = [&](Square from, Bitboard to) {
        const Piece attacker = board.squares[from];
        forEachSquare(to, [&](Square t) { sink.add(from, t, EMPTY, captureType(attacker, board.squares[t])); });
    };
    // Each piece loop clears the lowest set bit per turn, which visits the pieces in ascending
    // order and ends at once when there are none.
    for (Bitboard b = own[KNIGHT]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        addAll(from, knightMoves[from] & targets);
    }
    // A slider with no target anywhere on its lines has no capture, whatever blocks them.
    for (Bitboard b = own[BISHOP]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (diagonalLines[from] & targets) addAll(from, bishopAttacks(from, occupied) & targets);
    }
    for (Bitboard b = own[ROOK]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (straightLines[from] & targets) addAll(from, rookAttacks(from, occupied) & targets);
    }
    for (Bitboard b = own[QUEEN]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (queenLines[from] & targets) {
            addAll(from, (bishopAttacks(from, occupied) | rookAttacks(from, occupied)) & targets);
        }
    }
    // A loop, not a single lookup, because a board may hold several kings of a colour or none.
    for (Bitboard b = own[KING]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        addAll(from, kingMoves[from] & targets);
    }
}

// Emits pawn pushes, then the other pieces, then castling. Promotions by a push belong here, not
// with the captures.
template <typename Sink>
void appendNonCaptures(const Board& board, Sink& sink, PieceColor color) {
    const Bitboard occupied = board.occupancy();
    const Bitboard empty = ~occupied;
    const Bitboard* own = board.pieces + makePiece[color][PAWN];

    // Pushes worked out for all pawns at once; the pawns that can push are then visited in
    // ascending order, each with its destinations in ascending order.
    if (color == WHITE) {
        // Marks the destinations, not the pawns. A pawn already on the last rank shifts off the
        // board and yields nothing.
        const Bitboard single = (own[PAWN] << 8) & empty;
        // Built from the single pushes, so a double push needs both squares empty. The mask keeps
        // just the pawns whose first step ended on the third rank.
        const Bitboard doubled = ((single & RANK_3) << 8) & empty;
        // Shifting the destinations back gives the pawns that can move at least one square.
        for (Bitboard pawns = single >> 8; pawns; pawns &= pawns - 1) {
            const Square from = bitScanForward(pawns);
            // The continue is needed as well as the promotions: from the seventh rank, from + 16
            // is 64 or more, past the end of the square table.
            if (squareRank[from] == 6) {
                addPromotions(sink, from, from + 8, color, PROMOTION);
                continue;
            }
            sink.add(from, from + 8, EMPTY, NON_CAPTURE);
            if (doubled & squareToBitboard[from + 16]) sink.add(from, from + 16, EMPTY, NON_CAPTURE);
        }
    } else {
        const Bitboard single = (own[PAWN] >> 8) & empty;
        const Bitboard doubled = ((single & RANK_6) >> 8) & empty;
        for (Bitboard pawns = single << 8; pawns; pawns &= pawns - 1) {
            const Square from = bitScanForward(pawns);
            // Here from - 16 would be negative, so this case must leave the loop early too.
            if (squareRank[from] == 1) {
                addPromotions(sink, from, from - 8, color, PROMOTION);
                continue;
            }
            // The double push comes first because its square is the lower one: from e7 (52), e5
            // (36) precedes e6 (44). White's branch has them the other way round.
            if (doubled & squareToBitboard[from - 16]) sink.add(from, from - 16, EMPTY, NON_CAPTURE);
            sink.add(from, from - 8, EMPTY, NON_CAPTURE);
        }
    }

    auto addAll = [&](Square from, Bitboard to) {
        forEachSquare(to, [&](Square t) { sink.add(from, t, EMPTY, NON_CAPTURE); });
    };
    for (Bitboard b = own[KNIGHT]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        addAll(from, knightMoves[from] & empty);
    }
    // A slider whose neighbouring squares on its lines are all taken has no quiet move.
    for (Bitboard b = own[BISHOP]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (diagonalNeighbours[from] & empty) addAll(from, bishopAttacks(from, occupied) & empty);
    }
    for (Bitboard b = own[ROOK]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (straightNeighbours[from] & empty) addAll(from, rookAttacks(from, occupied) & empty);
    }
    for (Bitboard b = own[QUEEN]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        // The king's steps cover both kinds of neighbour, so one test serves for a queen.
        if (kingMoves[from] & empty) {
            addAll(from, (bishopAttacks(from, occupied) | rookAttacks(from, occupied)) & empty);
        }
    }
    for (Bitboard b = own[KING]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        // Squares attacked by the enemy are not left out here; the legality test turns such steps
        // down.
        addAll(from, kingMoves[from] & empty);
    }

    if (board.castleRights[color] != NO_CASTLE) {
        // A path with a piece on it, the common case, is turned down before the call.
        const CastlingSetup& castling = board.castling;
        // Castling is written as a NON_CAPTURE from the king's home square, with no type of its
        // own; the legality code asks isCastling to tell it apart.
        const Square home = castling.king[color];
        if ((castling.mustBeEmpty[color][0] & occupied) == 0 && board.canCastle(color, KING_SIDE_CASTLE)) {
            sink.add(home, castling.moveTo[color][0], EMPTY, NON_CAPTURE);
        }
        if ((castling.mustBeEmpty[color][1] & occupied) == 0 && board.canCastle(color, QUEEN_SIDE_CASTLE)) {
            sink.add(home, castling.moveTo[color][1], EMPTY, NON_CAPTURE);
        }
    }
}

// One side's generators together never write more moves than this (see MOVE_LIST_CAPACITY);
// a list with at least this much room is filled without testing its bound.
constexpr uint64_t MAX_GENERATED_MOVES = 768;
// Also keeps the subtraction in fill from wrapping: it is unsigned, and a negative result would
// become a huge limit that let every list take the unchecked path.
static_assert(MAX_GENERATED_MOVES < MOVE_LIST_CAPACITY);

// Appends behind the moves already present. With the present constants a list of up to 256 moves
// is filled unchecked, while one of 257 or more goes through the bounded sink, which drops what
// does not fit.
template <void (*append)(const Board&, UncheckedSink&, PieceColor), void (*appendChecked)(const Board&, CheckedSink&, PieceColor)>
inline void fill(const Board& board, MoveList& list, PieceColor color) {
    if (list.size <= MOVE_LIST_CAPACITY - MAX_GENERATED_MOVES) {
        UncheckedSink sink{list.moves + list.size};
        append(board, sink, color);
        // The distance is taken from the start of the array, so it counts the earlier moves too.
        list.size = static_cast<uint64_t>(sink.out - list.moves);
    } else {
        CheckedSink sink{list};
        appendChecked(board, sink, color);
    }
}

}  // namespace

// Includes the first piece met in each direction, whichever its colour; a caller that wants moves
// must mask out its own pieces.
Bitboard Board::getQueenAttacks(Square square) const {
    const Bitboard occupied = occupancy();
    return bishopAttacks(square, occupied) | rookAttacks(square, occupied);
}

// Looks for an enemy slider on the one line that joins fromBit to the king. The occupancy is the
// board's present one, so a piece that has left that line must already be off the board for the
// attack to show. Knights, pawns and kings are not considered.
bool Board::kingAttackedAlongLine(Square king, PieceColor enemy, Bitboard fromBit) const {
    const Bitboard* enemyPieces = pieces + makePiece[enemy][PAWN];
    if (fromBit & diagonalLines[king]) {
        const Bitboard line = (fromBit & diagonalMask[king]) ? diagonalMask[king] : antiDiagonalMask[king];
        const Bitboard sliders = (enemyPieces[BISHOP] | enemyPieces[QUEEN]) & line;
        return sliders != 0 && (acrossFiles(line, king, occupancy()) & sliders) != 0;
    }
    // What is not on a diagonal is taken to be on the king's file or else its rank, so fromBit
    // must share a line with the king.
    const Bitboard straight = enemyPieces[ROOK] | enemyPieces[QUEEN];
    if (fromBit & fileMask[king]) {
        const Bitboard sliders = straight & fileMask[king];
        return sliders != 0 && (alongFile(king, occupancy()) & sliders) != 0;
    }
    const Bitboard sliders = straight & rankMask[king];
    return sliders != 0 && (acrossFiles(rankMask[king], king, occupancy()) & sliders) != 0;
}

// The full test, against every kind of attacker. With several kings only the one on the lowest
// square counts; a side without a king is never attacked.
bool Board::kingAttackedAfterSlow(PieceColor side) const {
    const Bitboard kings = pieces[makePiece[side][KING]];
    if (kings == 0) return false;
    return squareAttacked(bitScanForward(kings), opponent(side), side, occupancy());
}

bool Board::canCastle(PieceColor color, CastleRight side) const {
    const CastleRight rights = castleRights[color];
    if (rights == NO_CASTLE || (rights != BOTH_SIDE_CASTLE && rights != side)) return false;
    // Needed besides the test above: BOTH_SIDE_CASTLE passed as side would equal full rights and
    // get through, though it names no single side to index by.
    if (side != KING_SIDE_CASTLE && side != QUEEN_SIDE_CASTLE) return false;
    const int index = castlingSideIndex(side);
    const Bitboard occupied = occupancy();
    if (castling.mustBeEmpty[color][index] & occupied) return false;
    // The rook leaves its square, which in Chess960 may shield the king's path from a slider
    // on the back rank (a rook on b1 between a queen on a1 and a king on c1).
    const Bitboard seen = occupied ^ squareToBitboard[castling.rook[color][index]];
    const PieceColor enemy = opponent(color);
    // One attacked square on the king's path is enough to refuse.
    for (Bitboard path = castling.kingPath[color][index]; path; path &= path - 1) {
        if (squareAttacked(bitScanForward(path), enemy, color, seen)) return false;
    }
    return true;
}

// The generators' rules for one move: castling as appendNonCaptures writes it, a pawn's pushes
// and captures (en passant included) with the promotions of the last rank, and every other
// piece's attacks onto a square without a piece of its own.
bool Board::findPseudoLegalMove(Square from, Square to, int32_t promotionPiece, Move& found) const {
    // found is written only just before a true return, so after false it holds what the caller put
    // there. The answer is pseudo-legal: the mover's king may still be left attacked.
    const PieceColor side = sideToMove;
    // The range test must come before squares is indexed, as the squares may come from anywhere.
    if ((side != WHITE && side != BLACK) || from < A1 || from > H8 || to < A1 || to > H8) return false;
    const Piece moving = squares[from];
    if (moving == EMPTY || pieceColor[moving] != side) return false;
    const Piece victim = squares[to];
    const PieceType type = pieceType[moving];
    const Bitboard occupied = occupancy();
    // Castling is tried before the test for an own piece on the target, which would refuse it
    // where its target square holds one. If neither side fits, the move goes on and may still be
    // an ordinary king step.
    if (type == KING && from == castling.king[side] && castleRights[side] != NO_CASTLE && promotionPiece == EMPTY) {
        for (const CastleRight right : {KING_SIDE_CASTLE, QUEEN_SIDE_CASTLE}) {
            const int index = castlingSideIndex(right);
            if (to == castling.moveTo[side][index] && (castling.mustBeEmpty[side][index] & occupied) == 0 &&
                canCastle(side, right)) {
                found = Move{from, to, EMPTY, NO_SCORE, NON_CAPTURE};
                return true;
            }
        }
    }
    if (victim != EMPTY && pieceColor[victim] == side) return false;
    const Bitboard toBit = squareToBitboard[to];
    int32_t moveType = NON_CAPTURE;
    if (type == PAWN) {
        const bool lastRank = squareRank[to] == (side == WHITE ? 7 : 0);
        if (lastRank) {
            // Piece codes carry the colour, so a white pawn must name a white piece. Elsewhere a
            // pawn must name none.
            if (promotionPiece != makePiece[side][QUEEN] && promotionPiece != makePiece[side][ROOK] &&
                promotionPiece != makePiece[side][BISHOP] && promotionPiece != makePiece[side][KNIGHT]) {
                return false;
            }
        } else if (promotionPiece != EMPTY) {
            return false;
        }
        const int32_t forward = side == WHITE ? 8 : -8;
        // An empty capture square is accepted only directly behind the enPassant pawn as the mover
        // sees it: with that pawn on d5 (35), White must go to 35 + 8, d6.
        if (pawnCaptures[side][from] & toBit) {
            // A victim on the square, or the pawn that just passed it.
            if (victim == EMPTY && (enPassant == NO_SQUARE || to != enPassant + forward)) return false;
            moveType = lastRank ? PROMOTION_CAPTURE : captureType(moving, victim);
        } else if (victim != EMPTY) {
            // A pawn cannot take straight ahead, so beyond this point the target is known to be
            // empty.
            return false;
        } else if (to == from + forward) {
            moveType = lastRank ? PROMOTION : NON_CAPTURE;
        } else if (to != from + 2 * forward || squareRank[from] != (side == WHITE ? 1 : 6) ||
                   squares[from + forward] != EMPTY) {
            // What remains can only be a double push: from the starting rank, with the square
            // between empty, as e2 (12) to e4 (28) over e3 (20). It keeps the type NON_CAPTURE.
            return false;
        }
    } else {
        // The attacks are worked out with the present occupancy, so a slider cannot reach past the
        // first piece in its way.
        if (promotionPiece != EMPTY || (pieceAttacks(type, side, from, occupied) & toBit) == 0) return false;
        if (victim != EMPTY) moveType = captureType(moving, victim);
    }
    found = Move{from, to, promotionPiece, NO_SCORE, moveType};
    return true;
}

// Adds to the list without resetting it, so the caller must set size before the first call.
// Captures and then non-captures on one list give all pseudo-legal moves.
void Board::generateCaptures(MoveList& moves, PieceColor color) const {
    fill<appendCaptures<UncheckedSink>, appendCaptures<CheckedSink>>(*this, moves, color);
}

void Board::generateNonCaptures(MoveList& moves, PieceColor color) const {
    fill<appendNonCaptures<UncheckedSink>, appendNonCaptures<CheckedSink>>(*this, moves, color);
}

// Writes to whichever list the iterator points at, its own or one given to it, and leaves the
// walking index alone.
void Board::generateCaptures(MoveIterator& moves, PieceColor color) const {
    generateCaptures(*moves.list, color);
}

void Board::generateNonCaptures(MoveIterator& moves, PieceColor color) const {
    generateNonCaptures(*moves.list, color);
}
