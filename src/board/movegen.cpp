#include <array>

#include "board/board.h"
#include "board/move_list.h"

namespace {

// Capture squares of a pawn: the diagonal part of its move table.
constexpr std::array<std::array<Bitboard, 64>, 2> pawnCaptures = [] {
    std::array<std::array<Bitboard, 64>, 2> out{};
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < 64; ++s) out[c][s] = pawnMoves[c][s] & (diagonalMask[s] | antiDiagonalMask[s]);
    }
    return out;
}();

// Push squares of a pawn: the file part of its move table.
constexpr std::array<std::array<Bitboard, 64>, 2> pawnPushes = [] {
    std::array<std::array<Bitboard, 64>, 2> out{};
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < 64; ++s) out[c][s] = pawnMoves[c][s] & fileMask[s];
    }
    return out;
}();

constexpr std::array<Bitboard, 64> diagonalLines = [] {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = diagonalMask[s] | antiDiagonalMask[s];
    return out;
}();

constexpr std::array<Bitboard, 64> straightLines = [] {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = fileMask[s] | rankMask[s];
    return out;
}();

constexpr std::array<Bitboard, 64> diagonalNeighbours = [] {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = kingMoves[s] & diagonalLines[s];
    return out;
}();

constexpr std::array<Bitboard, 64> straightNeighbours = [] {
    std::array<Bitboard, 64> out{};
    for (int s = 0; s < 64; ++s) out[s] = kingMoves[s] & straightLines[s];
    return out;
}();

constexpr Bitboard HIGHEST_BIT = Bitboard(1) << 63;

// Attacks along one line mask through the square, from the nearest blocker below to the nearest
// blocker above, both included; the edges stand in for missing blockers. With no blocker at all
// the range covers the whole board, which gives the whole line.
inline Bitboard lineAttacks(Bitboard line, Square square, Bitboard occupied) {
    const Bitboard blockers = occupied & line;
    const Bitboard above = (blockers & upperMask[square]) | HIGHEST_BIT;
    const Bitboard below = (blockers & lowerMask[square]) | 1;
    const Bitboard hiBit = above & (0 - above);
    const Bitboard loBit = squareToBitboard[bitScanReverse(below)];
    return line & ((hiBit << 1) - loBit);
}

inline Bitboard bishopAttacks(Square square, Bitboard occupied) {
    return lineAttacks(diagonalMask[square], square, occupied) |
           lineAttacks(antiDiagonalMask[square], square, occupied);
}

inline Bitboard rookAttacks(Square square, Bitboard occupied) {
    return lineAttacks(fileMask[square], square, occupied) | lineAttacks(rankMask[square], square, occupied);
}

inline int32_t captureType(Piece attacker, Piece victim) {
    const int32_t a = pieceValue[attacker];
    const int32_t v = pieceValue[victim];
    if (a < v) return GOOD_CAPTURE;
    if (a > v) return BAD_CAPTURE;
    return EQUAL_CAPTURE;
}

inline void addPromotions(MoveList& list, Square from, Square to, PieceColor color, int32_t type) {
    list.add(from, to, makePiece[color][QUEEN], type);
    list.add(from, to, makePiece[color][ROOK], type);
    list.add(from, to, makePiece[color][BISHOP], type);
    list.add(from, to, makePiece[color][KNIGHT], type);
}

}  // namespace

Bitboard Board::getBishopAttacks(Square square, Bitboard occupied) const {
    return bishopAttacks(square, occupied);
}

Bitboard Board::getRookAttacks(Square square, Bitboard occupied) const {
    return rookAttacks(square, occupied);
}

Bitboard Board::getQueenAttacks(Square square) const {
    const Bitboard occupied = occupancy();
    return bishopAttacks(square, occupied) | rookAttacks(square, occupied);
}

bool Board::squareAttacked(Square square, PieceColor attacker, PieceColor viewer, Bitboard occupied) const {
    const Bitboard* enemy = pieces + makePiece[attacker][PAWN];
    if ((knightMoves[square] & enemy[KNIGHT]) | (pawnCaptures[viewer][square] & enemy[PAWN]) |
        (kingMoves[square] & enemy[KING])) {
        return true;
    }
    // A line is worth scanning only when an enemy slider of its kind stands somewhere on it.
    const Bitboard diagonal = (enemy[BISHOP] | enemy[QUEEN]) & diagonalLines[square];
    if (diagonal != 0) {
        if ((diagonal & diagonalMask[square]) && (lineAttacks(diagonalMask[square], square, occupied) & diagonal)) {
            return true;
        }
        if ((diagonal & antiDiagonalMask[square]) &&
            (lineAttacks(antiDiagonalMask[square], square, occupied) & diagonal)) {
            return true;
        }
    }
    const Bitboard straight = (enemy[ROOK] | enemy[QUEEN]) & straightLines[square];
    if (straight != 0) {
        if ((straight & fileMask[square]) && (lineAttacks(fileMask[square], square, occupied) & straight)) return true;
        if ((straight & rankMask[square]) && (lineAttacks(rankMask[square], square, occupied) & straight)) return true;
    }
    return false;
}

bool Board::isAttacked(PieceColor color, PieceType type) const {
    const Bitboard own = pieces[makePiece[color][type]];
    if (own == 0) return false;
    return squareAttacked(bitScanForward(own), opponent(color), color, occupancy());
}

bool Board::kingAttackedAfter(PieceColor side, const MoveBackup& backup, bool wasInCheck) const {
    const Bitboard kings = pieces[makePiece[side][KING]];
    if (kings == 0) return false;
    const Square king = bitScanForward(kings);
    const PieceColor enemy = opponent(side);
    // A king move, an en-passant capture (two squares emptied) or a position that was in check
    // need the whole test.
    if (wasInCheck || pieceType[backup.movingPiece] == KING || (backup.hasCapture && backup.capturedSquare != backup.to)) {
        return squareAttacked(king, enemy, side, occupancy());
    }
    // Otherwise the enemy pieces only lost one (a capture) and the only square emptied is the
    // one left, so an attack can come only along the line from the king through that square,
    // on the far side of it; the near side held no attacker before and holds none now.
    const Bitboard fromBit = squareToBitboard[backup.from];
    const Bitboard* enemyPieces = pieces + makePiece[enemy][PAWN];
    if (fromBit & diagonalLines[king]) {
        const Bitboard line = (fromBit & diagonalMask[king]) ? diagonalMask[king] : antiDiagonalMask[king];
        const Bitboard sliders = (enemyPieces[BISHOP] | enemyPieces[QUEEN]) & line;
        return sliders != 0 && (lineAttacks(line, king, occupancy()) & sliders) != 0;
    }
    if (fromBit & straightLines[king]) {
        const Bitboard line = (fromBit & fileMask[king]) ? fileMask[king] : rankMask[king];
        const Bitboard sliders = (enemyPieces[ROOK] | enemyPieces[QUEEN]) & line;
        return sliders != 0 && (lineAttacks(line, king, occupancy()) & sliders) != 0;
    }
    return false;
}

bool Board::canCastle(PieceColor color, CastleRight side) const {
    const CastleRight rights = castleRights[color];
    if (rights == NO_CASTLE || (rights != BOTH_SIDE_CASTLE && rights != side)) return false;
    if (side != KING_SIDE_CASTLE && side != QUEEN_SIDE_CASTLE) return false;
    const Bitboard occupied = occupancy();
    if (castleSquares[color][side] & occupied) return false;
    const Square king = color == WHITE ? E1 : E8;
    const int step = side == KING_SIDE_CASTLE ? 1 : -1;
    const PieceColor enemy = opponent(color);
    for (int i = 0; i < 3; ++i) {
        if (squareAttacked(king + i * step, enemy, color, occupied)) return false;
    }
    return true;
}

void Board::generateCaptures(MoveIterator& moves, PieceColor color) const {
    MoveList& list = *moves.list;
    const Bitboard targets = colorPieces[opponent(color)];
    const Bitboard occupied = occupancy();

    Bitboard pawnTargets = targets;
    if (enPassant != NO_SQUARE) pawnTargets |= squareToBitboard[color == WHITE ? enPassant + 8 : enPassant - 8];
    const int32_t seventh = color == WHITE ? 6 : 1;
    for (Bitboard pawns = pieces[makePiece[color][PAWN]]; pawns; pawns &= pawns - 1) {
        const Square from = bitScanForward(pawns);
        Bitboard to = pawnCaptures[color][from] & pawnTargets;
        if (to == 0) continue;
        if (squareRank[from] == seventh) {
            for (; to; to &= to - 1) addPromotions(list, from, bitScanForward(to), color, PROMOTION_CAPTURE);
        } else {
            for (; to; to &= to - 1) {
                const Square t = bitScanForward(to);
                list.add(from, t, EMPTY, captureType(squares[from], squares[t]));
            }
        }
    }

    auto addAll = [&](Square from, Bitboard to) {
        const Piece attacker = squares[from];
        for (; to; to &= to - 1) {
            const Square t = bitScanForward(to);
            list.add(from, t, EMPTY, captureType(attacker, squares[t]));
        }
    };
    for (Bitboard b = pieces[makePiece[color][KNIGHT]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        addAll(from, knightMoves[from] & targets);
    }
    // A slider with no target anywhere on its lines has no capture, whatever blocks them.
    for (Bitboard b = pieces[makePiece[color][BISHOP]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (diagonalLines[from] & targets) addAll(from, bishopAttacks(from, occupied) & targets);
    }
    for (Bitboard b = pieces[makePiece[color][ROOK]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (straightLines[from] & targets) addAll(from, rookAttacks(from, occupied) & targets);
    }
    for (Bitboard b = pieces[makePiece[color][QUEEN]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if ((diagonalLines[from] | straightLines[from]) & targets) {
            addAll(from, (bishopAttacks(from, occupied) | rookAttacks(from, occupied)) & targets);
        }
    }
    for (Bitboard b = pieces[makePiece[color][KING]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        addAll(from, kingMoves[from] & targets);
    }
}

void Board::generateNonCaptures(MoveIterator& moves, PieceColor color) const {
    MoveList& list = *moves.list;
    const Bitboard occupied = occupancy();
    const Bitboard empty = ~occupied;

    const int32_t seventh = color == WHITE ? 6 : 1;
    for (Bitboard pawns = pieces[makePiece[color][PAWN]]; pawns; pawns &= pawns - 1) {
        const Square from = bitScanForward(pawns);
        const Bitboard front = color == WHITE ? squareToBitboard[from] << 8 : squareToBitboard[from] >> 8;
        if (front & occupied) continue;  // the double step needs the first square free as well
        Bitboard to = pawnPushes[color][from] & empty;
        if (squareRank[from] == seventh) {
            for (; to; to &= to - 1) addPromotions(list, from, bitScanForward(to), color, PROMOTION);
        } else {
            for (; to; to &= to - 1) list.add(from, bitScanForward(to), EMPTY, NON_CAPTURE);
        }
    }

    auto addAll = [&](Square from, Bitboard to) {
        for (; to; to &= to - 1) list.add(from, bitScanForward(to), EMPTY, NON_CAPTURE);
    };
    for (Bitboard b = pieces[makePiece[color][KNIGHT]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        addAll(from, knightMoves[from] & empty);
    }
    // A slider whose neighbouring squares on its lines are all taken has no quiet move.
    for (Bitboard b = pieces[makePiece[color][BISHOP]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (diagonalNeighbours[from] & empty) addAll(from, bishopAttacks(from, occupied) & empty);
    }
    for (Bitboard b = pieces[makePiece[color][ROOK]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (straightNeighbours[from] & empty) addAll(from, rookAttacks(from, occupied) & empty);
    }
    for (Bitboard b = pieces[makePiece[color][QUEEN]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        if (kingMoves[from] & empty) {
            addAll(from, (bishopAttacks(from, occupied) | rookAttacks(from, occupied)) & empty);
        }
    }
    for (Bitboard b = pieces[makePiece[color][KING]]; b; b &= b - 1) {
        const Square from = bitScanForward(b);
        addAll(from, kingMoves[from] & empty);
    }

    const Square home = color == WHITE ? E1 : E8;
    if (canCastle(color, KING_SIDE_CASTLE)) list.add(home, home + 2, EMPTY, NON_CAPTURE);
    if (canCastle(color, QUEEN_SIDE_CASTLE)) list.add(home, home - 2, EMPTY, NON_CAPTURE);
}
